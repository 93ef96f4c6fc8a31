// The plugins' way to native code: the bridge object that the framework injects into
// every page. Bytes travel as binary bodies (`options.body`) and come back as an
// ArrayBuffer; everything else is JSON.

export interface InvokeOptions {
  body?: ArrayBuffer | ArrayBufferView;
}

interface Bridge {
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: (event: { event: string; payload: unknown }) => void): Promise<() => Promise<void>>;
}

function bridge(): Bridge {
  const found = (globalThis as { window?: { __BRIDGE__?: Bridge } }).window?.__BRIDGE__;
  if (!found) {
    throw new Error('the native bridge is not available in this page');
  }
  return found;
}

export function invoke<T>(cmd: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<T> {
  return bridge().invoke(cmd, args ?? {}, options) as Promise<T>;
}

export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => Promise<void>> {
  return bridge().listen(event, (message) => handler(message.payload as T));
}

// Native answers of whole files arrive as an ArrayBuffer.
export function asBytes(value: unknown): Uint8Array {
  if (value instanceof ArrayBuffer) {
    return new Uint8Array(value);
  }
  if (ArrayBuffer.isView(value)) {
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }
  throw new Error('expected bytes from the native side');
}
