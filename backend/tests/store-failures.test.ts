import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { join } from 'node:path';

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { anonKey, bearer, desktopRegistration, registerDevice, signUp, startBackend, type Account, type Backend } from './support/backend';

// A write the store refuses must come back as a 500 in the route's own error form, hand out
// no token, code or cookie, and leave nothing half stored: once the store works again, the
// same request succeeds. A read that fails must be a 500 too, never an answer about the
// account (an empty list, "no such session", "wrong password"). The faults are made through
// this test's own SQLite connection to the server's database: a trigger that refuses writes
// to a table, or the table renamed away for a moment.
let backend: Backend;
let alice: Account;
const secret = 'abcdef0123456789'.repeat(4);

beforeAll(async () => {
  backend = await startBackend();
  alice = await signUp(backend);
});

afterAll(async () => {
  expect(await backend.stop()).toBe(0);
});

function sql(statement: string): string {
  return execFileSync('sqlite3', ['-cmd', '.timeout 5000', join(backend.dataDir, 'lumvo-backend.sqlite3'), statement], {
    encoding: 'utf8',
  }).trim();
}
interface Fault {
  make(): void;
  mend(): void;
}
const refuseWrites = (table: string, event: 'INSERT' | 'UPDATE'): Fault => ({
  make: () => sql(`CREATE TRIGGER refuse_writes BEFORE ${event} ON ${table} BEGIN SELECT RAISE(ABORT, 'store refused'); END;`),
  mend: () => sql('DROP TRIGGER IF EXISTS refuse_writes;'),
});
const hideTable = (table: string): Fault => ({
  make: () => sql(`ALTER TABLE ${table} RENAME TO ${table}_hidden;`),
  mend: () => sql(`ALTER TABLE ${table}_hidden RENAME TO ${table};`),
});
let madeFault: Fault | undefined;
function mendFault() {
  madeFault?.mend();
  madeFault = undefined;
}
const quoted = (text: string) => `'${text.replaceAll("'", "''")}'`;
const sha256Hex = (text: string) => createHash('sha256').update(text).digest('hex');

afterEach(mendFault);

const json = { 'Content-Type': 'application/json' };
const auth = { apikey: anonKey, ...json };
const post = (path: string, body: unknown, headers: Record<string, string> = json) =>
  fetch(backend.origin + path, { method: 'POST', headers, body: JSON.stringify(body), redirect: 'manual' });
const form = (path: string, fields: Record<string, string>, headers: Record<string, string> = {}) =>
  fetch(backend.origin + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
    body: new URLSearchParams(fields).toString(),
    redirect: 'manual',
  });
const freshEmail = () => `store-${Date.now()}-${Math.random().toString(36).slice(2)}@example.test`;
const password = 'long enough password';

async function pageCookie(account: Account): Promise<string> {
  const res = await form('/auth/login', { email: account.email, password: account.password });
  expect(res.status).toBe(303);
  return res.headers.get('set-cookie')!.split(';')[0]!;
}

async function oneTimeCode(account: Account): Promise<string> {
  const page = await (await fetch(`${backend.origin}/auth/desktop/link`, { headers: { Cookie: await pageCookie(account) } })).text();
  return /callback\?code=([A-Za-z0-9_-]+)/.exec(page)![1]!;
}

const startChannel = async () =>
  ((await (await post('/api/pairing/channel/start', { installation_id: 'inst-store-0001', poll_secret: secret })).json()) as { channel_id: string })
    .channel_id;
const channelStatus = (channel: string) =>
  fetch(`${backend.origin}/api/pairing/channel/status?channel_id=${channel}`, { headers: { 'X-Pair-Secret': secret } });
const approve = (channel: string, account: Account) =>
  post('/api/pairing/channel/approve', { channel_id: channel }, { ...json, ...bearer(account.accessToken) });

type Family = 'auth' | 'rest' | 'web' | 'page';
const errorMembers: Record<Exclude<Family, 'page'>, string[]> = {
  auth: ['code', 'error_code', 'message'],
  rest: ['code', 'details', 'hint', 'message'],
  web: ['error', 'message'],
};

interface Case {
  family: Family;
  fault: Fault;
  // Makes what the request needs while the store still works.
  prepare: () => Promise<any>;
  request: (context: any) => Promise<Response>;
  // With the store working again: nothing of the failed request was kept, and a retry works.
  // By default the same request succeeds.
  afterwards?: (context: any) => Promise<void>;
}

