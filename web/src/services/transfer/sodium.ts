// libsodium, started once per window on its WebAssembly build.
//
// A page whose content-security policy refuses WebAssembly compilation cannot run the
// WebAssembly build. Other builds of the library fall back to a JavaScript translation
// that produced wrong ciphertexts from 8 MiB on and threw from 16 MiB, so the engine
// proves that this page may compile WebAssembly before it hands out the library, and
// refuses every encryption and decryption otherwise: no corrupt blob may leave the device.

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
