import { bridge, invoke, type EventMessage, type UnlistenFn } from './core.ts';

export type { EventMessage, UnlistenFn };

// Registers `handler` for `event` from any sender: every window and native code.
export function listen<T>(event: string, handler: (message: EventMessage<T>) => void): Promise<UnlistenFn> {
  return bridge().listen<T>(event, handler);
}

// Like listen, but the handler runs for the first delivery only.
export async function once<T>(event: string, handler: (message: EventMessage<T>) => void): Promise<UnlistenFn> {
  let done = false;
  const unlisten = await listen<T>(event, (message) => {
    if (done) {
      return;
    }
    done = true;
    void unlisten();
    handler(message);
  });
  return unlisten;
}

// Reaches every listener of `event` in every window, this one included.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null });
}

// Reaches the listeners of `event` in the window labelled `target` only.
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', { target, event, payload: payload ?? null });
}
