// libsodium, started once per window on its WebAssembly build, and private instances of
// the compiled library for file bytes (see `startPrivateSodium`).
//
// A page whose content-security policy refuses WebAssembly compilation cannot run the
// WebAssembly build. Other builds of the library fall back to a JavaScript translation
// that produced wrong ciphertexts from 8 MiB on and threw from 16 MiB, so the engine
// proves that this page may compile WebAssembly before it hands out the library, and
// refuses every encryption and decryption otherwise: no corrupt blob may leave the device.

import startLibsodium from 'libsodium';
import sodium from 'libsodium-wrappers';

export type Sodium = typeof sodium;

export const webAssemblyUnavailableMessage =
  'Encryption is unavailable: this window cannot run libsodium on WebAssembly, so nothing was encrypted or decrypted.';

// The smallest valid module: the magic number and version 1.
const emptyWasmModule = Uint8Array.of(0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00);

export interface WebAssemblyHost {
  Module: new (bytes: Uint8Array<ArrayBuffer>) => unknown;
}

// True when this page may compile WebAssembly. A policy without 'wasm-unsafe-eval' makes
// the synchronous compile throw.
export function canCompileWebAssembly(host: WebAssemblyHost | undefined): boolean {
  if (!host || typeof host.Module !== 'function') return false;
  try {
    new host.Module(emptyWasmModule);
    return true;
  } catch {
    return false;
  }
}

let ready: Promise<Sodium> | null = null;

export function loadSodium(): Promise<Sodium> {
  if (!canCompileWebAssembly(globalThis.WebAssembly)) {
    return Promise.reject(new Error(webAssemblyUnavailableMessage));
  }
  ready ??= sodium.ready.then(
    () => sodium,
    (error: unknown) => {
      ready = null;
      console.error('[Sodium] libsodium failed to start:', error);
      throw new Error(webAssemblyUnavailableMessage);
    },
  );
  return ready;
}

// The compiled library underneath the wrappers. Lengths are 64-bit in C and reach the
// WebAssembly functions as a low and a high 32-bit half.
export interface RawSodium {
  HEAPU8: Uint8Array;
  _sodium_init(): number;
  _malloc(size: number): number;
  _free(address: number): void;
  _crypto_secretbox_easy(c: number, m: number, lengthLow: number, lengthHigh: number, n: number, k: number): number;
  _crypto_secretbox_open_easy(m: number, c: number, lengthLow: number, lengthHigh: number, n: number, k: number): number;
}

function randomUint32(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0] >>> 0;
}

// A WebAssembly memory grows to hold what it was given and never shrinks. The window's
// shared instance would keep the size of the largest file it ever handled for the window's
// life, so file bytes go through an instance of their own: once nothing refers to it or to
// a view of its memory, the garbage collector frees that memory with it. Starting one compiles the library again
// (tens of milliseconds) and is refused, like the shared one, where WebAssembly is.
export async function startPrivateSodium(): Promise<RawSodium> {
  if (!canCompileWebAssembly(globalThis.WebAssembly)) throw new Error(webAssemblyUnavailableMessage);
  let raw: RawSodium;
  try {
    raw = (await startLibsodium({ getRandomValue: randomUint32 })) as RawSodium;
  } catch (error) {
    console.error('[Sodium] a private libsodium instance failed to start:', error);
    throw new Error(webAssemblyUnavailableMessage);
  }
  if (raw._sodium_init() < 0) throw new Error(webAssemblyUnavailableMessage);
  return raw;
}
