/// <reference types="node" />
import sodium from 'libsodium-wrappers';
import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { base64ToBytes } from '../../foundation/base64.ts';
import type { TransferFilePlaintext } from '../../foundation/envelope.ts';
import type { DeviceRow } from '../device-rules.ts';
import { decryptFileBytes } from './file-crypto.ts';
import { generateTransferKeyPair, type GeneratedTransferKeyPair } from './keys.ts';
import { openTransferPayload } from './seal.ts';
import {
  handleSend,
  transferCreateErrorText,
  type SendPipelineHost,
  type SendPipelineServices,
  type SendSession,
} from './send-pipeline.ts';

let me: GeneratedTransferKeyPair;
let alice: GeneratedTransferKeyPair;
let bob: GeneratedTransferKeyPair;

beforeAll(async () => {
  await sodium.ready;
  [me, alice, bob] = await Promise.all([generateTransferKeyPair(), generateTransferKeyPair(), generateTransferKeyPair()]);
});

const session: SendSession = { access_token: 'old-token', refresh_token: 'r', user: { id: 'user-1', email: null } };

function device(id: string, name: string, publicKey: string | null): DeviceRow {
  return { id, name, type: 'desktop', platform: 'linux', last_seen: null, is_active: true, public_key: publicKey };
}

class FakeSendWindow implements SendPipelineHost {
  session: SendSession | null = session;
  myDeviceRowId: string | null = 'my-device';
  contentType: SendPipelineHost['contentType'] = 'text';
  textContent = '  héllo  ';
  urlContent = '';
  imageName = '';
  imageBytes: Uint8Array | null = null;
  fileName = '';
  fileBytes: Uint8Array | null = null;
  selectedIds = new Set<string>();
  sending = false;
  renders: boolean[] = [];
  devices: DeviceRow[] = [];
  canSend() {
    return true;
  }
  otherDevices() {
    return this.devices;
  }
  render() {
    this.renders.push(this.sending);
  }
}

interface Posted {
  url: string;
  headers: Record<string, string>;
  body: Record<string, unknown>;
  raw: string;
}

let posted: Posted[];
let replies: Array<() => Response | Promise<Response>>;
let dialogs: string[];
let notifications: string[];
let hides: number;
let blobs: Map<string, Uint8Array>;
let deletes: string[];
let uploadFailure: Error | null;
let uuids: number;
let renewals: string[];

function services(overrides: Partial<SendPipelineServices> = {}): SendPipelineServices {
  return {
    loadOrCreateTransferKeyPair: async () => me,
    ensureFreshSession: async (s) => ({ ...s, access_token: 'fresh-token' }),
    renewRefusedSession: async (s) => {
      renewals.push(s.access_token);
      return { ...s, access_token: `renewed-${renewals.length}` };
    },
    getWebOrigin: () => 'https://web.test',
    loadBlobStore: async () => ({
      uploadTransferCipher: async (bucket, key, bytes) => {
        if (uploadFailure) throw uploadFailure;
        blobs.set(`${bucket}/${key}`, bytes.slice());
      },
      deleteTransferCipher: async (bucket, key) => {
        deletes.push(`${bucket}/${key}`);
        blobs.delete(`${bucket}/${key}`);
      },
    }),
    fetch: async (url, init) => {
      const raw = init.body as string;
      posted.push({ url, headers: init.headers as Record<string, string>, body: JSON.parse(raw), raw });
      const reply = replies.shift();
      return reply ? reply() : new Response('{"transfer":{"id":"t"}}', { status: 201 });
    },
    showErrorDialog: async (message) => {
      dialogs.push(message);
    },
    showNotification: async (title, body) => {
      notifications.push(`${title}: ${body}`);
    },
    hideWindow: async () => {
      hides += 1;
    },
    randomUUID: () => `00000000-0000-4000-8000-${String(++uuids).padStart(12, '0')}`,
    errorMessageOf: (error) => (error instanceof Error ? error.message : String(error)),
    ...overrides,
  };
}

function windowWith(devices: DeviceRow[]): FakeSendWindow {
  const win = new FakeSendWindow();
  win.devices = devices;
  win.selectedIds = new Set(devices.map((d) => d.id));
  return win;
}

beforeEach(() => {
  posted = [];
  replies = [];
  dialogs = [];
  notifications = [];
  hides = 0;
  blobs = new Map();
  deletes = [];
  uploadFailure = null;
  uuids = 0;
  renewals = [];
});