const writeCases: Record<string, Case> = {
  'auth sign-up keeps no account without its session': {
    family: 'auth',
    fault: refuseWrites('sessions', 'INSERT'),
    prepare: async () => freshEmail(),
    request: (email) => post('/auth/v1/signup', { email, password }, auth),
    afterwards: async (email) => {
      expect(sql(`SELECT count(*) FROM users WHERE email = ${quoted(email)};`)).toBe('0');
      expect((await post('/auth/v1/signup', { email, password }, auth)).status).toBe(200);
    },
  },
  'auth password sign-in keeps no session without its refresh token': {
    family: 'auth',
    fault: refuseWrites('refresh_tokens', 'INSERT'),
    prepare: () => signUp(backend),
    request: (account: Account) => post('/auth/v1/token?grant_type=password', { email: account.email, password: account.password }, auth),
    afterwards: async (account: Account) => {
      expect(sql(`SELECT count(*) FROM sessions WHERE user_id = ${quoted(account.userId)};`)).toBe('1');
      expect((await post('/auth/v1/token?grant_type=password', { email: account.email, password: account.password }, auth)).status).toBe(200);
    },
  },
  'auth refresh leaves the presented token unspent': {
    family: 'auth',
    fault: refuseWrites('refresh_tokens', 'INSERT'),
    prepare: () => signUp(backend),
    request: (account: Account) => post('/auth/v1/token?grant_type=refresh_token', { refresh_token: account.refreshToken }, auth),
    afterwards: async (account: Account) => {
      expect(sql(`SELECT used_at IS NULL FROM refresh_tokens WHERE hex(token_hash) = upper('${sha256Hex(account.refreshToken)}');`)).toBe('1');
      expect((await post('/auth/v1/token?grant_type=refresh_token', { refresh_token: account.refreshToken }, auth)).status).toBe(200);
    },
  },
  'web code exchange gives the code back': {
    family: 'web',
    fault: refuseWrites('sessions', 'INSERT'),
    prepare: () => oneTimeCode(alice),
    request: (code) => post('/api/auth/desktop/exchange', { code }),
    afterwards: async (code) => {
      const retry = await post('/api/auth/desktop/exchange', { code });
      expect(retry.status).toBe(200);
      expect(((await retry.json()) as { user: { id: string } }).user.id).toBe(alice.userId);
    },
  },
  'web pairing approval leaves the channel pending': {
    family: 'web',
    fault: refuseWrites('one_time_codes', 'INSERT'),
    prepare: startChannel,
    request: (channel) => approve(channel, alice),
    afterwards: async (channel) => {
      expect(await (await channelStatus(channel)).json()).toEqual({ status: 'pending' });
      expect((await approve(channel, alice)).status).toBe(200);
      expect(((await (await channelStatus(channel)).json()) as { status: string }).status).toBe('ready');
    },
  },
  'web pairing status that ends a used channel': {
    family: 'web',
    fault: refuseWrites('pairing_channels', 'UPDATE'),
    prepare: async () => {
      const channel = await startChannel();
      expect((await approve(channel, alice)).status).toBe(200);
      const { code } = (await (await channelStatus(channel)).json()) as { code: string };
      expect((await post('/api/auth/desktop/exchange', { code })).status).toBe(200);
      return channel;
    },
    request: channelStatus,
    afterwards: async (channel) => {
      expect((await channelStatus(channel)).status).toBe(410);
      expect(sql(`SELECT state FROM pairing_channels WHERE id = ${quoted(channel)};`)).toBe('ended');
    },
  },
  'admin token expiry': {
    family: 'web',
    fault: refuseWrites('sessions', 'UPDATE'),
    prepare: () => signUp(backend),
    request: (account: Account) => backend.admin('/admin/users/expire-tokens', { method: 'POST', body: JSON.stringify({ user_id: account.userId }) }),
    afterwards: async (account: Account) => {
      expect((await fetch(`${backend.origin}/auth/v1/user`, { headers: { apikey: anonKey, ...bearer(account.accessToken) } })).status).toBe(200);
    },
  },
  'REST device rename': {
    family: 'rest',
    fault: refuseWrites('devices', 'UPDATE'),
    prepare: () => registerDevice(backend, alice, desktopRegistration('inst-store-rest')),
    request: (device) =>
      fetch(`${backend.origin}/rest/v1/devices?id=eq.${device}`, {
        method: 'PATCH',
        headers: { apikey: anonKey, ...bearer(alice.accessToken), ...json },
        body: JSON.stringify({ name: 'renamed' }),
      }),
    afterwards: async (device) => {
      expect(sql(`SELECT name FROM devices WHERE id = ${quoted(device)};`)).toBe('test-host');
    },
  },
  'page sign-up keeps no account without its cookie session': {
    family: 'page',
    fault: refuseWrites('web_sessions', 'INSERT'),
    prepare: async () => freshEmail(),
    request: (email) => form('/auth/signup', { email, password }),
    afterwards: async (email) => {
      expect(sql(`SELECT count(*) FROM users WHERE email = ${quoted(email)};`)).toBe('0');
      expect((await form('/auth/signup', { email, password })).status).toBe(303);
    },
  },
  'page sign-in': {
    family: 'page',
    fault: refuseWrites('web_sessions', 'INSERT'),
    prepare: async () => alice,
    request: (account: Account) => form('/auth/login', { email: account.email, password: account.password }),
    afterwards: async (account: Account) => {
      expect(await pageCookie(account)).toMatch(/^lumvo_session=/);
    },
  },
  'page desktop link': {
    family: 'page',
    fault: refuseWrites('one_time_codes', 'INSERT'),
    prepare: () => pageCookie(alice),
    request: (cookie) => fetch(`${backend.origin}/auth/desktop/link`, { headers: { Cookie: cookie } }),
    afterwards: async (cookie) => {
      const page = await fetch(`${backend.origin}/auth/desktop/link`, { headers: { Cookie: cookie } });
      expect(page.status).toBe(200);
      expect(await page.text()).toContain('lumvo://auth/callback?code=');
    },
  },
};

