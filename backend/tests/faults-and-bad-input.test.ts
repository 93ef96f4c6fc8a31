import { connect } from 'node:tls';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import WebSocket from 'ws';

import { anonKey, bearer, signUp, startBackend, type Account, type Backend } from './support/backend';

// Injected faults as the client will meet them, and input that must neither crash the
// server nor leave anything half done.
let backend: Backend;
let alice: Account;

beforeAll(async () => {
  backend = await startBackend();
  alice = await signUp(backend);
});

afterAll(async () => {
  // A clean exit after everything below shows nothing brought it down.
  expect(await backend.stop()).toBe(0);
});

// Writes raw bytes over TLS and returns whatever comes back before the server closes.
function raw(bytes: string | Buffer, waitMs = 1500): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect({ host: '127.0.0.1', port: backend.port, servername: 'localhost' }, () => socket.end(bytes));
    let out = '';
    const timer = setTimeout(() => {
      socket.destroy();
      resolve(out);
    }, waitMs);
    socket.on('data', (chunk) => (out += chunk.toString('latin1')));
    socket.on('close', () => {
      clearTimeout(timer);
      resolve(out);
    });
    socket.on('error', reject);
  });
}

const addFault = (fault: Record<string, unknown>) =>
  backend.admin('/admin/faults', { method: 'POST', body: JSON.stringify(fault) });

