// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';

const stored = vi.hoisted(() => new Map<string, unknown>());

vi.mock('./build-settings.ts', () => ({
  getBackendConfig: () => ({ url: 'https://localhost:9', anonKey: 'anon' }),
  getWebOrigin: () => 'https://localhost:9',
}));
vi.mock('../native/store.ts', async (importOriginal) =>
  (await import('../test-support/memory-store.ts')).memoryStoreModule(await importOriginal(), stored),
);

import { freshAccessToken } from '../test-support/tokens.ts';
import { createBackendClient, createStandaloneClient, disposeBackendClient, disposeClient, getBackendClient, initBackendClient } from './backend-client.ts';

afterEach(() => {
  disposeBackendClient();
  vi.unstubAllGlobals();
  stored.clear();
});

function setVisibility(state: 'hidden' | 'visible'): void {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  document.dispatchEvent(new Event('visibilitychange', { bubbles: true }));
}

describe('backend clients', () => {
  it('a window with its shared client and standalone ones beside it raises no warning about several auth clients', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      const clients = [createBackendClient({ autoRefresh: true }), createStandaloneClient(), createStandaloneClient(), createBackendClient({ autoRefresh: true })];
      clients.forEach(disposeClient);
      expect(warn.mock.calls.flat().join('\n')).not.toMatch(/Multiple GoTrueClient/);
    } finally {
      warn.mockRestore();
    }
  });

  it('the shared client does not write its session back over one another window renewed while the page was hidden', async () => {
    const user = { id: 'u1', email: 'a@example.test' };
    // The auth service's user lookup, which setting a session makes.
    vi.stubGlobal('fetch', vi.fn(async () => Response.json({ id: user.id, email: user.email, aud: 'authenticated' })));
    const first = { access_token: freshAccessToken('first'), refresh_token: 'refresh-1', user };
    await initBackendClient(first);
    await vi.waitFor(() => expect(stored.get('desktop_session')).toEqual(first));

    setVisibility('hidden');
    const renewedElsewhere = { access_token: freshAccessToken('elsewhere'), refresh_token: 'refresh-2', user };
    stored.set('desktop_session', renewedElsewhere);
    const announced = vi.fn();
    // Registered after the client's own listener, so called after it.
    getBackendClient()?.auth.onAuthStateChange(announced);
    setVisibility('visible');
    await vi.waitFor(() => expect(announced).toHaveBeenCalledWith('SIGNED_IN', expect.objectContaining({ refresh_token: 'refresh-1' })));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(stored.get('desktop_session')).toEqual(renewedElsewhere);
  });
});