const devices = (account: Account) => fetch(`${backend.origin}/api/devices`, { headers: bearer(account.accessToken) });
const readCases: Record<string, Case> = {
  'web device list': { family: 'web', fault: hideTable('devices'), prepare: async () => alice, request: devices },
  'web transfer history': {
    family: 'web',
    fault: hideTable('transfers'),
    prepare: async () => alice,
    request: (account: Account) => fetch(`${backend.origin}/api/transfers`, { headers: bearer(account.accessToken) }),
  },
  'web new transfer (device check)': {
    family: 'web',
    fault: hideTable('devices'),
    prepare: () => registerDevice(backend, alice, desktopRegistration('inst-store-send')),
    request: (device) =>
      post('/api/transfers', { sender_device_id: device, receiver_device_id: device, transfer_type: 'text', encrypted_payload: 'sealed' }, { ...json, ...bearer(alice.accessToken) }),
  },
  'web token check': { family: 'web', fault: hideTable('sessions'), prepare: async () => alice, request: devices },
  'web profile': {
    family: 'web',
    fault: hideTable('users'),
    prepare: async () => alice,
    request: (account: Account) => fetch(`${backend.origin}/api/user/profile`, { headers: bearer(account.accessToken) }),
  },
  'web pairing status': { family: 'web', fault: hideTable('pairing_channels'), prepare: startChannel, request: channelStatus },
  'auth user (token check)': {
    family: 'auth',
    fault: hideTable('sessions'),
    prepare: async () => alice,
    request: (account: Account) => fetch(`${backend.origin}/auth/v1/user`, { headers: { apikey: anonKey, ...bearer(account.accessToken) } }),
  },
  'auth password sign-in': {
    family: 'auth',
    fault: hideTable('users'),
    prepare: async () => alice,
    request: (account: Account) => post('/auth/v1/token?grant_type=password', { email: account.email, password: account.password }, auth),
  },
  'REST token check': {
    family: 'rest',
    fault: hideTable('sessions'),
    prepare: async () => alice,
    request: (account: Account) => fetch(`${backend.origin}/rest/v1/devices`, { headers: { apikey: anonKey, ...bearer(account.accessToken) } }),
  },
  'page sign-in': {
    family: 'page',
    fault: hideTable('users'),
    prepare: async () => alice,
    request: (account: Account) => form('/auth/login', { email: account.email, password: account.password }),
  },
  'page desktop link (cookie check)': {
    family: 'page',
    fault: hideTable('web_sessions'),
    prepare: () => pageCookie(alice),
    request: (cookie) => fetch(`${backend.origin}/auth/desktop/link`, { headers: { Cookie: cookie } }),
  },
};

describe.each([
  ['a write the store refuses', writeCases],
  ['a read the store fails', readCases],
])('%s', (_kind, table) => {
  it.each(Object.entries(table))('%s: answers 500 and leaves the store as it was', async (_name, c) => {
    const context = await c.prepare();
    madeFault = c.fault;
    c.fault.make();
    const res = await c.request(context);
    const text = await res.text();
    mendFault();

    expect(res.status, text).toBe(500);
    if (c.family === 'page') {
      expect(res.headers.get('content-type')).toMatch(/^text\/html/);
      expect(res.headers.get('set-cookie')).toBeNull();
      expect(text).not.toContain('lumvo://');
      expect(text).toMatch(/try again/i);
    } else {
      const body = JSON.parse(text) as Record<string, unknown>;
      expect(Object.keys(body).sort()).toEqual(errorMembers[c.family]);
      expect(typeof body.message).toBe('string');
      if (c.family === 'auth') expect(res.headers.get('x-supabase-api-version')).toBe('2024-01-01');
    }
    if (c.afterwards) await c.afterwards(context);
    else expect((await c.request(context)).status).toBeLessThan(400);
  });
});