describe('text and link', () => {
  test('one sealed transfer per target, trimmed body, shared batch id, fresh token, then "Sent"', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64), device('b', 'Bob', ` ${bob.publicKeyB64}\n`)]);
    await handleSend(win, services());

    expect(posted.map((p) => p.body.receiver_device_id)).toEqual(['a', 'b']);
    const [first, second] = posted;
    expect(first!.url).toBe('https://web.test/api/transfers');
    expect(first!.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer fresh-token' });
    expect(Object.keys(first!.body)).toEqual([
      'receiver_device_id',
      'sender_device_id',
      'transfer_type',
      'encrypted_payload',
      'file_size',
      'send_batch_id',
    ]);
    expect(first!.raw).not.toMatch(/": /);
    expect(first!.body).toMatchObject({ sender_device_id: 'my-device', transfer_type: 'text', file_size: 6 });
    expect(first!.body.send_batch_id).toBe(second!.body.send_batch_id);
    expect(await openTransferPayload(first!.body.encrypted_payload as string, alice.secretKey)).toEqual({ kind: 'text', body: 'héllo' });
    expect(await openTransferPayload(second!.body.encrypted_payload as string, bob.secretKey)).toEqual({ kind: 'text', body: 'héllo' });

    expect(win.session?.access_token).toBe('fresh-token');
    expect(notifications).toEqual(['Lumvo: Sent']);
    expect(hides).toBe(1);
    expect(dialogs).toEqual([]);
    expect(win.renders).toEqual([true, false]);
  });

  test('the URL tab sends a trimmed link', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64)]);
    win.contentType = 'url';
    win.urlContent = ' https://example.test/a b ';
    await handleSend(win, services());
    expect(posted[0]!.body.transfer_type).toBe('link');
    expect(await openTransferPayload(posted[0]!.body.encrypted_payload as string, alice.secretKey)).toEqual({
      kind: 'link',
      body: 'https://example.test/a b',
    });
  });

  test('a second press while sending does nothing, and the send is fixed at the press', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64), device('b', 'Bob', bob.publicKeyB64)]);
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const slow = services({ loadOrCreateTransferKeyPair: async () => (await gate, me) });
    const first = handleSend(win, slow);
    // Before any await has finished: the window already shows the sending state.
    expect(win.sending).toBe(true);
    const second = handleSend(win, slow);
    win.textContent = 'changed';
    win.selectedIds = new Set(['b']);
    release();
    await Promise.all([first, second]);
    expect(posted).toHaveLength(2);
    expect(await openTransferPayload(posted[0]!.body.encrypted_payload as string, alice.secretKey)).toEqual({ kind: 'text', body: 'héllo' });
    expect(win.sending).toBe(false);
  });

  test('one target without a usable key: the other gets its transfer, the dialog names the first', async () => {
    const win = windowWith([device('a', 'Alice', null), device('b', 'Bob', bob.publicKeyB64), device('c', 'Carol', 'lumvo-desktop:x')]);
    await handleSend(win, services());
    expect(posted.map((p) => p.body.receiver_device_id)).toEqual(['b']);
    expect(dialogs).toEqual([
      'Alice: ask them to update the app and sign in once so they can receive encrypted transfers.\n' +
        'Carol: ask them to update the app and sign in once so they can receive encrypted transfers.',
    ]);
    expect(notifications).toEqual([]);
    expect(hides).toBe(0);
    expect(win.renders).toEqual([true, false]);
  });

  test('refused transfers list the server texts in target order', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64), device('b', 'Bob', bob.publicKeyB64)]);
    replies.push(
      () => new Response('{"error":"invalid_body","message":{"field":"x"}}', { status: 400 }),
      () => new Response('', { status: 500 }),
    );
    await handleSend(win, services());
    expect(dialogs).toEqual(['Alice: invalid_body: {"field":"x"}\nBob: HTTP 500']);
  });

  test('a token the server refuses is renewed once per press and the request repeated; a second 401 fails that target', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64), device('b', 'Bob', bob.publicKeyB64)]);
    const unauthorized = () => new Response('{"error":"unauthorized"}', { status: 401 });
    replies.push(unauthorized, () => new Response('{"transfer":{"id":"t"}}', { status: 201 }), unauthorized);
    await handleSend(win, services());
    expect(renewals).toEqual(['fresh-token']);
    expect(posted.map((p) => [p.body.receiver_device_id, p.headers.Authorization])).toEqual([
      ['a', 'Bearer fresh-token'],
      ['a', 'Bearer renewed-1'],
      ['b', 'Bearer renewed-1'],
    ]);
    expect(win.session?.access_token).toBe('renewed-1');
    expect(dialogs).toEqual(['Bob: unauthorized']);
  });
});

