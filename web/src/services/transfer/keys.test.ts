/// <reference types="node" />
import sodium from 'libsodium-wrappers';
import { beforeAll, describe, expect, test } from 'vitest';

import { loadOrCreateTransferKeyPairIn, transferSecretStoreKey, type TransferKeyStore } from './keys.ts';

// An in-memory store that answers asynchronously, as the native store does, and counts
// writes so that a needless rewrite shows.
class MemoryStore implements TransferKeyStore {
  values = new Map<string, unknown>();
  sets = 0;
  saves = 0;
  async get(key: string) {
    await Promise.resolve();
    return this.values.get(key);
  }
  async set(key: string, value: unknown) {
    await Promise.resolve();
    this.sets += 1;
    this.values.set(key, value);
  }
  async save() {
    await Promise.resolve();
    this.saves += 1;
  }
}

beforeAll(() => sodium.ready);

const secret = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
const secretB64 = Buffer.from(secret).toString('base64');

describe('loadOrCreateTransferKeyPair', () => {
  test('a stored secret is used as it stands: public key derived, nothing rewritten', async () => {
    for (const stored of [secretB64, ` ${secretB64}\n`, secretB64.slice(0, -1)]) {
      const store = new MemoryStore();
      store.values.set(transferSecretStoreKey, stored);
      const pair = await loadOrCreateTransferKeyPairIn(store);
      expect(Buffer.compare(pair.secretKey, secret)).toBe(0);
      expect(Buffer.compare(pair.publicKey, sodium.crypto_scalarmult_base(secret))).toBe(0);
      expect(pair.publicKeyB64).toBe(Buffer.from(pair.publicKey).toString('base64'));
      expect(pair.publicKeyB64).toHaveLength(44);
      expect(store.sets).toBe(0);
      expect(store.values.get(transferSecretStoreKey)).toBe(stored);
    }
  });

  test.each([
    ['nothing', undefined],
    ['a number', 42],
    ['the empty string', ''],
    ['text that is not base64', 'not-base64!'],
    ['16 bytes', Buffer.alloc(16, 1).toString('base64')],
  ])('with %s stored, a new pair is stored once and returned again next time', async (_name, stored) => {
    const store = new MemoryStore();
    if (stored !== undefined) store.values.set(transferSecretStoreKey, stored);
    const created = await loadOrCreateTransferKeyPairIn(store);
    const storedText = store.values.get(transferSecretStoreKey) as string;
    expect(Buffer.from(storedText, 'base64')).toHaveLength(32);
    expect(Buffer.compare(Buffer.from(storedText, 'base64'), created.secretKey)).toBe(0);
    expect(store.saves).toBe(1);
    const again = await loadOrCreateTransferKeyPairIn(store);
    expect(again.publicKeyB64).toBe(created.publicKeyB64);
    expect(store.sets).toBe(1);
  });

  test('overlapping first calls all get the one pair that ends up stored', async () => {
    const store = new MemoryStore();
    const pairs = await Promise.all(Array.from({ length: 5 }, () => loadOrCreateTransferKeyPairIn(store)));
    const stored = Buffer.from(store.values.get(transferSecretStoreKey) as string, 'base64');
    expect(store.sets).toBe(1);
    for (const pair of pairs) expect(Buffer.compare(pair.secretKey, stored)).toBe(0);
  });

  test('a store failure reaches the caller and does not block later calls', async () => {
    const store = new MemoryStore();
    store.save = () => Promise.reject(new Error('disk full'));
    await expect(loadOrCreateTransferKeyPairIn(store)).rejects.toThrow('disk full');
    const working = new MemoryStore();
    await expect(loadOrCreateTransferKeyPairIn(working)).resolves.toHaveProperty('publicKeyB64');
  });
});
