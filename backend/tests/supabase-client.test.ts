import { createClient, type SupabaseClient } from '@supabase/supabase-js';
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

// The hosted backend's own client library against the auth service and the REST tables,
// making the calls the front end makes.
let backend: Backend;
let alice: Account;
let bob: Account;
let desktopId: string;
let phoneId: string;
let transferId: string;

function client(): SupabaseClient {
  return createClient(backend.origin, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  });
}

async function signedIn(account: Account): Promise<SupabaseClient> {
  const c = client();
  const { error } = await c.auth.setSession({ access_token: account.accessToken, refresh_token: account.refreshToken });
  expect(error).toBeNull();
  return c;
}

function payload(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split('.')[1]!, 'base64url').toString());
}

beforeAll(async () => {
  backend = await startBackend(['--token-lifetime', '600']);
  alice = await signUp(backend);
  bob = await signUp(backend);
  desktopId = await registerDevice(backend, alice, desktopRegistration('alice-desktop-1234'));
  phoneId = await registerDevice(backend, alice, { installation_id: 'alice-phone-1234', name: 'Alice phone', platform: 'ios', type: 'mobile', public_key: null }, '/api/devices/register');
  const res = await fetch(`${backend.origin}/api/transfers`, {
    method: 'POST',
    headers: { ...bearer(alice.accessToken), 'Content-Type': 'application/json' },
    body: JSON.stringify({ receiver_device_id: desktopId, sender_device_id: phoneId, transfer_type: 'text', encrypted_payload: '{"v":1,"alg":"nacl-box"}', file_size: 3, send_batch_id: 'b1' }),
  });
  expect(res.status).toBe(201);
  transferId = ((await res.json()) as { transfer: { id: string } }).transfer.id;
});

afterAll(async () => {
  await backend.stop();
});

describe('auth service through supabase-js', () => {
  it('issues three-part HS256 tokens with a numeric exp of the configured lifetime', () => {
    const claims = payload(alice.accessToken);
    expect(typeof claims.exp).toBe('number');
    expect((claims.exp as number) - (claims.iat as number)).toBe(600);
    expect(claims.sub).toBe(alice.userId);
  });

  it('sets a session, reads the user and refreshes', async () => {
    const c = await signedIn(alice);
    const { data: user, error } = await c.auth.getUser();
    expect(error).toBeNull();
    expect(user.user?.id).toBe(alice.userId);
    const { data, error: refreshError } = await c.auth.refreshSession();
    expect(refreshError).toBeNull();
    expect(data.session?.refresh_token).not.toBe(alice.refreshToken);
    expect(data.session?.user.email).toBe(alice.email);
    const again = await c.auth.getUser(data.session!.access_token);
    expect(again.data.user?.id).toBe(alice.userId);
  });

  it('lets windows refresh with the same token at the same time', async () => {
    const account = await signUp(backend);
    const results = await Promise.all(
      [1, 2, 3].map(() => client().auth.refreshSession({ refresh_token: account.refreshToken })),
    );
    for (const { data, error } of results) {
      expect(error).toBeNull();
      expect(data.session?.user.id).toBe(account.userId);
    }
    expect(new Set(results.map((r) => r.data.session!.refresh_token)).size).toBe(3);
  });

  it('gives the backend\'s message when a refresh token is unknown', async () => {
    const { data, error } = await client().auth.refreshSession({ refresh_token: 'not-a-token' });
    expect(data.session).toBeNull();
    expect(error?.message).toBe('Invalid Refresh Token: Refresh Token Not Found');
  });

  it('refuses expired access tokens after the admin expires them, and refresh still works', async () => {
    const account = await signUp(backend);
    const expire = await backend.admin('/admin/users/expire-tokens', { method: 'POST', body: JSON.stringify({ email: account.email }) });
    expect(expire.status).toBe(200);
    const c = client();
    const stale = await c.auth.getUser(account.accessToken);
    expect(stale.error?.status).toBe(401);
    const web = await fetch(`${backend.origin}/api/devices`, { headers: bearer(account.accessToken) });
    expect(web.status).toBe(401);
    const { data, error } = await c.auth.refreshSession({ refresh_token: account.refreshToken });
    expect(error).toBeNull();
    expect((await c.auth.getUser(data.session!.access_token)).data.user?.id).toBe(account.userId);
  });

  it('ends every session when the admin revokes them', async () => {
    const account = await signUp(backend);
    await backend.admin('/admin/users/expire-tokens', { method: 'POST', body: JSON.stringify({ user_id: account.userId, revoke_refresh: true }) });
    const { data, error } = await client().auth.refreshSession({ refresh_token: account.refreshToken });
    expect(data.session).toBeNull();
    expect(error?.message).toMatch(/Invalid Refresh Token/);
    expect((await client().auth.getUser(account.accessToken)).error).not.toBeNull();
  });
});

