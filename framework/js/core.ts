// The page's way to native code: a thin typed layer over the `__BRIDGE__` global that the
// framework injects into every page (see bridge.js for the wire). Every call is answered
// exactly once: the promise resolves with the command's JSON value (or an ArrayBuffer for
// bytes) or rejects with the failure text.

export interface InvokeOptions {
  body?: ArrayBuffer | ArrayBufferView;
}

export interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

export interface Bridge {
  readonly label: string;
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  transformCallback(fn: (message: never) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  listen<T>(event: string, handler: (message: EventMessage<T>) => void): Promise<UnlistenFn>;
}

export function bridge(): Bridge {
  const found = (globalThis as { __BRIDGE__?: Bridge }).__BRIDGE__;
  if (!found) {
    throw new Error('the native bridge is not available in this page');
  }
  return found;
}

export function invoke<T>(cmd: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<T> {
  return bridge().invoke(cmd, args ?? {}, options) as Promise<T>;
}

// The label of the window this page runs in; known without any request.
export function currentLabel(): string {
  return bridge().label;
}
