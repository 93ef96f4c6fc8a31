// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) for every key, nonce,
// ciphertext and data URL of the transfer engine.
//
// Files reach 50 MiB, so both directions use the engine's own Uint8Array.toBase64 /
// Uint8Array.fromBase64 where the webview has them; the String.fromCharCode + btoa route is
// about 25 times slower. Decoding is the forgiving decode of the WHATWG Infra standard
// (padding optional, ASCII white space ignored anywhere, leftover bits dropped), which is
// also exactly what atob and fromBase64's default "loose" mode implement, after a trim of
// the white space and line terminators that String.prototype.trim removes.

interface NativeBase64Bytes {
  toBase64(): string;
}

interface NativeBase64Constructor {
  fromBase64(text: string): Uint8Array;
}

// atob and btoa belong to the web platform, which this pure module does not assume.
interface WebBase64 {
  atob(text: string): string;
  btoa(binary: string): string;
}
const web = globalThis as unknown as WebBase64;

const nativeEncode = typeof (Uint8Array.prototype as Partial<NativeBase64Bytes>).toBase64 === 'function';
const nativeDecode = typeof (Uint8Array as unknown as Partial<NativeBase64Constructor>).fromBase64 === 'function';

// Small enough that String.fromCharCode.apply stays within every engine's argument limit,
// and a multiple of 3 so the pieces join without padding in between.
const fallbackChunkBytes = 3 * 8192;

export class Base64DecodeError extends Error {
  constructor() {
    super('invalid_base64');
    this.name = 'Base64DecodeError';
  }
}

export function bytesToBase64(bytes: Uint8Array): string {
  if (nativeEncode) {
    return (bytes as Uint8Array & NativeBase64Bytes).toBase64();
  }
  return encodeWithBtoa(bytes);
}

export function base64ToBytes(text: string): Uint8Array {
  const trimmed = text.trim();
  try {
    if (nativeDecode) {
      return (Uint8Array as unknown as NativeBase64Constructor).fromBase64(trimmed);
    }
    return decodeWithAtob(trimmed);
  } catch {
    throw new Base64DecodeError();
  }
}

// Exported for tests only: the route taken where the webview lacks the native methods.
export function encodeWithBtoa(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += fallbackChunkBytes) {
    const chunk = bytes.subarray(start, start + fallbackChunkBytes);
    parts.push(web.btoa(String.fromCharCode.apply(null, chunk as unknown as number[])));
  }
  return parts.join('');
}

export function decodeWithAtob(trimmed: string): Uint8Array {
  const binary = web.atob(trimmed);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

export const base64Route = nativeEncode && nativeDecode ? 'native' : 'fallback';