describe('REST tables through supabase-js', () => {
  it('takes the heartbeat PATCH and shows its time in the device list', async () => {
    const c = await signedIn(alice);
    const at = '2025-01-31T09:05:07.123Z';
    const { error, status } = await c.from('devices').update({ last_seen: at }).eq('id', desktopId).eq('user_id', alice.userId);
    expect(error).toBeNull();
    expect(status).toBe(204);
    const list = await fetch(`${backend.origin}/api/devices`, { headers: bearer(alice.accessToken) });
    const devices = ((await list.json()) as { devices: { id: string; last_seen: string | null }[] }).devices;
    expect(devices.find((d) => d.id === desktopId)?.last_seen).toBe(at);
  });

  it('stores a heartbeat written with an offset in UTC with milliseconds', async () => {
    const c = await signedIn(alice);
    const { error } = await c.from('devices').update({ last_seen: '2025-01-31 11:05:07+02:00' }).eq('id', desktopId).eq('user_id', alice.userId);
    expect(error).toBeNull();
    const mine = await c.from('devices').select('last_seen').eq('id', desktopId).maybeSingle();
    expect(mine.data?.last_seen).toBe('2025-01-31T09:05:07.000Z');
  });

  it('treats a heartbeat that matches no row as no error, and changes nothing of another account', async () => {
    const c = await signedIn(bob);
    const { error } = await c.from('devices').update({ last_seen: '2030-01-01T00:00:00.000Z' }).eq('id', desktopId).eq('user_id', alice.userId);
    expect(error).toBeNull();
    const mine = await (await signedIn(alice)).from('devices').select('last_seen').eq('id', desktopId).maybeSingle();
    expect(mine.data?.last_seen).not.toBe('2030-01-01T00:00:00.000Z');
  });

  it('reads a transfer with the receive pipeline\'s select, spaces included', async () => {
    const c = await signedIn(alice);
    const { data, error } = await c
      .from('transfers')
      .select('id, content, receiver_device_id, sender_device_id, encryption_key')
      .eq('id', transferId)
      .maybeSingle();
    expect(error).toBeNull();
    expect(data).toEqual({ id: transferId, content: '{"v":1,"alg":"nacl-box"}', receiver_device_id: desktopId, sender_device_id: phoneId, encryption_key: null });
    const single = await c.from('transfers').select('id').eq('id', transferId).single();
    expect(single.data).toEqual({ id: transferId });
  });

  it('reads the sender name, and nothing for a stranger or the publishable key alone', async () => {
    const name = await (await signedIn(alice)).from('devices').select('name').eq('id', phoneId).maybeSingle();
    expect(name.data).toEqual({ name: 'Alice phone' });
    const stranger = await (await signedIn(bob)).from('transfers').select('id, content').eq('id', transferId).maybeSingle();
    expect(stranger.error).toBeNull();
    expect(stranger.data).toBeNull();
    const anonymous = await client().from('devices').select('name').eq('id', phoneId).maybeSingle();
    expect(anonymous.data).toBeNull();
  });

  it('keeps SQL metacharacters in values as plain data', async () => {
    const c = await signedIn(alice);
    for (const hostile of ["x' OR '1'='1", '1; DROP TABLE devices; --', '%', '"', '\\']) {
      const { data, error } = await c.from('devices').select('id').eq('id', hostile);
      expect(error).toBeNull();
      expect(data).toEqual([]);
    }
    const { data } = await c.from('devices').select('id');
    expect(data?.length).toBe(2);
  });
});

describe('token lifetime', () => {
  it('expires access tokens after the configured lifetime', async () => {
    const short = await startBackend(['--token-lifetime', '1']);
    try {
      const account = await signUp(short);
      const claims = payload(account.accessToken);
      expect((claims.exp as number) - (claims.iat as number)).toBe(1);
      await new Promise((r) => setTimeout(r, 2100));
      const res = await fetch(`${short.origin}/auth/v1/user`, { headers: { apikey: anonKey, ...bearer(account.accessToken) } });
      expect(res.status).toBe(401);
      expect(((await res.json()) as { message: string }).message).toMatch(/expired/);
    } finally {
      await short.stop();
    }
  });

  it('refuses a spent refresh token after the grace period and ends its session', async () => {
    const strict = await startBackend(['--refresh-reuse-grace', '1']);
    try {
      const account = await signUp(strict);
      const c = createClient(strict.origin, anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
      const first = await c.auth.refreshSession({ refresh_token: account.refreshToken });
      expect(first.error).toBeNull();
      await new Promise((r) => setTimeout(r, 2100));
      const reuse = await c.auth.refreshSession({ refresh_token: account.refreshToken });
      expect(reuse.error?.message).toBe('Invalid Refresh Token: Already Used');
      const successor = await c.auth.refreshSession({ refresh_token: first.data.session!.refresh_token });
      expect(successor.error).not.toBeNull();
    } finally {
      await strict.stop();
    }
  });
});
