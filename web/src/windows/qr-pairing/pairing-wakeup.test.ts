import { describe, expect, it, vi } from 'vitest';

import { subscribePairingWakeup, type WakeupChannel, type WakeupClient } from './pairing-wakeup.ts';

const channelId = '3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b';

// A client whose one channel reports the statuses the test hands it.
function fakeClient() {
  let statusCallback: ((status: string, error?: Error) => void) | null = null;
  let broadcast: ((message: { payload?: unknown }) => void) | null = null;
  const channel: WakeupChannel = {
    on: vi.fn((_type, filter, callback) => {
      expect(filter).toEqual({ event: 'pairing' });
      broadcast = callback;
      return channel;
    }),
    subscribe: vi.fn((callback) => {
      statusCallback = callback;
      return channel;
    }),
  };
  const client = {
    channel: vi.fn(() => channel),
    removeChannel: vi.fn(async () => 'ok'),
    dispose: vi.fn(),
  } satisfies WakeupClient;
  return {
    client,
    report: (status: string, error?: Error) => statusCallback?.(status, error),
    deliver: (payload: unknown) => broadcast?.({ payload }),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('pairing wake-up channel', () => {
  it('joins "pair:<id>" as a public channel with self-delivery and hands on object payloads only', async () => {
    const fake = fakeClient();
    const payloads: unknown[] = [];
    const joined = subscribePairingWakeup(fake.client, channelId, (payload) => payloads.push(payload));
    expect(fake.client.channel).toHaveBeenCalledWith(`pair:${channelId}`, { config: { broadcast: { self: true }, private: false } });
    fake.report('SUBSCRIBED');
    const subscription = await joined;
    fake.deliver({ e: 'paired' });
    fake.deliver([{ e: 'paired' }]);
    fake.deliver(null);
    fake.deliver('paired');
    expect(payloads).toEqual([{ e: 'paired' }]);

    subscription.dispose();
    subscription.dispose();
    await settle();
    expect(fake.client.removeChannel).toHaveBeenCalledTimes(1);
    expect(fake.client.dispose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['CHANNEL_ERROR', new Error('"join refused"'), '"join refused"'],
    ['TIMED_OUT', undefined, 'TIMED_OUT'],
    // Closed before confirmation would otherwise leave the setup waiting for ever.
    ['CLOSED', undefined, 'CLOSED'],
  ])('a join that ends in %s fails and drops the channel and client', async (status, error, text) => {
    const fake = fakeClient();
    const joined = subscribePairingWakeup(fake.client, channelId, () => {});
    fake.report(status, error);
    await expect(joined).rejects.toThrow(text);
    await settle();
    expect(fake.client.removeChannel).toHaveBeenCalledTimes(1);
    expect(fake.client.dispose).toHaveBeenCalledTimes(1);
  });

  it('refuses a channel id that is not a UUID of versions 1 to 5 without joining', async () => {
    const fake = fakeClient();
    await expect(subscribePairingWakeup(fake.client, '00000000-0000-0000-0000-000000000000', () => {})).rejects.toThrow(
      'Invalid pairing channel id',
    );
    expect(fake.client.channel).not.toHaveBeenCalled();
    expect(fake.client.dispose).toHaveBeenCalled();
  });

  it('removes a confirmed channel that fails later, and a later dispose does nothing more', async () => {
    const fake = fakeClient();
    const joined = subscribePairingWakeup(fake.client, channelId, () => {});
    fake.report('SUBSCRIBED');
    const subscription = await joined;
    fake.report('CHANNEL_ERROR', new Error('connection lost'));
    await settle();
    expect(fake.client.removeChannel).toHaveBeenCalledTimes(1);
    subscription.dispose();
    await settle();
    expect(fake.client.removeChannel).toHaveBeenCalledTimes(1);
  });
});
