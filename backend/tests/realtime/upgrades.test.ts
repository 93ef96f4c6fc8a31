// WebSocket upgrades of the realtime service: what is refused on the header alone, the
// admin switches that refuse or hold upgrades for a while, and their request-log entries.
import { connect } from 'node:tls';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { anonKey, type Backend, startBackend } from '../support/backend';
import { setSwitches } from './realtime_clients';

interface UpgradeEntry {
  kind: string;
  path: string;
  query: string;
  outcome: string;
  status: number;
  held_ms?: number;
  time: string;
}

// Opens a raw WebSocket; resolves with the HTTP status the upgrade got (101 once open).
function upgrade(backend: Backend, query: string): Promise<{ status: number; socket?: WebSocket }> {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(`wss://localhost:${backend.port}/realtime/v1/websocket?${query}`);
    socket.once('open', () => resolve({ status: 101, socket }));
    socket.once('unexpected-response', (_req, res) => {
      resolve({ status: res.statusCode ?? 0 });
      res.resume();
    });
    socket.once('error', reject);
  });
}

// Sends `head` over TLS and answers the reply's header (or what came before the server
// closed or 5 s passed).
function rawExchange(backend: Backend, head: string): Promise<string> {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port: backend.port, servername: 'localhost' });
    let answer = '';
    const timer = setTimeout(() => {
      socket.destroy();
      resolve(answer);
    }, 5000);
    socket.on('data', (chunk) => {
      answer += chunk.toString('latin1');
      if (answer.includes('\r\n\r\n')) socket.destroy();
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      resolve(answer);
    });
    socket.once('secureConnect', () => socket.write(head));
  });
}

const upgradeHead = (extra: string) =>
  `GET /realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0 HTTP/1.1\r\nHost: localhost\r\n` +
  'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' +
  `Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n${extra}\r\n`;

describe('realtime upgrades', () => {
  let backend: Backend;
  const open: WebSocket[] = [];

  beforeAll(async () => {
    backend = await startBackend();
  });
  afterEach(async () => {
    await setSwitches(backend, { refuse_upgrades_ms: null, hold_upgrades_ms: null });
    for (const socket of open.splice(0)) socket.close();
  });
  afterAll(async () => {
    await backend?.stop();
  });

  async function upgradesSince(seq: number): Promise<UpgradeEntry[]> {
    const res = await backend.admin(`/admin/requests?since=${seq}`);
    const { requests } = (await res.json()) as { requests: (UpgradeEntry & { seq: number })[] };
    return requests.filter((r) => r.kind === 'websocket_upgrade');
  }
  async function lastSeq(): Promise<number> {
    const res = await backend.admin('/admin/requests');
    const { requests } = (await res.json()) as { requests: { seq: number }[] };
    return requests.length ? requests[requests.length - 1]!.seq : 0;
  }

  it('refuses upgrades during the refusal window, logs each, and accepts again after it', async () => {
    const before = await lastSeq();
    expect((await upgrade(backend, 'vsn=2.0.0')).status).toBe(401);
    await setSwitches(backend, { refuse_upgrades_ms: 600 });
    expect((await upgrade(backend, `apikey=${anonKey}&vsn=2.0.0`)).status).toBe(503);
    await new Promise((r) => setTimeout(r, 700));
    const accepted = await upgrade(backend, `apikey=${anonKey}&vsn=2.0.0`);
    expect(accepted.status).toBe(101);
    open.push(accepted.socket!);

    const entries = await upgradesSince(before);
    expect(entries.map((e) => [e.outcome, e.status])).toEqual([
      ['refused', 401],
      ['refused', 503],
      ['accepted', 101],
    ]);
    expect(entries[2]).toMatchObject({ path: '/realtime/v1/websocket', query: `apikey=${anonKey}&vsn=2.0.0` });
    expect(entries[2]).not.toHaveProperty('body');

    // Switched off before the window ends, upgrades go through at once.
    await setSwitches(backend, { refuse_upgrades_ms: 60_000 });
    expect((await upgrade(backend, `apikey=${anonKey}`)).status).toBe(503);
    await setSwitches(backend, { refuse_upgrades_ms: 0 });
    const again = await upgrade(backend, `apikey=${anonKey}`);
    expect(again.status).toBe(101);
    open.push(again.socket!);
  });

  it('holds upgrades unanswered until the hold window ends, then accepts them', async () => {
    const before = await lastSeq();
    await setSwitches(backend, { hold_upgrades_ms: 800 });
    const started = Date.now();
    let settled = false;
    const pending = upgrade(backend, `apikey=${anonKey}`).finally(() => (settled = true));
    await new Promise((r) => setTimeout(r, 400));
    expect(settled).toBe(false);
    const held = await pending;
    expect(held.status).toBe(101);
    expect(Date.now() - started).toBeGreaterThanOrEqual(700);
    open.push(held.socket!);
    const [entry] = await upgradesSince(before);
    expect(entry).toMatchObject({ outcome: 'held', status: 101 });
    expect(entry!.held_ms).toBeGreaterThan(0);
    expect(entry!.held_ms).toBeLessThanOrEqual(800);
  });

  it('rejects malformed switch values', async () => {
    for (const value of [-1, 'soon', 600_001, 1.5]) {
      const res = await backend.admin('/admin/realtime', { method: 'POST', body: JSON.stringify({ hold_upgrades_ms: value }) });
      expect(res.status, String(value)).toBe(400);
    }
  });

  it('refuses an upgrade that announces a body without waiting for it', async () => {
    // Before any of the body arrives: a server that read it first would wait out the timer.
    for (const framing of ['Content-Length: 104857600\r\n', 'Transfer-Encoding: chunked\r\n']) {
      const answer = await rawExchange(backend, upgradeHead(framing));
      expect(answer, framing).toMatch(/^HTTP\/1\.1 400 /);
    }
    // The same header without a body is upgraded.
    expect(await rawExchange(backend, upgradeHead(''))).toMatch(/^HTTP\/1\.1 101 /);
  });
});
