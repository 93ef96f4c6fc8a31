import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  anonKey,
  bearer,
  desktopRegistration,
  registerDevice,
  signUp,
  startBackend,
  type Account,
  type Backend,
} from './support/backend';

// Every route with its main success and error replies. Each reply must also carry
// Access-Control-Allow-Origin, since the application's pages call cross-origin.
let backend: Backend;
let alice: Account;
let bob: Account;
let aliceDesktop: string;
let alicePhone: string;
let bobDesktop: string;

beforeAll(async () => {
  backend = await startBackend();
  alice = await signUp(backend);
  bob = await signUp(backend);
  aliceDesktop = await registerDevice(backend, alice, desktopRegistration('alice-desktop-0001'));
  alicePhone = await registerDevice(
    backend,
    alice,
    { installation_id: 'alice-phone-0001', name: 'Pixel', platform: 'android', type: 'mobile', public_key: null },
    '/api/devices/register',
  );
  bobDesktop = await registerDevice(backend, bob, desktopRegistration('bob-desktop-00001'));
});

afterAll(async () => {
  expect(await backend.stop()).toBe(0);
});

const json = { 'Content-Type': 'application/json' };
const api = { apikey: anonKey };
const secret = 'ab'.repeat(32);

interface Case {
  name: string;
  request: () => [string, RequestInit?];
  status: number;
  body?: (body: any, text: string) => void;
}

const transfer = (overrides: Record<string, unknown> = {}) => ({
  receiver_device_id: alicePhone,
  sender_device_id: aliceDesktop,
  transfer_type: 'text',
  encrypted_payload: '{"v":1}',
  file_size: 5,
  send_batch_id: 'batch-1',
  ...overrides,
});

const post = (path: string, body: unknown, headers: Record<string, string> = {}): [string, RequestInit] => [
  path,
  { method: 'POST', headers: { ...json, ...headers }, body: typeof body === 'string' ? body : JSON.stringify(body) },
];

