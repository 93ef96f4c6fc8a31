import { describe, expect, it, vi } from 'vitest';

import { getPairingStatus, postPairingStart } from './pairing-api.ts';

function replying(status: number, text: string) {
  return vi.fn(async () => new Response(text, { status }));
}

describe('pairing start request', () => {
  it('signed in, carries the bearer token and four keys in order', async () => {
    const fetchFn = replying(200, '{"channel_id":"c"}');
    const reply = await postPairingStart(
      { origin: 'https://o.test', mode: 'add_device', installationId: 'inst', pollSecret: 's'.repeat(64), deviceName: 'Desk "1"', accessToken: 'tok' },
      fetchFn,
    );
    expect(reply).toEqual({ httpStatus: 200, body: { channel_id: 'c' } });
    const [url, init] = fetchFn.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('https://o.test/api/pairing/channel/start');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
    expect(init.body).toBe(
      `{"installation_id":"inst","poll_secret":"${'s'.repeat(64)}","device_name":"Desk \\"1\\"","device_type":"desktop"}`,
    );
  });

  it('signed out, carries neither authorization nor the device keys', async () => {
    const fetchFn = replying(200, '{"channel_id":"c"}');
    await postPairingStart({ origin: 'https://o.test', mode: 'desktop_auth', installationId: 'inst', pollSecret: 'p' }, fetchFn);
    const [, init] = fetchFn.mock.calls[0] as unknown as [string, RequestInit];
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(init.body).toBe('{"installation_id":"inst","poll_secret":"p"}');
  });
});

describe('pairing status request', () => {
  it('authenticates with the poll secret alone and encodes the channel id', async () => {
    const fetchFn = replying(200, '{"status":"pending"}');
    const reply = await getPairingStatus('https://o.test', 'a b&c', 'secret', fetchFn);
    expect(reply).toEqual({ httpStatus: 200, body: { status: 'pending' } });
    const [url, init] = fetchFn.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('https://o.test/api/pairing/channel/status?channel_id=a%20b%26c');
    expect(init.headers).toEqual({ 'X-Pair-Secret': 'secret' });
  });

  it.each([200, 404, 410])('a body that is not JSON fails on the parse, also with status %i', async (status) => {
    await expect(getPairingStatus('https://o.test', 'c', 's', replying(status, '<html>gone</html>'))).rejects.toBeInstanceOf(SyntaxError);
    await expect(
      postPairingStart({ origin: 'https://o.test', mode: 'desktop_auth', installationId: 'i', pollSecret: 'p' }, replying(status, '')),
    ).rejects.toBeInstanceOf(SyntaxError);
  });
});