describe('image and file', () => {
  test('encrypted and uploaded once for all targets; each envelope opens the same blob', async () => {
    const bytes = new Uint8Array(4096).map((_, i) => i % 251);
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64), device('b', 'Bob', bob.publicKeyB64)]);
    win.contentType = 'image';
    win.imageName = '  Photo.JPG ';
    win.imageBytes = bytes;
    await handleSend(win, services());

    expect(blobs.size).toBe(1);
    const [[blobKey, blob]] = [...blobs.entries()];
    expect(blobKey).toMatch(/^transfers\/user-1\/00000000-0000-4000-8000-\d{12}\.enc$/);
    expect(posted).toHaveLength(2);
    for (const [i, reader] of [alice, bob].entries()) {
      const body = posted[i]!.body;
      expect(Object.keys(body)).toEqual([
        'receiver_device_id',
        'sender_device_id',
        'transfer_type',
        'encrypted_payload',
        'file_name',
        'send_batch_id',
        'storage_path',
        'file_size',
      ]);
      expect(body).toMatchObject({ transfer_type: 'image', file_name: 'Photo.JPG', file_size: 4096 + 16 });
      expect(`transfers/${body.storage_path}`).toBe(blobKey);
      const plaintext = (await openTransferPayload(body.encrypted_payload as string, reader.secretKey)) as TransferFilePlaintext;
      expect(plaintext).toMatchObject({ kind: 'image', bucket: 'transfers', objectPath: body.storage_path, name: 'Photo.JPG', mimeType: 'image/jpeg' });
      const opened = await decryptFileBytes(blob!, base64ToBytes(plaintext.fileKeyB64), base64ToBytes(plaintext.fileNonceB64));
      expect(Buffer.compare(opened, bytes)).toBe(0);
    }
    expect(posted[0]!.body.send_batch_id).not.toBe(posted[0]!.body.storage_path);
    expect(deletes).toEqual([]);
  });

  test('an empty name is sent as "File" with the generic type', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64)]);
    win.contentType = 'file';
    win.fileName = '   ';
    win.fileBytes = Uint8Array.of(1);
    await handleSend(win, services());
    const plaintext = (await openTransferPayload(posted[0]!.body.encrypted_payload as string, alice.secretKey)) as TransferFilePlaintext;
    expect([plaintext.name, plaintext.mimeType, posted[0]!.body.file_name]).toEqual(['File', 'application/octet-stream', 'File']);
  });

  test.each<[string, DeviceRow[], Array<() => Response | Promise<Response>>, string[], boolean]>([
    ['no target has a usable key', [device('a', 'Alice', null), device('b', 'Bob', 'AAAA')], [], [], true],
    [
      'every target is refused',
      [device('a', 'Alice', 'ALICE'), device('b', 'Bob', 'BOB')],
      [() => new Response('{"error":"forbidden"}', { status: 403 }), () => new Response('', { status: 500 })],
      ['a', 'b'],
      true,
    ],
    [
      'the first target gets no answer',
      [device('a', 'Alice', 'ALICE'), device('b', 'Bob', 'BOB')],
      [() => Promise.reject(new TypeError('Load failed'))],
      ['a'],
      true,
    ],
    [
      'a network failure on the second of three targets',
      [device('a', 'Alice', 'ALICE'), device('b', 'Bob', 'BOB'), device('c', 'Carol', 'ALICE')],
      [() => new Response('{}', { status: 201 }), () => Promise.reject(new TypeError('Load failed'))],
      ['a', 'b'],
      false,
    ],
  ])('%s: the blob is deleted only when no transfer names it', async (_name, devices, answers, receivers, deleted) => {
    const keyOf = (k: string | null) => (k === 'ALICE' ? alice.publicKeyB64 : k === 'BOB' ? bob.publicKeyB64 : k);
    const win = windowWith(devices.map((d) => ({ ...d, public_key: keyOf(d.public_key) })));
    win.contentType = 'file';
    win.fileName = 'a.pdf';
    win.fileBytes = Uint8Array.of(1, 2, 3);
    replies.push(...answers);
    await handleSend(win, services());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(posted.map((p) => p.body.receiver_device_id)).toEqual(receivers);
    expect(deletes).toHaveLength(deleted ? 1 : 0);
    expect(blobs.size).toBe(deleted ? 0 : 1);
    expect(dialogs).toHaveLength(1);
    expect(notifications).toEqual([]);
    expect(win.sending).toBe(false);
  });

  test('a network failure ends the press at that target and shows only its text', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64), device('b', 'Bob', bob.publicKeyB64), device('c', 'Carol', alice.publicKeyB64)]);
    replies.push(() => new Response('{}', { status: 201 }), () => Promise.reject(new TypeError('Load failed')));
    await handleSend(win, services());
    expect(posted.map((p) => p.body.receiver_device_id)).toEqual(['a', 'b']);
    expect(dialogs).toEqual(['Load failed']);
  });

  test('a failed upload fails the press with its text before any target is tried', async () => {
    uploadFailure = new Error('Storage upload failed (HTTP 503).');
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64)]);
    win.contentType = 'file';
    win.fileBytes = Uint8Array.of(1);
    await handleSend(win, services());
    expect(posted).toEqual([]);
    expect(dialogs).toEqual(['Storage upload failed (HTTP 503).']);
  });
});

