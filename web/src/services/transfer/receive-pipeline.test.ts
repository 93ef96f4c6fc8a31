/// <reference types="node" />
import sodium from 'libsodium-wrappers';
import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { bytesToBase64 } from '../../foundation/base64.ts';
import type { TransferPlaintext } from '../../foundation/envelope.ts';
import { encryptFileBytes } from './file-crypto.ts';
import { generateTransferKeyPair, type GeneratedTransferKeyPair } from './keys.ts';
import {
  openIncomingTransfer,
  type ReceiveClient,
  type ReceivePipelineServices,
} from './receive-pipeline.ts';
import { sealTransferPayload } from './seal.ts';
import { assertTransferObjectPathInScope } from './transfer-blob-s3.ts';

let me: GeneratedTransferKeyPair;
let phone: GeneratedTransferKeyPair;
let stranger: GeneratedTransferKeyPair;

beforeAll(async () => {
  await sodium.ready;
  [me, phone, stranger] = await Promise.all([generateTransferKeyPair(), generateTransferKeyPair(), generateTransferKeyPair()]);
});

type Row = Record<string, unknown>;
let tables: Record<'transfers' | 'devices', Row[]>;
let blobs: Map<string, Uint8Array>;
let downloads: string[];
let backendUser: { id?: unknown } | null;
let queries: string[];

// The backend as the run's client sees it: rows by id, and the signed-in user.
function fakeClient(): ReceiveClient {
  return {
    auth: {
      setSession: async () => ({ error: null }),
      getUser: async () => ({ data: { user: backendUser }, error: null }),
    },
    from: (table) => ({
      select: (columns) => ({
        eq: (_column, value) => ({
          maybeSingle: async () => {
            queries.push(`${table}:${columns}`);
            return { data: tables[table as 'transfers' | 'devices'].find((row) => row.id === value) ?? null, error: null };
          },
        }),
      }),
    }),
  };
}

function services(overrides: Partial<ReceivePipelineServices> = {}): ReceivePipelineServices {
  return {
    loadStoredSession: async () => ({ access_token: 'a', refresh_token: 'r', user: { id: 'user-1', email: null } }),
    disposeRunClient: () => undefined,
    ensureFreshSession: async (s) => s,
    renewRefusedSession: async (s) => ({ ...s, access_token: 'renewed' }),
    loadDeviceRowId: async () => 'desk',
    loadOrCreateTransferKeyPair: async () => me,
    createRunClient: fakeClient,
    loadBlobStore: async () => ({
      assertTransferObjectPathInScope,
      downloadTransferCipher: async (bucket, key) => {
        downloads.push(`${bucket}/${key}`);
        const blob = blobs.get(`${bucket}/${key}`);
        if (!blob) throw new Error('Storage download failed (HTTP 404).');
        return blob;
      },
    }),
    errorMessageOf: (error) => (error instanceof Error ? error.message : String(error)),
    ...overrides,
  };
}

async function addTransfer(plaintext: TransferPlaintext, fields: Row = {}, sealer = phone) {
  const content = await sealTransferPayload(plaintext, me.publicKeyB64, sealer.secretKey, sealer.publicKey);
  tables.transfers.push({ id: 't1', content, receiver_device_id: 'desk', sender_device_id: 'phone-1', encryption_key: null, ...fields });
}

async function addBlob(kind: 'image' | 'file', bytes: Uint8Array, fields: Partial<TransferPlaintext> = {}) {
  const encrypted = await encryptFileBytes(bytes);
  const plaintext = {
    kind,
    bucket: 'transfers',
    objectPath: 'user-1/b.enc',
    name: 'pic.png',
    mimeType: 'image/png',
    fileKeyB64: bytesToBase64(encrypted.key),
    fileNonceB64: bytesToBase64(encrypted.nonce),
    ...fields,
  } as TransferPlaintext;
  blobs.set(`${(plaintext as { bucket: string }).bucket}/${(plaintext as { objectPath: string }).objectPath}`, encrypted.ciphertext);
  await addTransfer(plaintext);
}

beforeEach(() => {
  tables = { transfers: [], devices: [{ id: 'phone-1', name: 'Pixel', public_key: null }] };
  blobs = new Map();
  downloads = [];
  queries = [];
  backendUser = { id: 'user-1' };
});


