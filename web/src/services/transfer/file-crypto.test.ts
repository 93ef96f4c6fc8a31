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
});
