/// <reference types="node" />
// The transfer engine against a real lumvo-backend, and against lumvo-phone, a party that
// shares no code with the front end (C++ libsodium): byte-for-byte interoperability both
// ways, the blob store's repeat rule and the send pipeline's failure paths with the
// backend's fault switches.
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import {
  anonKey,
  bearer,
  desktopRegistration,
  registerDevice,
  signUp,
  startBackend,
  type Account,
  type Backend,
} from '../../../../backend/tests/support/backend.ts';
import { stubBuildSettings } from './backend-test-support.ts';
import { bytesToBase64 } from '../../foundation/base64.ts';
import type { DeviceRow } from '../device-rules.ts';

// The shared store file, in memory: the engine's real session, device id and key code
// runs on it.
const storeValues = new Map<string, unknown>();
vi.mock('../../native/store.ts', async (importOriginal) =>
  (await import('../../test-support/memory-store.ts')).memoryStoreModule(await importOriginal(), storeValues),
);

const { sendPipelineServices, receivePipelineServices } = await import('./engine-services.ts');
const { handleSend } = await import('./send-pipeline.ts');
const { openIncomingTransfer } = await import('./receive-pipeline.ts');
const { loadOrCreateTransferKeyPair } = await import('./keys.ts');
const { resetBlobStoreClientForTests } = await import('./transfer-blob-s3.ts');
type SendPipelineHost = import('./send-pipeline.ts').SendPipelineHost;

const run = promisify(execFile);
const phoneBinary = resolve(__dirname, '../../../../build/bin/lumvo-phone');
const MiB = 1 << 20;

let backend: Backend;
let account: Account;
let workDir: string;
let desktopRowId: string;
let phoneEnv: NodeJS.ProcessEnv;

interface Phone {
  state: string;
  deviceId: string;
  publicKey: string;
}

async function phone(state: string, ...args: string[]): Promise<Array<Record<string, unknown>>> {
  const { stdout } = await run(phoneBinary, ['--state', state, ...args], { env: phoneEnv, maxBuffer: 64 * MiB });
  return stdout
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}

async function newPhone(name: string, registerArgs: string[] = []): Promise<Phone> {
  const state = mkdtempSync(join(workDir, 'phone-'));
  await phone(state, 'signin', '--email', account.email, '--password', account.password);
  const [registered] = await phone(state, 'register', '--name', name, ...registerArgs);
  return { state, deviceId: registered!.device_id as string, publicKey: (registered!.public_key as string) ?? '' };
}

async function devices(): Promise<DeviceRow[]> {
  const res = await fetch(`${backend.origin}/api/devices`, { headers: bearer(account.accessToken) });
  return ((await res.json()) as { devices: DeviceRow[] }).devices;
}

class SendWindowState implements SendPipelineHost {
  session = storeValues.get('desktop_session') as SendPipelineHost['session'];
  myDeviceRowId: string | null = desktopRowId;
  contentType: SendPipelineHost['contentType'] = 'text';
  textContent = '';
  urlContent = '';
  imageName = '';
  imageBytes: Uint8Array | null = null;
  fileName = '';
  fileBytes: Uint8Array | null = null;
  selectedIds: Set<string>;
  sending = false;
  constructor(private readonly targets: DeviceRow[]) {
    this.selectedIds = new Set(targets.map((d) => d.id));
  }
  canSend() {
    return true;
  }
  otherDevices() {
    return this.targets;
  }
  render() {}
}

const dialogs: string[] = [];
const notifications: string[] = [];

function desktopSendServices(overrides: Partial<ReturnType<typeof sendPipelineServices>> = {}) {
  return {
    ...sendPipelineServices(),
    showErrorDialog: async (text: string) => void dialogs.push(text),
    showNotification: async (_title: string, body: string) => void notifications.push(body),
    hideWindow: async () => undefined,
    ...overrides,
  };
}

async function sendFromDesktop(targets: DeviceRow[], fill: (win: SendWindowState) => void, overrides = {}) {
  const win = new SendWindowState(targets);
  fill(win);
  await handleSend(win, desktopSendServices(overrides));
  return win;
}

async function requestLog(): Promise<Array<{ method: string; path: string; body?: string; body_size?: number; headers?: unknown }>> {
  const res = await backend.admin('/admin/requests?since=0');
  const parsed = (await res.json()) as { requests?: unknown[] } | unknown[];
  return (Array.isArray(parsed) ? parsed : (parsed.requests ?? [])) as Array<{ method: string; path: string }>;
}

