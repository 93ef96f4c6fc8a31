// File and image bytes: one NaCl secret box (XSalsa20-Poly1305, combined form) per send,
// under a fresh key and nonce that travel only inside the sealed envelopes.
//
// Files reach 50 MiB. The library's convenience calls copy the input into WebAssembly
// memory and allocate a second buffer there for the output, and that memory never shrinks.
// So each file goes through a private instance of the library (`startPrivateSodium`), and
// libsodium's secret box works in place there: one buffer of the file's size. The result
// is a view of that instance's memory rather than a copy: a large ArrayBuffer the page
// dropped keeps its pages in the web process (measured: bench/system), while a dropped
// WebAssembly memory gives them back, so the memory lives exactly as long as its result.

import { fileKeyBytes, fileNonceBytes } from '../../foundation/envelope.ts';
import { loadSodium, startPrivateSodium, type RawSodium } from './sodium.ts';

const secretBoxTagBytes = 16;

export interface EncryptedFile {
  ciphertext: Uint8Array;
  key: Uint8Array;
  nonce: Uint8Array;
}

// Runs libsodium's secret box in place in a private instance of its own: the key, the nonce
// and `size` bytes of data in one allocation that `fill` writes. The key and the nonce are
// wiped afterwards; on success `work` answers the place of the result, returned as a view
// of the instance's memory (HEAPU8 is read again after the allocation: growing the memory
// replaces it). On failure the whole allocation is wiped.
async function inPrivateSecretBox(
  key: Uint8Array,
  nonce: Uint8Array,
  size: number,
  fill: (heap: Uint8Array, data: number) => void,
  work: (raw: RawSodium, data: number, keyAt: number, nonceAt: number) => [number, number],
): Promise<Uint8Array> {
  const raw = await startPrivateSodium();
  const total = fileKeyBytes + fileNonceBytes + size;
  const base = raw._malloc(total);
  if (!base) throw new Error('file_crypto_out_of_memory');
  const keyAt = base;
  const nonceAt = base + fileKeyBytes;
  const data = nonceAt + fileNonceBytes;
  let result: [number, number] | null = null;
  try {
    raw.HEAPU8.set(key, keyAt);
    raw.HEAPU8.set(nonce, nonceAt);
    fill(raw.HEAPU8, data);
    result = work(raw, data, keyAt, nonceAt);
    return raw.HEAPU8.subarray(...result);
  } finally {
    raw.HEAPU8.fill(0, base, result ? data : base + total);
  }
}

export async function encryptFileBytes(bytes: Uint8Array): Promise<EncryptedFile> {
  const sodium = await loadSodium();
  const key = sodium.randombytes_buf(fileKeyBytes);
  const nonce = sodium.randombytes_buf(fileNonceBytes);
  const size = bytes.length + secretBoxTagBytes;
  const ciphertext = await inPrivateSecretBox(
    key,
    nonce,
    size,
    // The message sits where its ciphertext goes, after the room for the tag.
    (heap, data) => heap.set(bytes, data + secretBoxTagBytes),
    (raw, data, keyAt, nonceAt) => {
      if (raw._crypto_secretbox_easy(data, data + secretBoxTagBytes, bytes.length, 0, nonceAt, keyAt) !== 0) {
        throw new Error('file_encrypt_failed');
      }
      return [data, data + size];
    },
  );
  return { ciphertext, key, nonce };
}

export async function decryptFileBytes(ciphertext: Uint8Array, key: Uint8Array, nonce: Uint8Array): Promise<Uint8Array> {
  if (key.length !== fileKeyBytes) throw new Error('invalid_file_key_length');
  if (nonce.length !== fileNonceBytes) throw new Error('invalid_file_nonce_length');
  if (ciphertext.length < secretBoxTagBytes) throw new Error('file_decrypt_failed');
  return inPrivateSecretBox(
    key,
    nonce,
    ciphertext.length,
    (heap, data) => heap.set(ciphertext, data),
    (raw, data, keyAt, nonceAt) => {
      if (raw._crypto_secretbox_open_easy(data + secretBoxTagBytes, data, ciphertext.length, 0, nonceAt, keyAt) !== 0) {
        throw new Error('file_decrypt_failed');
      }
      return [data + secretBoxTagBytes, data + ciphertext.length];
    },
  );
}
