/// <reference types="node" />
import sodium from 'libsodium-wrappers';
import { describe, expect, test } from 'vitest';

import { decryptFileBytes, encryptFileBytes } from './file-crypto.ts';

describe('file encryption', () => {
  test.each([0, 1, 17, 1 << 20])('%i bytes round-trip with a 16-byte tag and a fresh key', async (size) => {
    const input = new Uint8Array(size).map((_, i) => i * 31);
    const first = await encryptFileBytes(input);
    const second = await encryptFileBytes(input);
    expect(first.ciphertext).toHaveLength(size + 16);
    expect(first.key).toHaveLength(32);
    expect(first.nonce).toHaveLength(24);
    expect(first.key).not.toEqual(second.key);
    expect(first.nonce).not.toEqual(second.nonce);
    // Buffer.compare: toEqual walks a megabyte element by element for seconds.
    expect(Buffer.compare(await decryptFileBytes(first.ciphertext, first.key, first.nonce), input)).toBe(0);
  });

  test.each<[string, (e: Awaited<ReturnType<typeof encryptFileBytes>>) => [Uint8Array, Uint8Array, Uint8Array], string]>([
    ['key of 31 bytes', (e) => [e.ciphertext, e.key.subarray(1), e.nonce], 'invalid_file_key_length'],
    ['key and nonce both wrong: the key is told', (e) => [e.ciphertext, new Uint8Array(0), new Uint8Array(0)], 'invalid_file_key_length'],
    ['nonce of 25 bytes', (e) => [e.ciphertext, e.key, new Uint8Array(25)], 'invalid_file_nonce_length'],
    ['ciphertext shorter than the tag', (e) => [e.ciphertext.subarray(0, 15), e.key, e.nonce], 'file_decrypt_failed'],
    ['a changed byte', (e) => [e.ciphertext.map((b, i) => (i === 3 ? b ^ 1 : b)), e.key, e.nonce], 'file_decrypt_failed'],
    ['another key', (e) => [e.ciphertext, e.key.map((b) => b ^ 0x80), e.nonce], 'file_decrypt_failed'],
  ])('decrypt: %s', async (_name, pick, code) => {
    const encrypted = await encryptFileBytes(new TextEncoder().encode('some file'));
    await expect(decryptFileBytes(...pick(encrypted))).rejects.toThrow(code);
  });

  // The in-place route must agree with the library's own combined secret box both ways.
  test('agrees with the library combined secret box both ways', async () => {
    await sodium.ready;
    const input = new Uint8Array(70_001).map((_, i) => (i * 7) & 0xff);
    const mine = await encryptFileBytes(input);
    expect(Buffer.compare(sodium.crypto_secretbox_open_easy(mine.ciphertext, mine.nonce, mine.key), input)).toBe(0);
    const theirs = sodium.crypto_secretbox_easy(input, mine.nonce, mine.key);
    expect(Buffer.compare(theirs, mine.ciphertext)).toBe(0);
    expect(Buffer.compare(await decryptFileBytes(theirs, mine.key, mine.nonce), input)).toBe(0);
  });

  // A file's bytes never pass through the window's shared instance, whose memory would keep
  // the file's size for the window's life: its memory is the same size before and after.
  test('a file larger than the shared memory leaves the shared instance unchanged', async () => {
    await sodium.ready;
    const shared = (sodium as unknown as { libsodium: { HEAPU8: Uint8Array } }).libsodium;
    const before = shared.HEAPU8.length;
    const input = new Uint8Array(before + (1 << 20)).fill(5);
    const encrypted = await encryptFileBytes(input);
    const decrypted = await decryptFileBytes(encrypted.ciphertext, encrypted.key, encrypted.nonce);
    expect(Buffer.compare(decrypted, input)).toBe(0);
    expect(shared.HEAPU8.length).toBe(before);
  });

  // Results are views of their private instance's memory, where the key and the nonce sat
  // just before the data: they must not stay there for as long as the result lives.
  test('the key and the nonce are wiped from the memory a result lives in', async () => {
    const input = new Uint8Array(4096).fill(0xaa);
    const encrypted = await encryptFileBytes(input);
    const decrypted = await decryptFileBytes(encrypted.ciphertext, encrypted.key, encrypted.nonce);
    for (const [result, secretsEnd] of [
      [encrypted.ciphertext, encrypted.ciphertext.byteOffset],
      [decrypted, decrypted.byteOffset - 16],
    ] as const) {
      const memory = new Uint8Array(result.buffer);
      expect(Buffer.compare(memory.subarray(secretsEnd - 56, secretsEnd), new Uint8Array(56))).toBe(0);
      expect(Buffer.from(memory).indexOf(Buffer.from(encrypted.key))).toBe(-1);
    }
  });
});
