// Session freshness and the shared client against a real lumvo-backend: one refresh per
// window, refusals apart from outages, and rotation across windows.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  addFault,
  clearFaults,
  clearRequestLog,
  expiringAccessToken,
  processStore,
  refreshRequests,
  requestLog,
  resetProcessStore,
  signUp,
  startTestBackend,
  type Account,
  type Backend,
} from './support.ts';

vi.mock('../src/native/store.ts', async (importActual) => {
  const actual = await importActual<typeof import('../src/native/store.ts')>();
  const { processStore: shared } = await import('./support.ts');
  return { ...actual, getAuthStore: async () => shared() };
});

// A window: its own module instances (refresh slot, shared client), the process's store.
async function openWindow() {
  vi.resetModules();
  return {
    session: await import('../src/services/session.ts'),
    client: await import('../src/services/backend-client.ts'),
  };
}

let backend: Backend;

beforeAll(async () => {
  backend = await startTestBackend(['--refresh-reuse-grace', '1']);
});

afterAll(async () => {
  await backend?.stop();
});

beforeEach(async () => {
  resetProcessStore();
  await clearFaults(backend);
  await clearRequestLog(backend);
});

function storedSessionOf(account: Account, accessToken = expiringAccessToken) {
  return { access_token: accessToken, refresh_token: account.refreshToken, user: { id: account.userId, email: account.email } };
}

async function refreshWorks(refreshToken: string): Promise<boolean> {
  const res = await fetch(`${backend.origin}/auth/v1/token?grant_type=refresh_token`, {
    method: 'POST',
    headers: { apikey: (await import('./support.ts')).anonKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ refresh_token: refreshToken }),
  });
  return res.status === 200;
}

describe('ensureFreshSession', () => {
  it('returns a fresh session unchanged without a request', async () => {
    const account = await signUp(backend);
    const { session } = await openWindow();
    const fresh = storedSessionOf(account, account.accessToken);
    expect(await session.ensureFreshSession(fresh)).toBe(fresh);
    expect(refreshRequests(await requestLog(backend))).toHaveLength(0);
  });

  it('sends one refresh for three concurrent callers, stores it, and is fresh afterwards', async () => {
    const account = await signUp(backend);
    const start = storedSessionOf(account);
    processStore().values.set('desktop_session', start);
    const { session } = await openWindow();
    const results = await Promise.all([1, 2, 3].map(() => session.ensureFreshSession(start)));
    expect(refreshRequests(await requestLog(backend))).toHaveLength(1);
    expect(results[1]).toBe(results[0]);
    expect(results[2]).toBe(results[0]);
    expect(results[0]!.refresh_token).not.toBe(account.refreshToken);
    expect(results[0]!.user).toEqual({ id: account.userId, email: account.email });
    expect(await session.loadStoredSession()).toEqual(results[0]);
    expect(await session.ensureFreshSession(results[0]!)).toBe(results[0]);
    expect(refreshRequests(await requestLog(backend))).toHaveLength(1);
  });

  it('rejects every waiting caller on a refused token, keeps the stored session, and tries anew next time', async () => {
    const account = await signUp(backend);
    const bad = { ...storedSessionOf(account), refresh_token: 'not-a-refresh-token' };
    processStore().values.set('desktop_session', bad);
    const { session } = await openWindow();
    const outcomes = await Promise.allSettled([session.ensureFreshSession(bad), session.ensureFreshSession(bad)]);
    const reasons = outcomes.map((outcome) => (outcome.status === 'rejected' ? outcome.reason : null));
    expect(reasons[0]).toBeInstanceOf(session.SessionRefreshError);
    expect(reasons[1]).toBe(reasons[0]);
    expect(session.isSessionRefused(reasons[0])).toBe(true);
    expect(processStore().values.get('desktop_session')).toEqual(bad);
    await expect(session.ensureFreshSession(bad)).rejects.toThrow();
    expect(refreshRequests(await requestLog(backend))).toHaveLength(2);
  });

  it('keeps the session through an outage of the auth service: not a refusal', { timeout: 60_000 }, async () => {
    const account = await signUp(backend);
    const start = storedSessionOf(account);
    processStore().values.set('desktop_session', start);
    await addFault(backend, { method: 'POST', path: '/auth/v1/token', status: 503, body: '<html>down</html>', content_type: 'text/html', count: -1 });
    const { session } = await openWindow();
    const failure = await session.ensureFreshSession(start).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(session.SessionRefreshError);
    expect(session.isSessionRefused(failure)).toBe(false);
    expect(processStore().values.get('desktop_session')).toEqual(start);
    await clearFaults(backend);
    const renewed = await session.ensureFreshSession(start);
    expect(renewed.refresh_token).not.toBe(account.refreshToken);
  });

  it('fails with the setting name when a backend setting is empty, before sending anything', async () => {
    const account = await signUp(backend);
    vi.stubEnv('SUPABASE_URL', ' ');
    try {
      const { session } = await openWindow();
      await expect(session.ensureFreshSession(storedSessionOf(account))).rejects.toThrow('SUPABASE_URL is not set');
    } finally {
      vi.stubEnv('SUPABASE_URL', backend.origin);
    }
    expect(refreshRequests(await requestLog(backend))).toHaveLength(0);
  });
});