const cases: Case[] = [
  // auth service
  { name: 'sign-up with a taken address', request: () => post('/auth/v1/signup', { email: alice.email, password: 'whatever1' }, api), status: 422, body: (b) => expect(b.code).toBe('signup_failed') },
  { name: 'sign-up with a short password', request: () => post('/auth/v1/signup', { email: 'new@example.test', password: 'short' }, api), status: 422 },
  { name: 'password grant', request: () => post('/auth/v1/token?grant_type=password', { email: alice.email, password: alice.password }, api), status: 200, body: (b) => { expect(b.user.id).toBe(alice.userId); expect(b.token_type).toBe('bearer'); } },
  { name: 'password grant, wrong password', request: () => post('/auth/v1/token?grant_type=password', { email: alice.email, password: 'nope-nope' }, api), status: 400, body: (b) => expect(b.code).toBe('invalid_credentials') },
  { name: 'refresh with an unknown token', request: () => post('/auth/v1/token?grant_type=refresh_token', { refresh_token: 'nope' }, api), status: 400, body: (b) => expect(b.code).toBe('refresh_token_not_found') },
  { name: 'refresh without the token', request: () => post('/auth/v1/token?grant_type=refresh_token', {}, api), status: 400 },
  { name: 'unknown grant', request: () => post('/auth/v1/token?grant_type=magic', {}, api), status: 400 },
  { name: 'token with a body that is not JSON', request: () => post('/auth/v1/token?grant_type=refresh_token', '{"refresh_token":', api), status: 400, body: (b) => expect(b.code).toBe('bad_json') },
  { name: 'current user', request: () => ['/auth/v1/user', { headers: { ...api, ...bearer(alice.accessToken) } }], status: 200, body: (b) => expect([b.id, b.email]).toEqual([alice.userId, alice.email]) },
  { name: 'current user without a token', request: () => ['/auth/v1/user', { headers: api }], status: 401 },
  { name: 'current user with a forged token', request: () => ['/auth/v1/user', { headers: { ...api, ...bearer(alice.accessToken.slice(0, -3) + 'AAA') } }], status: 401, body: (b) => expect(b.code).toBe('bad_jwt') },
  { name: 'auth without the publishable key', request: () => ['/auth/v1/user', { headers: bearer(alice.accessToken) }], status: 401, body: (b) => expect(b.message).toBe('Invalid API key') },
  // REST tables
  { name: 'sender-name read', request: () => [`/rest/v1/devices?select=name&id=eq.${aliceDesktop}`, { headers: { ...api, ...bearer(alice.accessToken) } }], status: 200, body: (b) => expect(b).toEqual([{ name: 'test-host' }]) },
  { name: 'another account\'s device is invisible', request: () => [`/rest/v1/devices?select=name&id=eq.${bobDesktop}`, { headers: { ...api, ...bearer(alice.accessToken) } }], status: 200, body: (b) => expect(b).toEqual([]) },
  { name: 'the publishable key alone reads nothing', request: () => ['/rest/v1/devices?select=*', { headers: { ...api, ...bearer(anonKey) } }], status: 200, body: (b) => expect(b).toEqual([]) },
  { name: 'single object of no rows', request: () => ['/rest/v1/devices?select=name&id=eq.none', { headers: { ...api, ...bearer(alice.accessToken), Accept: 'application/vnd.pgrst.object+json' } }], status: 406, body: (b) => expect(b.code).toBe('PGRST116') },
  { name: 'unknown table', request: () => ['/rest/v1/users?select=*', { headers: { ...api, ...bearer(alice.accessToken) } }], status: 404, body: (b) => expect(b.message).toMatch(/table/) },
  { name: 'the table prefix alone', request: () => ['/rest/v1', { method: 'PATCH', headers: { ...api, ...json, ...bearer(alice.accessToken) }, body: '{"last_seen":null}' }], status: 404 },
  { name: 'unknown column in select', request: () => ['/rest/v1/devices?select=password_hash', { headers: { ...api, ...bearer(alice.accessToken) } }], status: 400, body: (b) => expect(b.code).toBe('42703') },
  { name: 'hidden column as a filter', request: () => ['/rest/v1/devices?installation_id=eq.x', { headers: { ...api, ...bearer(alice.accessToken) } }], status: 400, body: (b) => expect(b.code).toBe('42703') },
  { name: 'unsupported operator', request: () => ['/rest/v1/devices?id=like.*', { headers: { ...api, ...bearer(alice.accessToken) } }], status: 400, body: (b) => expect(b.code).toBe('PGRST100') },
  { name: 'REST without the publishable key', request: () => ['/rest/v1/devices?select=*', { headers: bearer(alice.accessToken) }], status: 401 },
  { name: 'REST with an expired-looking token', request: () => ['/rest/v1/devices?select=*', { headers: { ...api, ...bearer('a.b.c') } }], status: 401, body: (b) => expect(b.message).toMatch(/JWT/) },
  { name: 'update of transfers is refused', request: () => [`/rest/v1/transfers?id=eq.x`, { method: 'PATCH', headers: { ...api, ...json, ...bearer(alice.accessToken) }, body: '{"status":"failed"}' }], status: 403, body: (b) => expect(b.code).toBe('42501') },
  { name: 'heartbeat with a malformed time', request: () => [`/rest/v1/devices?id=eq.${aliceDesktop}&user_id=eq.${alice.userId}`, { method: 'PATCH', headers: { ...api, ...json, ...bearer(alice.accessToken) }, body: '{"last_seen":"yesterday"}' }], status: 400, body: (b) => expect(b.code).toBe('22P02') },
  { name: 'heartbeat with an empty body', request: () => [`/rest/v1/devices?id=eq.${aliceDesktop}`, { method: 'PATCH', headers: { ...api, ...json, ...bearer(alice.accessToken) }, body: '{}' }], status: 400, body: (b) => expect(b.code).toBe('PGRST102') },
  { name: 'heartbeat naming an unknown column', request: () => [`/rest/v1/devices?id=eq.${aliceDesktop}`, { method: 'PATCH', headers: { ...api, ...json, ...bearer(alice.accessToken) }, body: '{"seen":null}' }], status: 400, body: (b) => expect(b.code).toBe('42703') },
  { name: 'heartbeat changing a hidden column', request: () => [`/rest/v1/devices?id=eq.${aliceDesktop}`, { method: 'PATCH', headers: { ...api, ...json, ...bearer(alice.accessToken) }, body: '{"user_id":"someone"}' }], status: 403, body: (b) => expect(b.code).toBe('42501') },
  // web API
  { name: 'exchange without a code', request: () => post('/api/auth/desktop/exchange', { code: 7 }), status: 400, body: (b) => expect(b.error).toBe('invalid_body') },
  { name: 'exchange of an unknown code', request: () => post('/api/auth/desktop/exchange', { code: 'made-up' }), status: 400, body: (b) => expect(b.error).toBe('invalid_code') },
  { name: 'exchange with a body that is not JSON', request: () => post('/api/auth/desktop/exchange', 'code=1'), status: 400 },
  { name: 'profile', request: () => ['/api/user/profile', { headers: bearer(alice.accessToken) }], status: 200, body: (b) => expect(b.profile.email).toBe(alice.email) },
  { name: 'profile without a token', request: () => ['/api/user/profile'], status: 401, body: (b) => expect(b.error).toBe('unauthorized') },
  { name: 'device list', request: () => ['/api/devices', { headers: bearer(alice.accessToken) }], status: 200, body: (b) => expect(b.devices.map((d: any) => [d.id, d.type, d.is_active])).toEqual([[aliceDesktop, 'desktop', true], [alicePhone, 'mobile', true]]) },
  { name: 'device list with a malformed token', request: () => ['/api/devices', { headers: bearer('garbage') }], status: 401 },
  { name: 'registration missing its key', request: () => post('/api/devices/register-desktop', { ...desktopRegistration('alice-desktop-0002'), transfer_public_key: undefined }, bearer(alice.accessToken)), status: 400, body: (b) => expect(b.message).toMatch(/transfer_public_key/) },
  { name: 'registration with a short installation id', request: () => post('/api/devices/register-desktop', desktopRegistration('short'), bearer(alice.accessToken)), status: 400 },
  { name: 'registration without a token', request: () => post('/api/devices/register-desktop', desktopRegistration('alice-desktop-0002')), status: 401 },
  { name: 'phone registration with a desktop type', request: () => post('/api/devices/register', { installation_id: 'phone-0000002', name: 'x', platform: 'y', type: 'desktop', public_key: null }, bearer(alice.accessToken)), status: 400 },
  { name: 'transfer creation', request: () => post('/api/transfers', transfer(), bearer(alice.accessToken)), status: 201, body: (b) => { expect(b.transfer.id).toMatch(/^[0-9a-f-]{36}$/); expect(b.transfer.status).toBe('completed'); } },
  { name: 'transfer of an unknown kind', request: () => post('/api/transfers', transfer({ transfer_type: 'video' }), bearer(alice.accessToken)), status: 400, body: (b) => expect(b.error).toBe('invalid_body') },
  { name: 'transfer with a negative size', request: () => post('/api/transfers', transfer({ file_size: -1 }), bearer(alice.accessToken)), status: 400 },
  { name: 'transfer from another account\'s device', request: () => post('/api/transfers', transfer({ sender_device_id: bobDesktop }), bearer(alice.accessToken)), status: 403 },
  { name: 'transfer to another account\'s device', request: () => post('/api/transfers', transfer({ receiver_device_id: bobDesktop }), bearer(alice.accessToken)), status: 404 },
  { name: 'transfer without a token', request: () => post('/api/transfers', transfer()), status: 401 },
  { name: 'history', request: () => ['/api/transfers?limit=80&offset=0', { headers: bearer(alice.accessToken) }], status: 200, body: (b) => expect(Array.isArray(b.transfers)).toBe(true) },
  { name: 'history with a bad limit', request: () => ['/api/transfers?limit=abc&offset=0', { headers: bearer(alice.accessToken) }], status: 400 },
  { name: 'pairing start, sign-in mode', request: () => post('/api/pairing/channel/start', { installation_id: 'desk-000000001', poll_secret: secret }), status: 200, body: (b) => { expect(b.channel_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/); expect(b.mode).toBe('desktop_auth'); } },
  { name: 'pairing start, add-device mode', request: () => post('/api/pairing/channel/start', { installation_id: 'desk-000000001', poll_secret: secret, device_name: 'host', device_type: 'desktop' }, bearer(alice.accessToken)), status: 200, body: (b) => expect(b.mode).toBe('add_device') },
  { name: 'pairing start with a stale token', request: () => post('/api/pairing/channel/start', { installation_id: 'desk-000000001', poll_secret: secret }, bearer('a.b.c')), status: 401 },
  { name: 'pairing start with a short secret', request: () => post('/api/pairing/channel/start', { installation_id: 'desk-000000001', poll_secret: 'abc' }), status: 400 },
  { name: 'pairing status without a channel', request: () => ['/api/pairing/channel/status', { headers: { 'X-Pair-Secret': secret } }], status: 400 },
  { name: 'pairing status of an unknown channel', request: () => ['/api/pairing/channel/status?channel_id=00000000-0000-4000-8000-000000000000', { headers: { 'X-Pair-Secret': secret } }], status: 404 },
  { name: 'pairing approve without a token', request: () => post('/api/pairing/channel/approve', { channel_id: 'x' }), status: 401 },
  { name: 'pairing approve of an unknown channel', request: () => post('/api/pairing/channel/approve', { channel_id: 'x' }, bearer(bob.accessToken)), status: 404 },
  { name: 'unknown API route', request: () => ['/api/nothing'], status: 404 },
  // pages and the rest
  { name: 'help page', request: () => ['/help'], status: 200, body: (_b, t) => expect(t).toMatch(/<h1>Lumvo help<\/h1>/) },
  { name: 'contact page', request: () => ['/contact'], status: 200, body: (_b, t) => expect(t).toMatch(/<h1>Contact<\/h1>/) },
  { name: 'sign-in page', request: () => ['/auth/login?desktop=1&next=%2Fauth%2Fdesktop%2Flink'], status: 200, body: (_b, t) => expect(t).toContain('action="/auth/login?desktop=1&amp;next=%2Fauth%2Fdesktop%2Flink"') },
  { name: 'sign-up page', request: () => ['/auth/signup?desktop=1&next=%2Fauth%2Fdesktop%2Flink'], status: 200, body: (_b, t) => expect(t).toContain('Create account') },
  { name: 'link page without a web session', request: () => ['/auth/desktop/link'], status: 303 },
  { name: 'admin without its token', request: () => ['/admin/requests'], status: 401 },
  { name: 'unknown route', request: () => ['/../../etc/passwd'], status: 404 },
];

describe('routes', () => {
  it.each(cases)('$name', async ({ request, status, body }) => {
    const [path, init] = request();
    const res = await fetch(backend.origin + path, { redirect: 'manual', ...init });
    const text = await res.text();
    expect(res.status, text).toBe(status);
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
    if (body) body(res.headers.get('content-type')?.includes('json') ? JSON.parse(text) : undefined, text);
  });

  it('answers a preflight for any route with the asked headers', async () => {
    for (const path of ['/api/devices', '/rest/v1/devices', '/auth/v1/token', '/storage/v1/s3/transfers/a/b.enc']) {
      const res = await fetch(backend.origin + path, {
        method: 'OPTIONS',
        headers: { Origin: 'lumvo://localhost', 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'authorization,apikey,x-pair-secret' },
      });
      expect(res.status).toBe(204);
      expect(res.headers.get('access-control-allow-origin')).toBe('*');
      expect(res.headers.get('access-control-allow-methods')).toContain('PATCH');
      expect(res.headers.get('access-control-allow-headers')).toBe('authorization,apikey,x-pair-secret');
    }
  });
});
