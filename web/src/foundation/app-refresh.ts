// The in-window refresh registry: code running in a window asks that window's view to
// reload (the deep-link sign-in does so in the popover's window). One registry per script
// context; callbacks keep the order in which they were first added.
type RefreshCallback = () => unknown;

const callbacks = new Set<RefreshCallback>();

export function onAppRefresh(callback: RefreshCallback): () => void {
  callbacks.add(callback);
  return () => {
    callbacks.delete(callback);
  };
}

// Starts every callback of a snapshot of the registry without waiting for any; a
// callback's failure is logged and goes no further.
export function notifyAppRefresh(): void {
  for (const callback of [...callbacks]) {
    try {
      void Promise.resolve(callback()).catch((error: unknown) => console.error('[refresh] callback failed:', error));
    } catch (error) {
      console.error('[refresh] callback failed:', error);
    }
  }
}