describe('openIncomingTransfer', () => {
  beforeEach(() => {
    tables.devices[0]!.public_key = phone.publicKeyB64;
  });

  test('a refused access token is renewed once and the transfer read with the new one; a second refusal fails', async () => {
    await addTransfer({ kind: 'text', body: 'hi' });
    const tokens: string[] = [];
    const refusing = (refusals: number) => () => {
      const client = fakeClient();
      client.auth.setSession = async ({ access_token }) => {
        tokens.push(access_token);
        return tokens.length <= refusals ? { error: { message: 'token expired', status: 401 } } : { error: null };
      };
      return client;
    };
    expect(await openIncomingTransfer('t1', services({ createRunClient: refusing(1) }))).toEqual({
      senderName: 'Pixel',
      payload: { kind: 'text', body: 'hi' },
    });
    expect(tokens).toEqual(['a', 'renewed']);
    tokens.length = 0;
    await expect(openIncomingTransfer('t1', services({ createRunClient: refusing(2) }))).rejects.toThrow('token expired');
    expect(tokens).toEqual(['a', 'renewed']);
  });

  test('text: the row is read with the listed columns and the sender is named', async () => {
    await addTransfer({ kind: 'text', body: 'hi' });
    expect(await openIncomingTransfer('t1', services())).toEqual({ senderName: 'Pixel', payload: { kind: 'text', body: 'hi' } });
    expect(queries).toEqual([
      'transfers:id, content, receiver_device_id, sender_device_id, encryption_key',
      'devices:name, public_key',
    ]);
  });

  test('image: downloaded, decrypted, with a data URL; "transfer-blobs" is accepted', async () => {
    const bytes = Uint8Array.of(137, 80, 78, 71);
    await addBlob('image', bytes, { bucket: 'transfer-blobs' });
    const { payload } = await openIncomingTransfer('t1', services());
    expect(payload).toEqual({ kind: 'image', mime: 'image/png', name: 'pic.png', bytes, dataUrl: 'data:image/png;base64,iVBORw==' });
    expect(downloads).toEqual(['transfer-blobs/user-1/b.enc']);
  });

  // The key that sealed the envelope must be the one the named device registered.
  test.each<[string, () => void, string]>([
    ['registered key without padding matches', () => (tables.devices[0]!.public_key = phone.publicKeyB64.slice(0, -1)), 'Pixel'],
    ['another device key in the row', () => (tables.devices[0]!.public_key = stranger.publicKeyB64), 'Sender device'],
    ['no registered key', () => (tables.devices[0]!.public_key = null), 'Sender device'],
    ['device gone', () => (tables.devices = []), 'Sender device'],
    ['empty name', () => (tables.devices[0]!.name = ''), 'Sender device'],
  ])('sender name: %s', async (_name, arrange, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    arrange();
    await addTransfer({ kind: 'link', body: 'https://x.test' });
    const result = await openIncomingTransfer('t1', services());
    expect(result.senderName).toBe(expected);
    expect(result.payload).toEqual({ kind: 'link', body: 'https://x.test' });
    warn.mockRestore();
  });

  test('a mismatched sender key is logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await addTransfer({ kind: 'text', body: 'x' }, {}, stranger);
    expect((await openIncomingTransfer('t1', services())).senderName).toBe('Sender device');
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('[ReceiveWindow]'));
    warn.mockRestore();
  });

  const file = { kind: 'file' as const };
  test.each<[string, () => Promise<void>, Partial<ReceivePipelineServices>, string]>([
    ['no stored session', async () => undefined, { loadStoredSession: async () => null }, 'Sign in to decrypt this transfer.'],
    ['no device row id', async () => undefined, { loadDeviceRowId: async () => null }, 'This Mac is not registered as a device yet.'],
    ['no user id from the backend', async () => void (backendUser = { id: '' }), {}, 'Could not resolve signed-in user for storage.'],
    ['no row', async () => undefined, {}, 'Transfer not found.'],
    ['another receiver', () => addTransfer({ kind: 'text', body: 'x' }, { receiver_device_id: 'Desk' }), {}, 'This transfer was not sent to this device.'],
    ['empty content', () => addTransfer({ kind: 'text', body: 'x' }, { content: '' }), {}, 'Transfer has no content.'],
    ['content not text', () => addTransfer({ kind: 'text', body: 'x' }, { content: null }), {}, 'Transfer has no content.'],
    ['sealed for another key', async () => void tables.transfers.push({ id: 't1', receiver_device_id: 'desk', content: await sealTransferPayload({ kind: 'text', body: 'x' }, stranger.publicKeyB64, phone.secretKey, phone.publicKey) }), {}, 'transfer_decrypt_failed'],
    ['other bucket', () => addBlob('file', Uint8Array.of(1), { ...file, bucket: 'public' }), {}, 'Unsupported storage bucket for this transfer.'],
    ["another user's folder", () => addBlob('file', Uint8Array.of(1), { ...file, objectPath: 'user-2/b.enc' }), {}, 'Storage object is not in your account scope.'],
    ['a path that climbs', () => addBlob('file', Uint8Array.of(1), { ...file, objectPath: 'user-1/../user-2/b.enc' }), {}, 'Invalid storage object path.'],
    ['file key not base64', () => addBlob('file', Uint8Array.of(1), { ...file, fileKeyB64: '!!' }), {}, 'invalid_base64'],
    ['empty file key', () => addBlob('file', Uint8Array.of(1), { ...file, fileKeyB64: '' }), {}, 'invalid_file_key_length'],
  ])('%s', async (_name, arrange, overrides, message) => {
    await arrange();
    await expect(openIncomingTransfer('t1', services(overrides))).rejects.toThrow(message);
  });

  test('checks that fail download nothing', async () => {
    await addBlob('file', Uint8Array.of(1), { kind: 'file', objectPath: 'user-2/b.enc' });
    await expect(openIncomingTransfer('t1', services())).rejects.toThrow();
    expect(downloads).toEqual([]);
  });
});