describe('renewRefusedSession', () => {
  async function devicesStatus(accessToken: string): Promise<number> {
    return (await fetch(`${backend.origin}/api/devices`, { headers: { Authorization: `Bearer ${accessToken}` } })).status;
  }

  it('after the server revoked issued access tokens, renews the session once, stores it, and the new token is accepted', async () => {
    const account = await signUp(backend);
    const start = storedSessionOf(account, account.accessToken);
    processStore().values.set('desktop_session', start);
    const expired = await backend.admin('/admin/users/expire-tokens', { method: 'POST', body: JSON.stringify({ email: account.email }) });
    expect(expired.status).toBe(200);
    expect(await devicesStatus(start.access_token)).toBe(401);
    const { session } = await openWindow();
    // Its `exp` is an hour away: freshness alone would keep the refused token.
    expect(await session.ensureFreshSession(start)).toEqual(start);
    const [renewed, shared] = await Promise.all([session.renewRefusedSession(start), session.renewRefusedSession(start)]);
    expect(shared).toEqual(renewed);
    expect(renewed.access_token).not.toBe(start.access_token);
    expect(await devicesStatus(renewed.access_token)).toBe(200);
    expect(processStore().values.get('desktop_session')).toEqual(renewed);
    expect(refreshRequests(await requestLog(backend))).toHaveLength(1);
  });
});

describe('saveStoredSession', () => {
  it("drops the old account's device row id when another user signs in, and only then", async () => {
    const store = processStore();
    const { session } = await openWindow();
    const alice = { access_token: 'a', refresh_token: 'r', user: { id: 'alice', email: null } };
    store.values.set('desktop_session', alice);
    store.values.set('desktop_device_row_id', 'alice-row');
    await session.saveStoredSession({ ...alice, refresh_token: 'r2' });
    expect(store.values.get('desktop_device_row_id')).toBe('alice-row');
    await session.saveStoredSession({ access_token: 'b', refresh_token: 'rb', user: { id: 'bob', email: null } });
    expect(store.values.has('desktop_device_row_id')).toBe(false);
    expect(store.values.get('desktop_session')).toMatchObject({ user: { id: 'bob' } });
    expect(store.saves).toBe(2);
  });
});

describe('refresh tokens rotate across windows', () => {
  // The backend accepts a spent refresh token again only for one second here; after that
  // it ends the whole session. Without reading the store again, the second window would
  // present the token the first one spent and sign every window out.
  it('a window holding a spent token takes the session another window stored', async () => {
    const account = await signUp(backend);
    const start = storedSessionOf(account);
    processStore().values.set('desktop_session', start);
    const first = await openWindow();
    const second = await openWindow();
    const renewed = await first.session.ensureFreshSession(start);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const taken = await second.session.ensureFreshSession(start);
    expect(taken).toEqual(renewed);
    expect(refreshRequests(await requestLog(backend))).toHaveLength(1);
    expect(await refreshWorks(renewed.refresh_token)).toBe(true);
  });

  it("reports a failed save of the shared client's renewed session on the console", async () => {
    const account = await signUp(backend);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    processStore().failSaves = true;
    const popover = await openWindow();
    await popover.client.initBackendClient(storedSessionOf(account));
    await vi.waitFor(() =>
      expect(errors).toHaveBeenCalledWith('[Session] storing the renewed session failed:', 'store save failed'),
    );
    popover.client.disposeBackendClient();
    errors.mockRestore();
  });

  it("the shared client's own refresh carries the newest stored token", async () => {
    const account = await signUp(backend);
    const start = storedSessionOf(account);
    processStore().values.set('desktop_session', start);
    const send = await openWindow();
    const popover = await openWindow();
    const renewed = await send.session.ensureFreshSession(start);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    // The popover still holds the first session; its client refreshes the expiring token
    // as it takes the session.
    await popover.client.initBackendClient(start);
    const presented = refreshRequests(await requestLog(backend)).map((entry) => JSON.parse(entry.body).refresh_token);
    expect(presented).toEqual([account.refreshToken, renewed.refresh_token]);
    await vi.waitFor(() => {
      const stored = processStore().values.get('desktop_session') as { refresh_token: string };
      expect(stored.refresh_token).not.toBe(renewed.refresh_token);
    });
    popover.client.disposeBackendClient();
  });
});
