// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const stored = vi.hoisted(() => new Map<string, unknown>());

vi.mock('./build-settings.ts', () => ({
  getBackendConfig: () => ({ url: 'https://backend.test', anonKey: 'anon' }),
  getWebOrigin: () => 'https://web.test',
}));
vi.mock('../native/store.ts', async (importOriginal) =>
  (await import('../test-support/memory-store.ts')).memoryStoreModule(await importOriginal(), stored),
);

import { freshAccessToken } from '../test-support/tokens.ts';

const { callWebApi } = await import('./web-api.ts');

const user = { id: 'u1', email: 'a@example.test' };
const revoked = { access_token: freshAccessToken('revoked'), refresh_token: 'refresh-1', user };
const devices = { method: 'GET', path: '/api/devices', errorPrefix: 'devices' } as const;

// The web API takes the tokens `accepts` allows; the auth service hands out a new pair on every refresh
// (as it does inside its reuse grace), so two refreshes of one token fork the session.
function serve(accepts: (token: string) => boolean) {
  const refreshes: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
      if (url.startsWith('https://backend.test/auth/v1/token')) {
        const { refresh_token } = JSON.parse(String(init?.body)) as { refresh_token: string };
        refreshes.push(refresh_token);
        const body = { access_token: freshAccessToken(`renewed-${refreshes.length}`), refresh_token: `refresh-${refreshes.length + 1}`, token_type: 'bearer', expires_in: 3600, user };
        return new Response(JSON.stringify(body), { status: 200, headers: { 'Content-Type': 'application/json' } });
      }
      const token = new Headers(init?.headers).get('Authorization')?.replace(/^Bearer /, '') ?? '';
      return accepts(token) ? Response.json({ devices: [] }) : Response.json({ message: 'expired' }, { status: 401 });
    }),
  );
  return refreshes;
}

beforeEach(() => {
  stored.clear();
  stored.set('desktop_session', revoked);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('a call the web API refuses with 401', () => {
  test('calls refused together share one refresh and store one session', async () => {
    const refreshes = serve((token) => token !== revoked.access_token);
    const answers = await Promise.all([callWebApi(revoked, devices), callWebApi(revoked, devices), callWebApi(revoked, devices)]);
    expect(answers).toEqual([{ devices: [] }, { devices: [] }, { devices: [] }]);
    expect(refreshes).toEqual(['refresh-1']);
    expect(stored.get('desktop_session')).toMatchObject({ refresh_token: 'refresh-2' });
  });

  test('a session another window renewed meanwhile is used without a refresh', async () => {
    const renewedElsewhere = { access_token: freshAccessToken('elsewhere'), refresh_token: 'refresh-9', user };
    stored.set('desktop_session', renewedElsewhere);
    const refreshes = serve((token) => token === renewedElsewhere.access_token);
    expect(await callWebApi(revoked, devices)).toEqual({ devices: [] });
    expect(refreshes).toEqual([]);
  });

  test('a second 401 is the final answer', async () => {
    const refreshes = serve(() => false);
    await expect(callWebApi(revoked, devices)).rejects.toThrow(/devices_401/);
    expect(refreshes).toEqual(['refresh-1']);
  });
});
