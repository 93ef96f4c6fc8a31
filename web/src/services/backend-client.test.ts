// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';

vi.mock('./build-settings.ts', () => ({
  getBackendConfig: () => ({ url: 'https://localhost:9', anonKey: 'anon' }),
  getWebOrigin: () => 'https://localhost:9',
}));

import { createBackendClient, createStandaloneClient, disposeClient } from './backend-client.ts';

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
});
