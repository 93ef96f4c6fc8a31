// File and image bytes: one NaCl secret box (XSalsa20-Poly1305, combined form) per send,
// under a fresh key and nonce that travel only inside the sealed envelopes.
//
// Files reach 50 MiB. The library's convenience calls copy the input into WebAssembly
// memory and allocate a second buffer there for the output; that memory never shrinks, so
// every window that once handled a large file would keep twice its size. libsodium's
// secret box works in place, so both directions use one buffer in WebAssembly memory and
// copy the result out once.

import { fileKeyBytes, fileNonceBytes } from '../../foundation/envelope.ts';
import { loadSodium, type Sodium } from './sodium.ts';

const secretBoxTagBytes = 16;

export interface EncryptedFile {
  ciphertext: Uint8Array;
  key: Uint8Array;
  nonce: Uint8Array;
}

// The compiled library underneath the wrappers. Lengths are 64-bit in C and reach the
// WebAssembly functions as a low and a high 32-bit half.
interface RawSodium {
  HEAPU8: Uint8Array;
  _malloc(size: number): number;
  _free(address: number): void;
  _crypto_secretbox_easy(c: number, m: number, lengthLow: number, lengthHigh: number, n: number, k: number): number;
  _crypto_secretbox_open_easy(m: number, c: number, lengthLow: number, lengthHigh: number, n: number, k: number): number;
}

function rawOf(sodium: Sodium): RawSodium {
  return (sodium as unknown as { libsodium: RawSodium }).libsodium;
}

// Runs `work` on one allocation holding the key, the nonce and `size` bytes of data, and
// wipes and frees it afterwards. HEAPU8 is read again after the allocation: growing the
// memory replaces it.
function withHeapBuffer<T>(
  raw: RawSodium,
  key: Uint8Array,
  nonce: Uint8Array,
  size: number,
  work: (data: number, keyAt: number, nonceAt: number) => T,
): T {
  const total = fileKeyBytes + fileNonceBytes + size;
  const base = raw._malloc(total);
  if (!base) throw new Error('file_crypto_out_of_memory');
  const keyAt = base;
  const nonceAt = base + fileKeyBytes;
  const data = nonceAt + fileNonceBytes;
  try {
    raw.HEAPU8.set(key, keyAt);
    raw.HEAPU8.set(nonce, nonceAt);
    return work(data, keyAt, nonceAt);
  } finally {
    raw.HEAPU8.fill(0, base, base + total);
    raw._free(base);
  }
}

export async function encryptFileBytes(bytes: Uint8Array): Promise<EncryptedFile> {
  const sodium = await loadSodium();
  const key = sodium.randombytes_buf(fileKeyBytes);
  const nonce = sodium.randombytes_buf(fileNonceBytes);
  const raw = rawOf(sodium);
  const ciphertext = withHeapBuffer(raw, key, nonce, bytes.length + secretBoxTagBytes, (data, keyAt, nonceAt) => {
    // The message sits where its ciphertext goes, after the room for the tag.
    raw.HEAPU8.set(bytes, data + secretBoxTagBytes);
    if (raw._crypto_secretbox_easy(data, data + secretBoxTagBytes, bytes.length, 0, nonceAt, keyAt) !== 0) {
      throw new Error('file_encrypt_failed');
    }
    return raw.HEAPU8.slice(data, data + bytes.length + secretBoxTagBytes);
  });
  return { ciphertext, key, nonce };
}

export async function decryptFileBytes(ciphertext: Uint8Array, key: Uint8Array, nonce: Uint8Array): Promise<Uint8Array> {
  if (key.length !== fileKeyBytes) throw new Error('invalid_file_key_length');
  if (nonce.length !== fileNonceBytes) throw new Error('invalid_file_nonce_length');
  if (ciphertext.length < secretBoxTagBytes) throw new Error('file_decrypt_failed');
  const raw = rawOf(await loadSodium());
  return withHeapBuffer(raw, key, nonce, ciphertext.length, (data, keyAt, nonceAt) => {
    raw.HEAPU8.set(ciphertext, data);
    if (raw._crypto_secretbox_open_easy(data + secretBoxTagBytes, data, ciphertext.length, 0, nonceAt, keyAt) !== 0) {
      throw new Error('file_decrypt_failed');
    }
    return raw.HEAPU8.slice(data + secretBoxTagBytes, data + ciphertext.length);
  });
}
