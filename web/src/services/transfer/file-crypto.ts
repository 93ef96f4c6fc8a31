// File and image bytes: one NaCl secret box (XSalsa20-Poly1305, combined form) per send,
// under a fresh key and nonce that travel only inside the sealed envelopes.

import { fileKeyBytes, fileNonceBytes } from '../../foundation/envelope.ts';
import { loadSodium } from './sodium.ts';

const secretBoxTagBytes = 16;

export interface EncryptedFile {
  ciphertext: Uint8Array;
  key: Uint8Array;
  nonce: Uint8Array;
}

export async function encryptFileBytes(bytes: Uint8Array): Promise<EncryptedFile> {
  const sodium = await loadSodium();
  const key = sodium.randombytes_buf(fileKeyBytes);
  const nonce = sodium.randombytes_buf(fileNonceBytes);
  const ciphertext = sodium.crypto_secretbox_easy(bytes, nonce, key);
  return { ciphertext, key, nonce };
}

export async function decryptFileBytes(ciphertext: Uint8Array, key: Uint8Array, nonce: Uint8Array): Promise<Uint8Array> {
  if (key.length !== fileKeyBytes) throw new Error('invalid_file_key_length');
  if (nonce.length !== fileNonceBytes) throw new Error('invalid_file_nonce_length');
  if (ciphertext.length < secretBoxTagBytes) throw new Error('file_decrypt_failed');
  const sodium = await loadSodium();
  try {
    return sodium.crypto_secretbox_open_easy(ciphertext, nonce, key);
  } catch {
    throw new Error('file_decrypt_failed');
  }
}
