// The authenticated web-API call and the code exchange against a real lumvo-backend, with
// its fault switches standing in for a server that answers 401, 502 or no JSON.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  addFault,
  clearFaults,
  clearRequestLog,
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

import { exchangeDesktopAuthCode } from '../src/services/sign-in-pages.ts';
import { callWebApi, webApiErrorText } from '../src/services/web-api.ts';

let backend: Backend;
let account: Account;

beforeAll(async () => {
  backend = await startTestBackend();
  account = await signUp(backend);
});

afterAll(async () => {
  await backend?.stop();
});

beforeEach(async () => {
  resetProcessStore();
  await clearFaults(backend);
  await clearRequestLog(backend);
});

const devices = { method: 'GET', path: '/api/devices', errorPrefix: 'devices' } as const;
const sessionOf = (a: Account) => ({ access_token: a.accessToken, refresh_token: a.refreshToken, user: { id: a.userId, email: a.email } });
const deviceCalls = async () => (await requestLog(backend)).filter((entry) => entry.path === '/api/devices');

describe('callWebApi', () => {
  it('answers a 401 with one refresh, stored, and one repeat with the new token', async () => {
    const own = await signUp(backend);
    await addFault(backend, { method: 'GET', path: '/api/devices', status: 401, body: '{"error":"unauthorized"}', content_type: 'application/json' });
    const body = await callWebApi(sessionOf(own), devices);
    expect(body.devices).toEqual([]);
    expect(await deviceCalls()).toHaveLength(2);
    expect(refreshRequests(await requestLog(backend))).toHaveLength(1);
    const stored = processStore().values.get('desktop_session') as { refresh_token: string };
    expect(stored.refresh_token).not.toBe(own.refreshToken);
  });

  it.each([
    ['a second 401 with an error', 2, 401, '{"error":"unauthorized"}', 'application/json', 'unauthorized'],
    ['a second 401 without one', 2, 401, '{}', 'application/json', 'devices_401'],
    ['a 502 with an HTML body', 1, 502, '<html><body>Bad gateway</body></html>', 'text/html', 'devices_502'],
    ['an error member that is null', 1, 500, '{"error":null}', 'application/json', 'devices_500'],
  ])('fails on %s with the reading rule', async (_, count, status, body, contentType, text) => {
    const own = await signUp(backend);
    await addFault(backend, { method: 'GET', path: '/api/devices', status, body, content_type: contentType, count });
    await expect(callWebApi(sessionOf(own), devices)).rejects.toThrow(new Error(text));
    expect(await deviceCalls()).toHaveLength(count);
  });

  it('reads a 2xx body that is not JSON as an empty record', async () => {
    await addFault(backend, { method: 'GET', path: '/api/devices', status: 200, body: 'ok', content_type: 'text/plain' });
    expect(await callWebApi(sessionOf(account), devices)).toEqual({});
  });

  it('sends a single "/" before the path when the origin ends with one', async () => {
    vi.stubEnv('LUMVO_WEB_ORIGIN', `${backend.origin}/`);
    try {
      await callWebApi(sessionOf(account), devices);
    } finally {
      vi.stubEnv('LUMVO_WEB_ORIGIN', backend.origin);
    }
    expect((await deviceCalls()).map((entry) => entry.path)).toEqual(['/api/devices']);
  });

  it('fails without sending when the web origin is not set', async () => {
    vi.stubEnv('LUMVO_WEB_ORIGIN', '');
    try {
      await expect(callWebApi(sessionOf(account), devices)).rejects.toThrow('LUMVO_WEB_ORIGIN is not set');
    } finally {
      vi.stubEnv('LUMVO_WEB_ORIGIN', backend.origin);
    }
    expect(await deviceCalls()).toHaveLength(0);
  });
});

describe('webApiErrorText', () => {
  it.each([
    ['POST', { message: 'bad name', error: 'invalid_body' }, 'bad name'],
    ['POST', { message: 7 }, 'register_desktop_400'],
    ['POST', { message: 7, error: 'invalid_body' }, 'invalid_body'],
    ['GET', { message: 'ignored for reads' }, 'register_desktop_400'],
    ['GET', { error: { code: 1 } }, '{"code":1}'],
  ] as const)('%s %j', (method, body, text) => {
    expect(webApiErrorText(method, 400, body, 'register_desktop')).toBe(text);
  });
});

describe('exchangeDesktopAuthCode', () => {
  async function oneTimeCode(email: string): Promise<string> {
    const signup = await fetch(`${backend.origin}/auth/signup?desktop=1&next=%2Fauth%2Fdesktop%2Flink`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ email, password: 'long enough' }).toString(),
      redirect: 'manual',
    });
    const cookie = signup.headers.get('set-cookie')!.split(';')[0]!;
    const link = await (await fetch(`${backend.origin}/auth/desktop/link`, { headers: { Cookie: cookie } })).text();
    return /code=([A-Za-z0-9_-]+)/.exec(link)![1]!;
  }

  it('trades a code for the session once, and a second time fails with the server text', async () => {
    const email = `exchange-${Date.now()}@example.test`;
    const code = await oneTimeCode(email);
    const session = await exchangeDesktopAuthCode(code);
    expect(session.user.email).toBe(email);
    expect(typeof session.access_token).toBe('string');
    expect(processStore().values.has('desktop_session')).toBe(false);
    await expect(exchangeDesktopAuthCode(code)).rejects.toThrow();
  });

  it.each([
    ['a 500 that is not JSON', 500, 'oops', 'text/plain', 'exchange_failed_500'],
    ['a 2xx without user', 200, '{"access_token":"a","refresh_token":"r"}', 'application/json', 'invalid_exchange_payload'],
    ['a 400 with message and error', 400, '{"message":"Code expired","error":"invalid_code"}', 'application/json', 'Code expired'],
  ])('fails on %s', async (_, status, body, contentType, text) => {
    await addFault(backend, { method: 'POST', path: '/api/auth/desktop/exchange', status, body, content_type: contentType });
    await expect(exchangeDesktopAuthCode('anything')).rejects.toThrow(new Error(text));
  });

  it('keeps a missing e-mail as null', async () => {
    await addFault(backend, {
      method: 'POST',
      path: '/api/auth/desktop/exchange',
      status: 200,
      body: '{"access_token":"a","refresh_token":"r","user":{"id":"u"}}',
      content_type: 'application/json',
    });
    expect(await exchangeDesktopAuthCode('x')).toEqual({ access_token: 'a', refresh_token: 'r', user: { id: 'u', email: null } });
  });
});