describe('injected faults', () => {
  it.each([
    ['one 401, then success', { path: '/api/devices', status: 401, count: 1, body: '{"error":"unauthorized"}' }, [401, 200]],
    ['a run of two 503s', { path: '/api/devices', status: 503, count: 2, body: '<html>Bad gateway</html>', content_type: 'text/html' }, [503, 503, 200]],
    ['a wrong shape', { path: '/api/devices', status: 200, body: '{}' }, [200, 200]],
  ])('%s', async (_name, fault, statuses) => {
    expect((await addFault(fault)).status).toBe(201);
    const seen: number[] = [];
    let firstBody = '';
    for (const _ of statuses) {
      const res = await fetch(`${backend.origin}/api/devices`, { headers: bearer(alice.accessToken) });
      seen.push(res.status);
      const text = await res.text();
      if (!firstBody) firstBody = text;
      expect(res.headers.get('access-control-allow-origin')).toBe('*');
    }
    expect(seen).toEqual(statuses);
    expect(firstBody).toBe((fault as { body: string }).body);
  });

  it('delays an answer and drops a connection', async () => {
    await addFault({ path: '/api/user/*', delay_ms: 300 });
    const started = Date.now();
    expect((await fetch(`${backend.origin}/api/user/profile`, { headers: bearer(alice.accessToken) })).status).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
    await addFault({ method: 'GET', path: '/api/user/profile', drop: true });
    await expect(fetch(`${backend.origin}/api/user/profile`, { headers: bearer(alice.accessToken) })).rejects.toThrow();
    expect((await fetch(`${backend.origin}/api/user/profile`, { headers: bearer(alice.accessToken) })).status).toBe(200);
  });

  it('lists and clears faults, and refuses malformed ones', async () => {
    await addFault({ path: '/api/transfers', status: 500, count: -1 });
    const listed = (await (await backend.admin('/admin/faults')).json()) as { faults: { path: string; remaining: number }[] };
    expect(listed.faults).toContainEqual(expect.objectContaining({ path: '/api/transfers', remaining: -1 }));
    expect((await backend.admin('/admin/faults', { method: 'DELETE' })).status).toBe(204);
    expect((await fetch(`${backend.origin}/api/transfers`, { headers: bearer(alice.accessToken) })).status).toBe(200);
    for (const bad of [{}, { path: '' }, { path: '/x' }, { path: '/x', status: 'teapot' }, { path: '/x', status: 99 }, { path: '/x', count: 0, status: 500 }]) {
      expect((await addFault(bad)).status).toBe(400);
    }
  });

  it('refuses admin controls with wrong types instead of failing', async () => {
    const post = (path: string, body: unknown) => backend.admin(path, { method: 'POST', body: JSON.stringify(body) });
    expect((await post('/admin/pairing/end', { channel_id: 'x', status: '410' })).status).toBe(400);
    expect((await post('/admin/pairing/end', { channel_id: 7 })).status).toBe(400);
    for (const [path, body, status] of [
      ['/admin/transfers', {}, 400],
      ['/admin/transfers', { receiver_device_id: 'x', content: 5 }, 400],
      ['/admin/transfers', { receiver_device_id: 'no-such-device', content: '' }, 404],
      ['/admin/devices/name', { device_id: 'x' }, 400],
      ['/admin/devices/name', { device_id: 'no-such-device', name: '' }, 404],
    ] as const) {
      expect((await post(path, body)).status, `${path} ${JSON.stringify(body)}`).toBe(status);
    }
    const account = await signUp(backend);
    const expire = await post('/admin/users/expire-tokens', { email: account.email, revoke_refresh: 'yes' });
    expect(expire.status).toBe(200);
    expect(((await expire.json()) as { revoked_refresh: boolean }).revoked_refresh).toBe(false);
  });

  it('logs sign-up and sign-in bodies with the password masked', async () => {
    await backend.admin('/admin/requests', { method: 'DELETE' });
    const password = 'Sesame-0pen-sesame';
    const email = `masked${Date.now()}@example.test`;
    const json = { apikey: anonKey, 'Content-Type': 'application/json' };
    await fetch(`${backend.origin}/auth/v1/signup`, { method: 'POST', headers: json, body: JSON.stringify({ email, password }) });
    await fetch(`${backend.origin}/auth/v1/token?grant_type=password`, { method: 'POST', headers: json, body: JSON.stringify({ password, email }) });
    const form = `email=${encodeURIComponent(email)}&password=${password}&x=1`;
    await fetch(`${backend.origin}/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: form, redirect: 'manual' });
    const text = await (await backend.admin('/admin/requests')).text();
    expect(text).not.toContain(password);
    const bodies = (JSON.parse(text) as { requests: { path: string; body: string }[] }).requests
      .filter((r) => r.path.startsWith('/auth/'))
      .map((r) => [r.path, r.body]);
    expect(bodies).toEqual([
      ['/auth/v1/signup', JSON.stringify({ email, password: '********' })],
      ['/auth/v1/token', JSON.stringify({ password: '********', email })],
      ['/auth/login', `email=${encodeURIComponent(email)}&password=********&x=1`],
    ]);
  });

  it('logs requests with headers in order and the raw body', async () => {
    await backend.admin('/admin/requests', { method: 'DELETE' });
    const body = '{"receiver_device_id":"r","sender_device_id":"s","transfer_type":"text"}';
    await fetch(`${backend.origin}/api/transfers?x=1`, { method: 'POST', headers: { ...bearer(alice.accessToken), 'Content-Type': 'application/json', 'X-Pair-Secret': 'abc' }, body });
    const log = (await (await backend.admin('/admin/requests')).json()) as { requests: any[] };
    const entry = log.requests.find((r) => r.path === '/api/transfers');
    expect(entry).toMatchObject({ method: 'POST', query: 'x=1', body });
    expect(entry.headers).toContainEqual(['Authorization', `Bearer ${alice.accessToken}`]);
    expect(entry.headers).toContainEqual(['X-Pair-Secret', 'abc']);
    const later = (await (await backend.admin(`/admin/requests?since=${entry.seq}`)).json()) as { requests: any[] };
    expect(later.requests.every((r) => r.seq > entry.seq)).toBe(true);
  });
});

describe('bad input', () => {
  it.each([
    ['a request line that is not HTTP', 'HELLO\r\n\r\n', /^HTTP\/1\.1 400/],
    ['a header section over the limit', `GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${'a'.repeat(20_000)}\r\n\r\n`, /^HTTP\/1\.1 431/],
    ['a body over the limit', `POST /api/transfers HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n`, /^HTTP\/1\.1 413/],
    ['a bad chunked body', 'POST /api/transfers HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n', /^$/],
    ['a truncated request', 'POST /api/transfers HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\n{"a":', /^$/],
  ])('survives %s', async (_name, bytes, expected) => {
    expect(await raw(bytes)).toMatch(expected);
    expect((await fetch(`${backend.origin}/help`)).status).toBe(200);
  });

  it('answers malformed JSON, wrong types and metacharacters with 400 and stores nothing', async () => {
    const headers = { ...bearer(alice.accessToken), 'Content-Type': 'application/json' };
    const bodies = [
      '{"installation_id":',
      '[]',
      'null',
      '{"installation_id":12345678,"name":"x","platform":"y","device_fingerprint":"z","transfer_public_key":"k"}',
      '{"installation_id":"abcdefgh","name":["x"],"platform":"y","device_fingerprint":"z","transfer_public_key":"k"}',
      '{"installation_id":"abcdefgh","name":"","platform":"y","device_fingerprint":"z","transfer_public_key":"k"}',
      '\u0000\u0001',
    ];
    for (const body of bodies) {
      const res = await fetch(`${backend.origin}/api/devices/register-desktop`, { method: 'POST', headers, body });
      expect(res.status, body).toBe(400);
    }
    const hostile = "x'); DROP TABLE devices; --";
    const ok = await fetch(`${backend.origin}/api/devices/register-desktop`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ installation_id: hostile, name: hostile, platform: '"%_\\', device_fingerprint: hostile, transfer_public_key: hostile }),
    });
    expect(ok.status).toBe(200);
    const devices = ((await (await fetch(`${backend.origin}/api/devices`, { headers })).json()) as { devices: { name: string; platform: string }[] }).devices;
    expect(devices).toEqual([expect.objectContaining({ name: hostile, platform: '"%_\\' })]);
  });

  it('refuses a sign-up address that is not UTF-8, and signing up goes on working', async () => {
    const res = await fetch(`${backend.origin}/auth/signup?desktop=1&next=%2Fauth%2Fdesktop%2Flink`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: 'email=a%FF%40example.test&password=long+enough',
      redirect: 'manual',
    });
    expect(res.status).toBe(400);
    expect(res.headers.get('set-cookie')).toBeNull();
    expect((await signUp(backend)).accessToken).toBeTruthy();
  });

  it('keeps invalid UTF-8 in a logged body from breaking the log', async () => {
    await fetch(`${backend.origin}/api/auth/desktop/exchange`, { method: 'POST', body: Buffer.from([0x7b, 0xff, 0xfe, 0x7d]) });
    const res = await backend.admin('/admin/requests');
    expect(res.status).toBe(200);
    const entry = ((await res.json()) as { requests: any[] }).requests.findLast((r) => r.path === '/api/auth/desktop/exchange');
    expect(entry.body_base64).toBe(Buffer.from([0x7b, 0xff, 0xfe, 0x7d]).toString('base64url'));
  });

  it('refuses JSON nested too deeply in every route and frame that reads JSON, and stays up', async () => {
    // Deep enough to overflow a thread's stack if anything copied or printed it recursively.
    const deep = '['.repeat(300_000) + ']'.repeat(300_000);
    const json = { 'Content-Type': 'application/json' };
    const routes: [string, string, Record<string, string>, string, number][] = [
      ['POST', '/auth/v1/signup', { apikey: anonKey }, deep, 400],
      ['POST', '/auth/v1/token?grant_type=refresh_token', { apikey: anonKey }, `{"refresh_token":${deep}}`, 400],
      ['POST', '/api/devices/register-desktop', bearer(alice.accessToken), `{"name":${deep}}`, 400],
      ['PATCH', '/rest/v1/devices?id=eq.x', { apikey: anonKey, ...bearer(alice.accessToken) }, `{"name":${deep}}`, 400],
      ['POST', '/realtime/v1/api/broadcast', { apikey: anonKey }, `{"messages":[{"topic":"pair:x","event":"e","payload":${deep}}]}`, 400],
      ['POST', '/admin/faults', { Authorization: `Bearer ${backend.adminToken}` }, `{"path":"/x","body":${deep}}`, 400],
      ['POST', '/admin/realtime', { Authorization: `Bearer ${backend.adminToken}` }, `{"heartbeats":${deep}}`, 400],
    ];
    for (const [method, path, headers, body, status] of routes) {
      const res = await fetch(backend.origin + path, { method, headers: { ...json, ...headers }, body });
      expect(res.status, path).toBe(status);
      await res.text();
    }

    // The same value in a realtime text frame and in a binary broadcast frame.
    const socket = new WebSocket(`wss://localhost:${backend.port}/realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0`);
    await new Promise((done, fail) => socket.once('open', done).once('error', fail));
    const topic = 'realtime:pair:deep';
    const replies: unknown[] = [];
    socket.on('message', (data) => replies.push(JSON.parse(data.toString())));
    socket.send(JSON.stringify(['1', '1', topic, 'phx_join', { config: {} }]));
    socket.send(`["1","2","${topic}","broadcast",${deep}]`);
    const header = Buffer.from([3, 1, 1, topic.length, 5, 0, 1]);
    socket.send(Buffer.concat([header, Buffer.from(`13${topic}pulse${deep}`)]), { binary: true });
    socket.send(JSON.stringify([null, '4', 'phoenix', 'heartbeat', {}]));
    await expect.poll(() => replies.some((r) => (r as unknown[])[1] === '4'), { timeout: 5000 }).toBe(true);
    socket.close();
    const log = (await (await backend.admin('/admin/requests')).json()) as { requests: { kind: string; error?: string }[] };
    expect(log.requests.filter((r) => r.kind === 'realtime_frame' && r.error)).toHaveLength(2);
  });
});
