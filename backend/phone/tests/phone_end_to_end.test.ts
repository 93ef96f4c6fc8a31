// Two phones of one account against a real lumvo-backend, no desktop: sign-up, registration,
// a text and a 50 MB file from A to B, then B revokes A while A listens on presence.
import { createHash, randomBytes } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Backend, startBackend } from '../../tests/support/backend';
import { Inbox, makeClient, phoneEnv, settle, subscribe } from '../../tests/realtime/realtime_clients';
import { PhoneCli } from './phone_cli';

const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

describe('lumvo-phone end to end', () => {
  let backend: Backend;
  let phoneA: PhoneCli;
  let phoneB: PhoneCli;
  let deviceA: string;
  let deviceB: string;
  let userId: string;

  beforeAll(async () => {
    backend = await startBackend();
    // A's bad-envelope variants that the web API cannot make use the backend's test controls.
    phoneA = new PhoneCli({ ...phoneEnv(backend), LUMVO_ADMIN_TOKEN: backend.adminToken });
    phoneB = new PhoneCli(phoneEnv(backend));
    userId = (await phoneA.ok('signup', '--email', 'owner@example.org', '--password', 'phones all the way')).user_id as string;
    deviceA = (await phoneA.ok('register', '--name', 'Phone A')).device_id as string;
    expect((await phoneB.ok('signin', '--email', 'owner@example.org', '--password', 'phones all the way')).user_id).toBe(userId);
    deviceB = (await phoneB.ok('register', '--name', 'Phone B')).device_id as string;
  }, 60_000);

  afterAll(async () => {
    await backend?.stop();
    PhoneCli.removeAll();
  });

  it('sends a text and a 50 MB file from A to B, byte for byte', async () => {
    const file = join(phoneA.state, 'big.bin');
    const bytes = randomBytes(50 * 1024 * 1024);
    writeFileSync(file, bytes);
    const text = await phoneA.ok('send', '--to', deviceB, '--text', '  hello from A  ');
    const sent = await phoneA.ok('send', '--to', deviceB, '--file', file, '--name', 'big.bin', '--mime', 'application/octet-stream');
    expect(sent.file_size).toBe(bytes.length + 16);
    expect(sent.storage_path).toMatch(new RegExp(`^${userId}/[0-9a-f-]{36}\\.enc$`));

    const received = await phoneB.run('receive', '--out', join(phoneB.state, 'inbox'));
    expect(received.code, received.stderr).toBe(0);
    const textRecord = received.records.find((r) => r.kind === 'text');
    expect(textRecord).toMatchObject({ body: 'hello from A', sender: 'Phone A', sender_device_id: deviceA, send_batch_id: text.send_batch_id, file_size: 12 });
    const fileRecord = received.records.find((r) => r.kind === 'file') as { file: { path: string; size: number; name: string } };
    expect(fileRecord).toMatchObject({ sender_device_id: deviceA, send_batch_id: sent.send_batch_id, file_size: bytes.length + 16 });
    expect(fileRecord.file.name).toBe('big.bin');
    expect(fileRecord.file.size).toBe(bytes.length);
    expect(sha256(readFileSync(fileRecord.file.path))).toBe(sha256(bytes));
  }, 120_000);

  it('reports each bad envelope on the receiving side instead of opening it', async () => {
    const small = join(phoneA.state, 'small.txt');
    writeFileSync(small, 'small file');
    const cases: { bad: string; reader: () => PhoneCli; error: RegExp }[] = [
      { bad: 'other-key', reader: () => phoneB, error: /transfer_decrypt_failed/ },
      { bad: 'bad-bucket', reader: () => phoneB, error: /Unsupported storage bucket for this transfer\./ },
      { bad: 'outside-account', reader: () => phoneB, error: /Storage object is not in your account scope\./ },
      { bad: 'missing-blob', reader: () => phoneB, error: /download failed: HTTP 404/ },
      // Addressed to A, sealed for B: A cannot open it.
      { bad: 'wrong-receiver', reader: () => phoneA, error: /transfer_decrypt_failed/ },
    ];
    for (const c of cases) {
      const sent = await phoneA.ok('send', '--to', deviceB, '--file', small, '--bad', c.bad);
      const received = await c.reader().run('receive', '--out', join(c.reader().state, 'bad'));
      const batch = received.records.filter((r) => r.error !== undefined);
      expect(batch.some((r) => c.error.test(String(r.error))), `${c.bad}: ${JSON.stringify(received.records)} ${String(sent.send_batch_id)}`).toBe(true);
    }

    // Rows the web API refuses to make, inserted through the admin interface.
    const empty = await phoneA.ok('send', '--to', deviceB, '--text', 'never seen', '--bad', 'empty-content');
    const afterEmpty = await phoneB.run('receive', '--out', join(phoneB.state, 'empty'));
    const emptyRow = afterEmpty.records.find((r) => r.id === (empty.reply as { transfer: { id: string } }).transfer.id);
    expect(emptyRow).toMatchObject({ error: 'Transfer has no content.' });

    const unnamed = await phoneA.ok('send', '--to', deviceB, '--text', 'from nowhere', '--bad', 'unnamed-sender');
    const afterUnnamed = await phoneB.run('receive', '--out', join(phoneB.state, 'unnamed'));
    expect(afterUnnamed.records.find((r) => r.send_batch_id === unnamed.send_batch_id)).toMatchObject({ body: 'from nowhere', sender: 'Sender device', sender_device_id: deviceA });
    const listed = (await phoneB.ok('devices')) as { devices: { id: string; name: string }[] };
    expect(listed.devices.find((d) => d.id === deviceA)?.name).toBe('');

    await backend.admin('/admin/devices/name', { method: 'POST', body: JSON.stringify({ device_id: deviceA, name: 'Phone A' }) });

    // A misspelt variant is refused before anything is uploaded or sent.
    const misspelt = await phoneA.run('send', '--to', deviceB, '--file', small, '--bad', 'missing_blob');
    expect(misspelt.code).not.toBe(0);
    expect(misspelt.stderr).toContain('--bad must be one of');
    const afterMisspelt = await phoneB.run('receive', '--out', join(phoneB.state, 'misspelt'));
    expect(afterMisspelt.records.length).toBe(afterUnnamed.records.length);

    // So is a variant that needs the admin token on a phone that has none: no blob is stored.
    const storedBlobs = () => readdirSync(join(backend.dataDir, 'blobs', 'transfers')).length;
    const blobsBefore = storedBlobs();
    const tokenless = await phoneB.run('send', '--to', deviceA, '--file', small, '--bad', 'empty-content');
    expect(tokenless.code).not.toBe(0);
    expect(tokenless.stderr).toContain('--bad empty-content needs LUMVO_ADMIN_TOKEN');
    expect(storedBlobs()).toBe(blobsBefore);
  }, 60_000);

  it('registers devices whose keys cannot take a sealed transfer, and refuses to seal for them', async () => {
    const keys = [
      { args: ['--public-key', 'lumvo-desktop:0123'], listed: 'lumvo-desktop:0123' },
      { args: ['--public-key', 'ab'.repeat(32)], listed: 'ab'.repeat(32) },
      { args: ['--no-public-key'], listed: null },
    ];
    for (const key of keys) {
      const other = new PhoneCli(phoneEnv(backend));
      await other.ok('signin', '--email', 'owner@example.org', '--password', 'phones all the way');
      const id = (await other.ok('register', '--type', 'web', ...key.args)).device_id as string;
      const listed = (await phoneA.ok('devices')) as { devices: { id: string; public_key: string | null }[] };
      expect(listed.devices.find((d) => d.id === id)?.public_key).toBe(key.listed);
      const sent = await phoneA.run('send', '--to', id, '--text', 'not for you');
      expect(sent.code).not.toBe(0);
      expect(sent.stderr).toMatch(/receiver_public_key_not_capable_of_e2e|has no public key/);
    }
  });

  it('pulses presence at the chosen rate and writes last_seen', async () => {
    const session = JSON.parse(readFileSync(join(phoneB.state, 'session.json'), 'utf8')) as { access_token: string };
    const listener = makeClient(backend, session.access_token)
      .channel(`account_presence:${userId}`, { config: { private: true, broadcast: { self: true } } });
    const pulses = new Inbox<{ device_id: string; at: string }>();
    listener.on('broadcast', { event: 'pulse' }, (m) => pulses.push(m.payload as { device_id: string; at: string }));
    expect((await subscribe(listener).first()).status).toBe('SUBSCRIBED');

    const before = Date.now();
    const ran = await phoneA.ok('presence', '--interval-ms', '200', '--duration-ms', '1100', '--clock-offset-ms', '60000');
    // One pulse at the start and one per whole interval before the end, whatever remains.
    expect(ran.pulses).toBe(6);
    for (const [interval, duration, count] of [['100', '250', 3], ['100', '300', 3], ['150', '151', 2]] as const) {
      const short = await phoneA.ok('presence', '--interval-ms', interval, '--duration-ms', duration);
      expect(short.pulses, `${interval} ms for ${duration} ms`).toBe(count);
    }
    const heard = await pulses.atLeast(Number(ran.pulses) + 8);
    await settle(300);
    expect(heard).toHaveLength(14);
    for (const pulse of heard) {
      expect(Object.keys(pulse)).toEqual(['device_id', 'at']);
      expect(pulse.device_id).toBe(deviceA);
      expect(pulse.at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    }
    for (const pulse of heard.slice(0, 6)) {
      // Stamped a minute ahead, as asked.
      expect(Date.parse(pulse.at) - before).toBeGreaterThan(55_000);
    }
    await listener.unsubscribe();

    await phoneA.ok('last-seen', '--at', '2025-01-31T09:05:07.123Z');
    const listed = (await phoneB.ok('devices')) as { devices: { id: string; last_seen: string }[] };
    expect(listed.devices.find((d) => d.id === deviceA)?.last_seen).toBe('2025-01-31T09:05:07.123Z');
  });

  it('revokes A from B: A hears "device_revoked" with the id as given and is listed inactive', async () => {
    const session = JSON.parse(readFileSync(join(phoneA.state, 'session.json'), 'utf8')) as { access_token: string };
    const presence = makeClient(backend, session.access_token)
      .channel(`account_presence:${userId}`, { config: { private: true, broadcast: { self: true } } });
    const revoked = new Inbox<Record<string, unknown>>();
    presence.on('broadcast', { event: 'device_revoked' }, (m) => revoked.push(m.payload));
    expect((await subscribe(presence).first()).status).toBe('SUBSCRIBED');

    const named = `  ${deviceA.toUpperCase()} `;
    await phoneB.ok('revoke', '--device-id', named, '--row-id', deviceA);
    expect(await revoked.atLeast(1)).toEqual([{ device_id: named }]);

    const listed = (await phoneB.ok('devices')) as { devices: { id: string; is_active: boolean }[] };
    expect(listed.devices.find((d) => d.id === deviceA)?.is_active).toBe(false);
    expect(listed.devices.find((d) => d.id === deviceB)?.is_active).toBe(true);
  });
});