async function transferCount(): Promise<number> {
  const res = await fetch(`${backend.origin}/rest/v1/transfers?select=id`, {
    headers: { apikey: anonKey, ...bearer(account.accessToken) },
  });
  return ((await res.json()) as unknown[]).length;
}

beforeAll(async () => {
  backend = await startBackend();
  workDir = mkdtempSync(join(tmpdir(), 'lumvo-engine-'));
  const settings = stubBuildSettings(backend);
  phoneEnv = { ...process.env, ...settings, LUMVO_CA_FILE: process.env.NODE_EXTRA_CA_CERTS };
  resetBlobStoreClientForTests();

  account = await signUp(backend);
  storeValues.set('desktop_session', {
    access_token: account.accessToken,
    refresh_token: account.refreshToken,
    user: { id: account.userId, email: account.email },
  });
  const keyPair = await loadOrCreateTransferKeyPair();
  desktopRowId = await registerDevice(backend, account, desktopRegistration('engine-test-install', keyPair.publicKeyB64));
  storeValues.set('desktop_device_row_id', desktopRowId);
}, 30_000);

afterAll(async () => {
  vi.unstubAllEnvs();
  await backend?.stop();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

beforeEach(async () => {
  dialogs.length = 0;
  notifications.length = 0;
  await backend.admin('/admin/faults', { method: 'DELETE' });
});

describe('interoperability with lumvo-phone', () => {
  let phoneA: Phone;
  beforeAll(async () => {
    phoneA = await newPhone('Phone A');
  }, 30_000);

  const sizes = [1, 8 * MiB, 50 * MiB];

  test.each(sizes)('desktop -> phone: a file of %i bytes arrives byte for byte', async (size) => {
    const bytes = new Uint8Array(randomBytes(size));
    const target = (await devices()).filter((d) => d.id === phoneA.deviceId);
    await sendFromDesktop(target, (win) => {
      win.contentType = 'file';
      win.fileName = `blob-${size}.bin`;
      win.fileBytes = bytes;
    });
    expect(dialogs).toEqual([]);
    expect(notifications).toEqual(['Sent']);
    const out = mkdtempSync(join(workDir, 'out-'));
    const received = (await phone(phoneA.state, 'receive', '--out', out)).filter(
      (r) => (r.file as { name?: string } | undefined)?.name === `blob-${size}.bin`,
    );
    expect(received).toHaveLength(1);
    expect(received[0]!.sender).toBe('test-host');
    const file = received[0]!.file as { path: string; mime: string };
    expect(Buffer.compare(readFileSync(file.path), bytes)).toBe(0);
  }, 120_000);

  test('desktop -> two phones: one upload, and both phones get the same bytes', async () => {
    const phoneB = await newPhone('Phone B');
    const bytes = new Uint8Array(randomBytes(2 * MiB));
    const all = await devices();
    await sendFromDesktop(all.filter((d) => d.id === phoneA.deviceId || d.id === phoneB.deviceId), (win) => {
      win.contentType = 'file';
      win.fileName = 'shared.bin';
      win.fileBytes = bytes;
    });
    expect(dialogs).toEqual([]);
    for (const reader of [phoneA, phoneB]) {
      const out = mkdtempSync(join(workDir, 'out-'));
      const received = (await phone(reader.state, 'receive', '--out', out)).filter(
        (r) => (r.file as { name?: string } | undefined)?.name === 'shared.bin',
      );
      expect(received).toHaveLength(1);
      expect(Buffer.compare(readFileSync((received[0]!.file as { path: string }).path), bytes)).toBe(0);
    }
  }, 60_000);

  test('desktop -> phone: text, link and image', async () => {
    const target = (await devices()).filter((d) => d.id === phoneA.deviceId);
    const image = new Uint8Array(randomBytes(4096));
    await sendFromDesktop(target, (win) => void (win.textContent = ' héllo ✓ '));
    await sendFromDesktop(target, (win) => {
      win.contentType = 'url';
      win.urlContent = 'https://example.test/ä?q=1';
    });
    await sendFromDesktop(target, (win) => {
      win.contentType = 'image';
      win.imageName = 'shot.png';
      win.imageBytes = image;
    });
    expect(dialogs).toEqual([]);
    const out = mkdtempSync(join(workDir, 'out-'));
    const received = await phone(phoneA.state, 'receive', '--out', out);
    expect(received.find((r) => r.kind === 'text')?.body).toBe('héllo ✓');
    expect(received.find((r) => r.kind === 'link')?.body).toBe('https://example.test/ä?q=1');
    const imageFile = received.find((r) => r.kind === 'image')!.file as { path: string; mime: string };
    expect(imageFile.mime).toBe('image/png');
    expect(Buffer.compare(readFileSync(imageFile.path), image)).toBe(0);
  }, 60_000);

  test.each([0, 1, 8 * MiB, 50 * MiB])('phone -> desktop: a file of %i bytes opens byte for byte', async (size) => {
    const bytes = randomBytes(size);
    const path = join(workDir, `phone-${size}.bin`);
    writeFileSync(path, bytes);
    const [sent] = await phone(phoneA.state, 'send', '--to', desktopRowId, '--file', path);
    const transferId = (sent!.reply as { transfer: { id: string } }).transfer.id;
    const { senderName, payload } = await openIncomingTransfer(transferId, receivePipelineServices());
    expect(senderName).toBe('Phone A');
    expect(payload.kind).toBe('file');
    if (payload.kind !== 'file') return;
    expect(payload.name).toBe(`phone-${size}.bin`);
    expect(Buffer.compare(Buffer.from(payload.bytes), bytes)).toBe(0);
  }, 120_000);

  test('phone -> desktop: text, link and image', async () => {
    const image = randomBytes(3000);
    const imagePath = join(workDir, 'photo.png');
    writeFileSync(imagePath, image);
    const opened = [];
    for (const args of [['--text', 'grüße'], ['--link', 'https://example.test/x'], ['--image', imagePath]]) {
      const [sent] = await phone(phoneA.state, 'send', '--to', desktopRowId, ...args);
      opened.push(await openIncomingTransfer((sent!.reply as { transfer: { id: string } }).transfer.id, receivePipelineServices()));
    }
    expect(opened[0]!.payload).toEqual({ kind: 'text', body: 'grüße' });
    expect(opened[1]!.payload).toEqual({ kind: 'link', body: 'https://example.test/x' });
    expect(opened[2]!.payload).toMatchObject({ kind: 'image', mime: 'image/png', dataUrl: `data:image/png;base64,${image.toString('base64')}` });
  }, 60_000);

  test('phone -> desktop: the phone opens an envelope of 0 bytes of file that the desktop sealed', async () => {
    // The send window offers no empty file, so the zero-byte case of this direction runs one
    // layer down: the desktop's secret box and envelope, the phone's own decrypt and open.
    const { encryptFileBytes } = await import('./file-crypto.ts');
    const { sealTransferPayload } = await import('./seal.ts');
    const encrypted = await encryptFileBytes(new Uint8Array(0));
    const blobPath = join(workDir, 'empty.enc');
    writeFileSync(blobPath, encrypted.ciphertext);
    const outPath = join(workDir, 'empty.out');
    await phone(phoneA.state, 'decrypt-file', '--in', blobPath, '--out', outPath, '--key', bytesToBase64(encrypted.key), '--nonce', bytesToBase64(encrypted.nonce));
    expect(readFileSync(outPath)).toHaveLength(0);
    const me = await loadOrCreateTransferKeyPair();
    const envelope = await sealTransferPayload({ kind: 'text', body: '' }, phoneA.publicKey, me.secretKey, me.publicKey);
    const [opened] = await phone(phoneA.state, 'open', '--envelope', envelope);
    expect(JSON.stringify(opened)).toContain('"body":""');
  }, 30_000);

  test('a row naming one device beside an envelope another device sealed opens as "Sender device"', async () => {
    const other = await newPhone('Other phone');
    const desktopKey = (await loadOrCreateTransferKeyPair()).publicKeyB64;
    const [sealed] = await phone(other.state, 'seal', '--to-key', desktopKey, '--text', 'spoofed');
    const res = await fetch(`${backend.origin}/api/transfers`, {
      method: 'POST',
      headers: { ...bearer(account.accessToken), 'Content-Type': 'application/json' },
      body: JSON.stringify({
        receiver_device_id: desktopRowId,
        sender_device_id: phoneA.deviceId,
        transfer_type: 'text',
        encrypted_payload: sealed!.envelope,
        file_size: 7,
        send_batch_id: crypto.randomUUID(),
      }),
    });
    expect(res.status).toBe(201);
    const { transfer } = (await res.json()) as { transfer: { id: string } };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const result = await openIncomingTransfer(transfer.id, receivePipelineServices());
    expect(result).toEqual({ senderName: 'Sender device', payload: { kind: 'text', body: 'spoofed' } });
    expect(warn).toHaveBeenCalledWith(expect.stringContaining(phoneA.deviceId));
    warn.mockRestore();
  }, 30_000);
});

describe('send pipeline against the fault switches', () => {
  let phoneA: Phone;
  let phoneB: Phone;
  let keyless: Phone;
  beforeAll(async () => {
    phoneA = await newPhone('Fault A');
    phoneB = await newPhone('Fault B');
    keyless = await newPhone('Keyless', ['--no-public-key']);
  }, 30_000);

  beforeEach(() => {
    // The repeat rule's random waits, at their shortest.
    vi.spyOn(Math, 'random').mockReturnValue(0);
  });

  async function targets(...phones: Phone[]) {
    const all = await devices();
    return phones.map((p) => all.find((d) => d.id === p.deviceId)!);
  }

  test('three 503 answers to the upload, then accepted: four PUTs of the same body, one transfer', async () => {
    await backend.admin('/admin/requests', { method: 'DELETE' });
    await backend.admin('/admin/faults', { method: 'POST', body: JSON.stringify({ method: 'PUT', path: '/storage/v1/s3/*', count: 3, status: 503 }) });
    const bytes = new Uint8Array(randomBytes(100_000));
    await sendFromDesktop(await targets(phoneA), (win) => {
      win.contentType = 'file';
      win.fileName = 'retry.bin';
      win.fileBytes = bytes;
    });
    expect(dialogs).toEqual([]);
    const puts = (await requestLog()).filter((r) => r.method === 'PUT');
    expect(puts).toHaveLength(4);
    const out = mkdtempSync(join(workDir, 'out-'));
    const received = (await phone(phoneA.state, 'receive', '--out', out)).find((r) => (r.file as { name?: string } | undefined)?.name === 'retry.bin');
    expect(Buffer.compare(readFileSync((received!.file as { path: string }).path), bytes)).toBe(0);
  }, 60_000);

  test('eleven 503 answers: the dialog, no transfer row and no blob left', async () => {
    const before = await transferCount();
    await backend.admin('/admin/requests', { method: 'DELETE' });
    await backend.admin('/admin/faults', { method: 'POST', body: JSON.stringify({ method: 'PUT', path: '/storage/v1/s3/*', count: 11, status: 503 }) });
    await sendFromDesktop(await targets(phoneA), (win) => {
      win.contentType = 'file';
      win.fileName = 'never.bin';
      win.fileBytes = Uint8Array.of(1, 2, 3);
    });
    expect(dialogs).toEqual(['Storage upload failed (HTTP 503).']);
    expect(notifications).toEqual([]);
    expect(await transferCount()).toBe(before);
    await vi.waitFor(async () => {
      const log = await requestLog();
      expect(log.filter((r) => r.method === 'PUT')).toHaveLength(11);
      expect(log.filter((r) => r.method === 'DELETE')).toHaveLength(1);
    });
    const key = (await requestLog()).find((r) => r.method === 'PUT')!.path;
    const { getBlobStoreClient } = await import('./transfer-blob-s3.ts');
    const head = await getBlobStoreClient().client.fetch(`${backend.origin}${key}`, { method: 'GET' });
    expect(head.status).toBe(404);
  }, 60_000);

  test('a network drop on the second of three targets: only its text, the first keeps its transfer, the third is not tried', async () => {
    const before = await transferCount();
    let posts = 0;
    const base = sendPipelineServices();
    await sendFromDesktop(await targets(phoneA, phoneB, phoneA), (win) => void (win.textContent = 'drop test'), {
      fetch: async (url: string, init: RequestInit) => {
        posts += 1;
        if (posts === 2) {
          await backend.admin('/admin/faults', { method: 'POST', body: JSON.stringify({ method: 'POST', path: '/api/transfers', drop: true }) });
        }
        return base.fetch(url, init);
      },
    });
    expect(posts).toBe(2);
    expect(dialogs).toHaveLength(1);
    expect(dialogs[0]).not.toContain('Fault');
    expect(await transferCount()).toBe(before + 1);
  }, 60_000);

  test('a target without a usable key is listed; the other target gets its transfer', async () => {
    const before = await transferCount();
    await sendFromDesktop(await targets(keyless, phoneB), (win) => void (win.textContent = 'key test'));
    expect(dialogs).toEqual(['Keyless: ask them to update the app and sign in once so they can receive encrypted transfers.']);
    expect(notifications).toEqual([]);
    expect(await transferCount()).toBe(before + 1);
  }, 30_000);
});
