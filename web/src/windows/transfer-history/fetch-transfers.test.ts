import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { DesktopSession } from '../../services/session.ts';

vi.mock('../../services/session.ts', () => ({
  ensureFreshSession: vi.fn(async (session: unknown) => session),
  renewRefusedSession: vi.fn(),
}));

const { fetchTransfers } = await import('./fetch-transfers.ts');

const session: DesktopSession = { access_token: 'token-1', refresh_token: 'r', user: { id: 'u1', email: null } };
const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  vi.stubEnv('LUMVO_WEB_ORIGIN', 'https://web.test/');
  vi.stubGlobal('fetch', fetchMock);
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  fetchMock.mockReset();
});

describe('fetchTransfers', () => {
  it('asks for the first 80 rows with the bearer token and resolves with the array as sent', async () => {
    const transfers = [{ id: 't1', extra: true }];
    fetchMock.mockResolvedValue(new Response(JSON.stringify({ transfers })));
    await expect(fetchTransfers(session)).resolves.toEqual(transfers);
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe('https://web.test/api/transfers?limit=80&offset=0');
    expect(init).toMatchObject({ method: 'GET', headers: { Authorization: 'Bearer token-1' } });
  });

  it.each<[string, number, string, string]>([
    ['an error status without a text', 500, '', 'transfers_500'],
    ['an error status with a body that is not JSON', 502, '<html>bad gateway</html>', 'transfers_502'],
    ["the server's error text", 403, '{"error":"account_suspended"}', 'account_suspended'],
    ['a success without the array', 200, '{"items":[]}', 'invalid_transfers_payload'],
    ['a success whose array is something else', 200, '{"transfers":{"0":{}}}', 'invalid_transfers_payload'],
    ['a success whose body is not JSON', 200, 'ok', 'invalid_transfers_payload'],
  ])('fails on %s', async (_name, status, body, message) => {
    fetchMock.mockResolvedValue(new Response(body, { status }));
    await expect(fetchTransfers(session)).rejects.toThrow(new Error(message));
  });

  it('fails before sending when the web origin is not set', async () => {
    vi.stubEnv('LUMVO_WEB_ORIGIN', '');
    await expect(fetchTransfers(session)).rejects.toThrow('LUMVO_WEB_ORIGIN is not set');
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
