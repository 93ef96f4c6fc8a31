// Windows by label, windows made from this page, and this window's own events.
import { currentLabel } from '../../../framework/js/core.ts';
import { WebviewWindow, type WindowOptions } from '../../../framework/js/webview-window.ts';
import { CloseRequestedEvent, Window, getAllWindows, getCurrentWindow } from '../../../framework/js/window.ts';
import { errorMessageOf } from '../foundation/errors.ts';
import type { Remover } from './events.ts';

export { CloseRequestedEvent, WebviewWindow, Window };
export type { WindowOptions };

// The label of the window this page runs in; known without a request.
export function currentWindowLabel(): string {
  return currentLabel();
}

export function currentWindow(): Window {
  return getCurrentWindow();
}

export async function getWindow(label: string): Promise<Window | null> {
  return (await getAllWindows()).find((window) => window.label === label) ?? null;
}

export async function windowLabels(): Promise<string[]> {
  return (await getAllWindows()).map((window) => window.label);
}

// Asks the framework for a new window. Call `waitForWindowCreated` on the result at once:
// its creation notification is given only once.
export function createWindow(label: string, options: WindowOptions): WebviewWindow {
  return new WebviewWindow(label, options);
}

// Completes once the framework reports the window made; fails with the text of its error
// notification. The first notification decides; there is no time limit.
export function waitForWindowCreated(window: WebviewWindow): Promise<void> {
  return new Promise((resolve, reject) => {
    let settled = false;
    window.once('created', () => {
      if (!settled) {
        settled = true;
        resolve();
      }
    });
    window.once('error', (event) => {
      if (!settled) {
        settled = true;
        reject(new Error(errorMessageOf(event)));
      }
    });
  });
}

// Makes a window and waits for it, as one step.
export async function createWindowAndWait(label: string, options: WindowOptions): Promise<WebviewWindow> {
  const window = createWindow(label, options);
  await waitForWindowCreated(window);
  return window;
}

// Asks `window` to close and waits until it is gone. A page without a close handler of
// its own (such as a page of another site) cannot refuse, so it goes at once; one that
// refuses keeps its window, and the wait ends with an error after `timeoutMs`.
export async function closeWindowAndWait(window: Window, timeoutMs = 5_000): Promise<void> {
  await window.close();
  const deadline = Date.now() + timeoutMs;
  while ((await windowLabels()).includes(window.label)) {
    if (Date.now() > deadline) {
      throw new Error(`window ${window.label} did not close`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Runs `handler` when something asks to close this window. Unless the handler calls
// `preventDefault`, the window is destroyed afterwards.
export function onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<Remover> {
  return getCurrentWindow().onCloseRequested(handler);
}

// The windows that live from start-up to exit answer a close request by hiding, so the
// tray menu and the popover always find them by label.
export function hideOnCloseRequest(logPrefix: string): Promise<Remover> {
  return onCloseRequested(async (event) => {
    event.preventDefault();
    try {
      await getCurrentWindow().hide();
    } catch (error) {
      console.error(`${logPrefix} hide failed:`, error);
    }
  });
}

// Focus gained (true) or lost (false) by this window.
export function onFocusChanged(handler: (focused: boolean) => void): Promise<Remover> {
  return getCurrentWindow().onFocusChanged(handler);
}
