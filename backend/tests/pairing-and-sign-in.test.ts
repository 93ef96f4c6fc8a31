import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { bearer, signUp, startBackend, type Account, type Backend } from './support/backend';

// The pairing flows and the sign-in pages step by step, as raw HTTP.
let backend: Backend;
let alice: Account;
let bob: Account;
const secret = '0123456789abcdef'.repeat(4);

beforeAll(async () => {
  backend = await startBackend(['--pairing-lifetime', '2']);
  alice = await signUp(backend);
  bob = await signUp(backend);
});

afterAll(async () => {
  await backend.stop();
});

async function call(path: string, init: RequestInit = {}): Promise<{ status: number; body: any }> {
  const res = await fetch(backend.origin + path, { redirect: 'manual', ...init });
  const text = await res.text();
  return { status: res.status, body: res.headers.get('content-type')?.includes('json') ? JSON.parse(text) : text };
}

const start = (token?: string, extra: Record<string, string> = {}) =>
  call('/api/pairing/channel/start', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(token ? bearer(token) : {}) },
    body: JSON.stringify({ installation_id: 'inst-0123456789', poll_secret: secret, ...extra }),
  });
const status = (channel: string, pairSecret = secret) =>
  call(`/api/pairing/channel/status?channel_id=${encodeURIComponent(channel)}`, { headers: { 'X-Pair-Secret': pairSecret } });
const approve = (channel: string, token: string) =>
  call('/api/pairing/channel/approve', { method: 'POST', headers: { 'Content-Type': 'application/json', ...bearer(token) }, body: JSON.stringify({ channel_id: channel }) });
const exchange = (code: string) =>
  call('/api/auth/desktop/exchange', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ code }) });

describe('pairing', () => {
  it('signs a desktop in: pending, approved by a phone, ready with one code until it is used, then gone', async () => {
    const started = await start();
    expect(started.status).toBe(200);
    const channel = started.body.channel_id as string;
    expect(await status(channel)).toEqual({ status: 200, body: { status: 'pending' } });
    expect((await status(channel, 'f'.repeat(64))).status).toBe(403);
    expect((await status(channel, '')).status).toBe(403);

    expect(await approve(channel, bob.accessToken)).toEqual({ status: 200, body: { status: 'ready' } });
    expect((await approve(channel, bob.accessToken)).status).toBe(409);
    const ready = await status(channel);
    expect(ready.status).toBe(200);
    expect(ready.body.status).toBe('ready');
    expect(typeof ready.body.code).toBe('string');
    // Checks are not serialised on the desktop: a second one must not lose the code.
    expect(await status(channel)).toEqual(ready);

    const session = await exchange(ready.body.code);
    expect(session.status).toBe(200);
    expect(session.body.user).toMatchObject({ id: bob.userId, email: bob.email });
    expect(typeof session.body.access_token).toBe('string');
    expect(typeof session.body.refresh_token).toBe('string');
    const devices = await call('/api/devices', { headers: bearer(session.body.access_token) });
    expect(devices.status).toBe(200);
    expect((await exchange(ready.body.code)).status).toBe(400);
    expect((await status(channel)).status).toBe(410);
  });

  it('adds a device only for the account that started the channel', async () => {
    const started = await start(alice.accessToken, { device_name: 'host', device_type: 'desktop' });
    const channel = started.body.channel_id as string;
    expect(started.body.mode).toBe('add_device');
    expect((await approve(channel, bob.accessToken)).status).toBe(403);
    expect(await status(channel)).toEqual({ status: 200, body: { status: 'pending' } });
    expect(await approve(channel, alice.accessToken)).toEqual({ status: 200, body: { status: 'paired' } });
    expect(await status(channel)).toEqual({ status: 200, body: { status: 'paired' } });
    expect(await status(channel)).toEqual({ status: 200, body: { status: 'paired' } });
    await new Promise((r) => setTimeout(r, 2100));
    expect((await status(channel)).status).toBe(410);
  });

  it('lets the admin find and end channels with 410 or 404', async () => {
    const first = (await start()).body.channel_id as string;
    const second = (await start()).body.channel_id as string;
    const listed = await backend.admin('/admin/pairing?installation_id=inst-0123456789');
    const ids = ((await listed.json()) as { channels: { channel_id: string }[] }).channels.map((c) => c.channel_id);
    expect(ids.slice(0, 2)).toEqual([second, first]);
    const end = (channel: string, code: number) =>
      backend.admin('/admin/pairing/end', { method: 'POST', body: JSON.stringify({ channel_id: channel, status: code }) });
    expect((await end(first, 410)).status).toBe(204);
    expect((await end(second, 404)).status).toBe(204);
    expect((await status(first)).status).toBe(410);
    expect((await status(second)).status).toBe(404);
    expect((await approve(first, bob.accessToken)).status).toBe(410);
  });

  it('ends a channel when its lifetime is over', async () => {
    const channel = (await start()).body.channel_id as string;
    await new Promise((r) => setTimeout(r, 2100));
    expect((await status(channel)).status).toBe(410);
    expect((await approve(channel, bob.accessToken)).status).toBe(410);
  });
});

