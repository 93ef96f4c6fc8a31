// The send window's "ready" handshake. An event emitted to a window whose page has not yet
// registered its listener is lost, so a send window made on demand announces when it
// listens for "send-open", and the popover waits for that before telling it the kind.
import { emit, listen } from '../../../framework/js/event.ts';

export const sendReadyEvent = 'send-window-ready';

// Called by the send window once its "send-open" listener is registered.
export function emitSendReady(): Promise<void> {
  return emit(sendReadyEvent, {});
}

// Listens for the announcement; `ready` settles when it comes or after `timeoutMs`, whichever
// is first (true when announced). Start listening before the window is made, so an early
// announcement is not missed.
export async function listenForSendReady(timeoutMs: number): Promise<{ ready: Promise<boolean>; dispose: () => void }> {
  let settle: (announced: boolean) => void = () => {};
  const ready = new Promise<boolean>((resolve) => {
    settle = resolve;
  });
  const remove = await listen(sendReadyEvent, () => settle(true));
  const timer = setTimeout(() => settle(false), timeoutMs);
  return {
    ready,
    dispose: () => {
      clearTimeout(timer);
      settle(false);
      void remove().catch(() => {});
    },
  };
}