describe('ends of a press', () => {
  test.each<[string, Partial<FakeSendWindow>, string]>([
    ['no session', { session: null }, 'Sign in to send.'],
    ['no device row id', { myDeviceRowId: '' }, 'This Mac is not registered as a device yet. Sign out and sign in once to register.'],
  ])('%s: dialog, no sending state', async (_name, fields, message) => {
    const win = Object.assign(windowWith([device('a', 'Alice', alice.publicKeyB64)]), fields);
    await handleSend(win, services());
    expect(dialogs).toEqual([message]);
    expect(win.renders).toEqual([]);
    expect(posted).toEqual([]);
  });

  test.each<[string, Partial<SendPipelineServices>, string]>([
    ['the key pair cannot be loaded', { loadOrCreateTransferKeyPair: () => Promise.reject(new Error('keyring locked')) }, 'keyring locked'],
    ['the refresh fails', { ensureFreshSession: () => Promise.reject(new Error('session_refresh_failed')) }, 'session_refresh_failed'],
    ['the origin is not set', { getWebOrigin: () => { throw new Error('LUMVO_WEB_ORIGIN is not set'); } }, 'LUMVO_WEB_ORIGIN is not set'],
  ])('%s: one dialog, then the window leaves the sending state', async (_name, overrides, message) => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64)]);
    await handleSend(win, services(overrides));
    expect(dialogs).toEqual([message]);
    expect(win.renders).toEqual([true, false]);
  });

  test('no selected target', async () => {
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64)]);
    win.selectedIds = new Set();
    await handleSend(win, services());
    expect(dialogs).toEqual(['No target devices selected.']);
  });

  test('a failed "Sent" notification after every transfer was created is logged, not shown as a failure', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const win = windowWith([device('a', 'Alice', alice.publicKeyB64)]);
    await handleSend(win, services({ showNotification: () => Promise.reject(new Error('no notification service')) }));
    expect(dialogs).toEqual([]);
    expect(hides).toBe(1);
    expect(logged).toHaveBeenCalled();
    logged.mockRestore();
  });
});

test.each<[string, Record<string, unknown>, string, number, string]>([
  ['error text', { error: 'receiver_not_found' }, '{"error":"receiver_not_found"}', 404, 'receiver_not_found'],
  ['empty body', {}, '', 500, 'HTTP 500'],
  ['blank body', {}, ' \n', 502, 'HTTP 502'],
  ['long body without JSON error', {}, 'x'.repeat(1000), 500, 'x'.repeat(400)],
  ['body kept untrimmed', {}, '  oops  ', 500, '  oops  '],
  ['error not a string', { error: 5 }, '{"error":5}', 400, '{"error":5}'],
  ['invalid_body with a message object', { error: 'invalid_body', message: { a: [1] } }, '', 400, 'invalid_body: {"a":[1]}'],
  ['invalid_body with a message text', { error: 'invalid_body', message: 'bad size' }, '', 400, 'invalid_body: bad size'],
  ['invalid_body without message', { error: 'invalid_body' }, '', 400, 'invalid_body'],
  ['invalid_body with a null message', { error: 'invalid_body', message: null }, '', 400, 'invalid_body'],
  ['invalid_body with an empty message', { error: 'invalid_body', message: '' }, '', 400, 'invalid_body'],
  ['invalid_body with a numeric message', { error: 'invalid_body', message: 0 }, '', 400, 'invalid_body: 0'],
])('transferCreateErrorText: %s', (_name, reply, body, status, expected) => {
  expect(transferCreateErrorText(reply, body, status)).toBe(expected);
});