describe('sign-in pages', () => {
  const form = (fields: Record<string, string>) => ({
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });

  it('signs up, hands back a one-time code on the link page, and the code works once', async () => {
    const email = `page-${Date.now()}@example.test`;
    const signup = await fetch(`${backend.origin}/auth/signup?desktop=1&next=%2Fauth%2Fdesktop%2Flink`, { ...form({ email, password: 'long enough' }), redirect: 'manual' });
    expect(signup.status).toBe(303);
    expect(signup.headers.get('location')).toBe('/auth/desktop/link');
    const cookie = signup.headers.get('set-cookie')!;
    expect(cookie).toMatch(/HttpOnly; Secure; SameSite=Lax/);

    const link = await call('/auth/desktop/link', { headers: { Cookie: cookie.split(';')[0]! } });
    expect(link.status).toBe(200);
    const match = /<meta http-equiv="refresh" content="0; url=lumvo:\/\/auth\/callback\?code=([A-Za-z0-9_-]+)">/.exec(link.body);
    expect(match).not.toBeNull();
    expect(link.body).toContain(`href="lumvo://auth/callback?code=${match![1]}"`);
    const session = await exchange(match![1]!);
    expect(session.status).toBe(200);
    expect(session.body.user.email).toBe(email);
    expect((await exchange(match![1]!)).status).toBe(400);
  });

  it('signs in with the password, and refuses a wrong one with the form again', async () => {
    const ok = await fetch(`${backend.origin}/auth/login?desktop=1&next=%2Fauth%2Fdesktop%2Flink`, { ...form({ email: alice.email, password: alice.password }), redirect: 'manual' });
    expect(ok.status).toBe(303);
    expect(ok.headers.get('location')).toBe('/auth/desktop/link');
    const wrong = await call('/auth/login', form({ email: alice.email, password: 'not the password' }));
    expect(wrong.status).toBe(401);
    expect(wrong.body).toContain('role="alert"');
    expect(wrong.body).toContain(`value="${alice.email}"`);
  });

  it.each(['//evil.example/x', 'https://evil.example/', '/\\evil.example', 'javascript:alert(1)'])(
    'sends a signed-in user only to this site, not to %s',
    async (next) => {
      const res = await fetch(`${backend.origin}/auth/login?next=${encodeURIComponent(next)}`, { ...form({ email: alice.email, password: alice.password }), redirect: 'manual' });
      expect(res.status).toBe(303);
      expect(res.headers.get('location')).toBe('/');
    },
  );

  it('escapes what the user typed back into the page', async () => {
    const page = await call('/auth/login', form({ email: '"><script>x</script>', password: 'x' }));
    expect(page.body).not.toContain('<script>x');
    expect(page.body).toContain('&quot;&gt;&lt;script&gt;');
  });
});
