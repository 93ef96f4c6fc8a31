// This device's X25519 transfer key pair. Only the secret is stored (standard base64 under
// desktop_transfer_nacl_secret_b64); the public key is derived again at every load.

import { bytesToBase64 } from '../../foundation/base64.ts';
import { decodeTransferSecretKey } from '../../foundation/envelope.ts';
import { getAuthStore, storeKeys } from '../../native/store.ts';
import { loadSodium } from './sodium.ts';

export const transferSecretStoreKey = storeKeys.transferSecretKey;

export interface TransferKeyPair {
  publicKeyB64: string;
  secretKey: Uint8Array;
  publicKey: Uint8Array;
}

export interface GeneratedTransferKeyPair extends TransferKeyPair {
  secretKeyB64: string;
}

// The part of the store handle that the key needs.
export interface TransferKeyStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
}

export async function generateTransferKeyPair(): Promise<GeneratedTransferKeyPair> {
  const sodium = await loadSodium();
  const pair = sodium.crypto_box_keypair();
  return {
    publicKeyB64: bytesToBase64(pair.publicKey),
    secretKey: pair.privateKey,
    publicKey: pair.publicKey,
    secretKeyB64: bytesToBase64(pair.privateKey),
  };
}

export async function transferKeyPairFromSecret(secretKey: Uint8Array): Promise<TransferKeyPair> {
  const sodium = await loadSodium();
  const publicKey = sodium.crypto_scalarmult_base(secretKey);
  return { publicKeyB64: bytesToBase64(publicKey), secretKey, publicKey };
}

async function readStoredPair(store: TransferKeyStore): Promise<TransferKeyPair | null> {
  const stored = await store.get(transferSecretStoreKey);
  if (typeof stored !== 'string' || stored === '') return null;
  let secretKey: Uint8Array;
  try {
    secretKey = decodeTransferSecretKey(stored);
  } catch {
    // An unusable stored secret is replaced without a word: nothing could open with it.
    return null;
  }
  return transferKeyPairFromSecret(secretKey);
}

async function loadOrCreateUnlocked(store: TransferKeyStore): Promise<TransferKeyPair> {
  const existing = await readStoredPair(store);
  if (existing) return existing;
  const created = await generateTransferKeyPair();
  await store.set(transferSecretStoreKey, created.secretKeyB64);
  await store.save();
  return { publicKeyB64: created.publicKeyB64, secretKey: created.secretKey, publicKey: created.publicKey };
}

// Callers that find no key at the same moment (the popover's registration, a send and a
// receive, in one window or in several) must all get the one pair that ends up stored, or
// the registered public key would not belong to the stored secret. Every window of the
// application is a page of the same origin, so a Web Lock serialises them; within one
// window a promise chain does the same where Web Locks are missing.
const lockName = 'lumvo-transfer-key-pair';
let windowChain: Promise<unknown> = Promise.resolve();

interface LockManagerLike {
  request<T>(name: string, callback: () => Promise<T>): Promise<T>;
}

function lockManager(): LockManagerLike | null {
  const locks = (globalThis.navigator as { locks?: LockManagerLike } | undefined)?.locks;
  return locks && typeof locks.request === 'function' ? locks : null;
}

export function loadOrCreateTransferKeyPairIn(store: TransferKeyStore): Promise<TransferKeyPair> {
  const run = () => loadOrCreateUnlocked(store);
  const locks = lockManager();
  const result = windowChain.then(() => (locks ? locks.request(lockName, run) : run()));
  windowChain = result.catch(() => undefined);
  return result;
}

// This device's pair from the shared store file; the only reader and writer of its key.
export async function loadOrCreateTransferKeyPair(): Promise<TransferKeyPair> {
  return loadOrCreateTransferKeyPairIn(await getAuthStore());
}
