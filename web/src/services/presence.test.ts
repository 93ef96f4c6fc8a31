import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { Presence, type PresenceChannel, type PresenceClient, type PresenceHost, type PresenceUpdateResult } from './presence.ts';

type BroadcastHandler = (message: { payload?: unknown }) => void;

// A channel that joins when the test says so and records what is sent on it.
class FakeChannel implements PresenceChannel {
  handlers = new Map<string, BroadcastHandler>();
  sent: Array<{ event: string; payload: unknown }> = [];
  sendStatus = 'ok';
  private statusCallback: ((status: string, error?: Error) => void) | null = null;
  constructor(readonly name: string, readonly autoJoin: boolean) {}
  on(_type: 'broadcast', filter: { event: string }, callback: BroadcastHandler): this {
    this.handlers.set(filter.event, callback);
    return this;
  }
  subscribe(callback: (status: string, error?: Error) => void): this {
    this.statusCallback = callback;
    if (this.autoJoin) queueMicrotask(() => callback('SUBSCRIBED'));
    return this;
  }
  report(status: string, error?: Error): void {
    this.statusCallback?.(status, error);
  }
  async send(message: { event: string; payload: unknown }): Promise<string> {
    this.sent.push({ event: message.event, payload: message.payload });
    return this.sendStatus;
  }
  deliver(event: string, payload: unknown): void {
    this.handlers.get(event)?.({ payload });
  }
}

class FakeClient implements PresenceClient {
  channels: FakeChannel[] = [];
  removed: FakeChannel[] = [];
  updates: Array<{ rowId: string; userId: string; at: string }> = [];
  updateResult: PresenceUpdateResult = { error: null };
  autoJoin = true;
  channel(name: string): FakeChannel {
    const channel = new FakeChannel(name, this.autoJoin);
    this.channels.push(channel);
    return channel;
  }
  async removeChannel(channel: PresenceChannel): Promise<void> {
    this.removed.push(channel as FakeChannel);
  }
  async updateLastSeen(rowId: string, userId: string, at: string): Promise<PresenceUpdateResult> {
    this.updates.push({ rowId, userId, at });
    return this.updateResult;
  }
  get pulses(): number {
    return this.channels.flatMap((channel) => channel.sent).filter((message) => message.event === 'pulse').length;
  }
}

const session = { user: { id: 'user-1' } };

interface TestHost extends PresenceHost {
  notifications: string[];
  signOuts: number;
  storedRowId: string | null;
  wakeListeners: Set<() => void>;
}

function makeHost(client: FakeClient | null): TestHost {
  const wakeListeners = new Set<() => void>();
  const host: TestHost = {
    notifications: [] as string[],
    signOuts: 0,
    storedRowId: 'row-1',
    wakeListeners,
    requireClient: () => {
      if (!client) throw new Error('desktop_auth_supabase_not_initialized');
      return client;
    },
    currentClient: () => client,
    notify: async (body: string) => {
      host.notifications.push(body);
    },
    loadDeviceRowId: async () => host.storedRowId,
    signOutRevoked: async () => {
      host.signOuts++;
    },
    listenForWake: (wake: () => void) => {
      wakeListeners.add(wake);
      return () => wakeListeners.delete(wake);
    },
  };
  return host;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start and heartbeat', () => {
  test('joins the private account channel, beats at once and then every 2.5 s with one wake listener', async () => {
    const client = new FakeClient();
    const host = makeHost(client);
    const presence = new Presence(host);
    await presence.start(session, 'row-1', () => {});

    expect(client.channels.map((channel) => channel.name)).toEqual(['account_presence:user-1']);
    expect(client.updates).toHaveLength(1);
    expect(client.updates[0]).toMatchObject({ rowId: 'row-1', userId: 'user-1' });
    const first = client.channels[0].sent[0];
    expect(first).toEqual({ event: 'pulse', payload: { device_id: 'row-1', at: client.updates[0].at } });
    expect(first.payload).toMatchObject({ at: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/) });

    await vi.advanceTimersByTimeAsync(2_500 * 4);
    expect(client.updates).toHaveLength(5);
    expect(client.pulses).toBe(5);
    expect(host.wakeListeners.size).toBe(1);
  });

  test('fails without a shared client and sends nothing', async () => {
    const presence = new Presence(makeHost(null));
    await expect(presence.start(session, 'row-1', () => {})).rejects.toThrow('desktop_auth_supabase_not_initialized');
    expect(presence.running).toBe(false);
  });

  test.each([
    ['a time-out without an error', 'TIMED_OUT', undefined, 'TIMED_OUT'],
    ['a refusal with the error it came with', 'CHANNEL_ERROR', new Error('join refused'), 'join refused'],
  ])('%s fails the start and removes the channel', async (_name, status, error, message) => {
    const client = new FakeClient();
    client.autoJoin = false;
    const presence = new Presence(makeHost(client));
    const started = presence.start(session, 'row-1', () => {});
    client.channels[0].report(status, error);
    await expect(started).rejects.toThrow(message);
    expect(client.removed).toEqual([client.channels[0]]);
    expect(client.updates).toHaveLength(0);
    expect(presence.hasTimer).toBe(false);
  });

  test('a lasting update failure is told once per run of failures, and the timer keeps going', async () => {
    const client = new FakeClient();
    const host = makeHost(client);
    const presence = new Presence(host);
    client.updateResult = { error: { message: 'JWT expired' } };
    await presence.start(session, 'row-1', () => {});
    await vi.advanceTimersByTimeAsync(2_500 * 4);

    expect(client.updates).toHaveLength(5);
    expect(client.pulses).toBe(0);
    expect(host.notifications).toEqual(['Heartbeat failed: JWT expired']);

    client.updateResult = { error: null };
    await vi.advanceTimersByTimeAsync(2_500);
    client.updateResult = { error: { message: 'Failed to fetch' } };
    await vi.advanceTimersByTimeAsync(2_500 * 2);
    expect(host.notifications).toEqual(['Heartbeat failed: JWT expired', 'Heartbeat failed: Failed to fetch']);
  });

  test('a broadcast that is not "ok" is told with its status', async () => {
    const client = new FakeClient();
    const host = makeHost(client);
    const presence = new Presence(host);
    client.autoJoin = true;
    const started = presence.start(session, 'row-1', () => {});
    client.channels[0].sendStatus = 'timed out';
    await started;
    expect(host.notifications).toEqual(['Presence broadcast failed: timed out']);
  });

  test('a start overtaken while joining installs nothing and leaves one timer', async () => {
    const client = new FakeClient();
    client.autoJoin = false;
    const presence = new Presence(makeHost(client));
    const older = presence.start(session, 'row-1', () => {});
    const newer = presence.start(session, 'row-1', () => {});
    client.channels[1].report('SUBSCRIBED');
    await newer;
    client.channels[0].report('SUBSCRIBED');
    await older;

    expect(client.removed).toContain(client.channels[0]);
    await vi.advanceTimersByTimeAsync(2_500);
    // One beat at the newer start, one from its timer; nothing from the overtaken one.
    expect(client.updates).toHaveLength(2);
    expect(client.channels[0].sent).toHaveLength(0);
  });

  test('stop removes the channel, the timer, the wake listener and the pulses; a second stop does nothing', async () => {
    const client = new FakeClient();
    const host = makeHost(client);
    const presence = new Presence(host);
    await presence.start(session, 'row-1', () => {});
    presence.stop();
    presence.stop();
    expect(client.removed).toEqual([client.channels[0]]);
    expect(host.wakeListeners.size).toBe(0);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(client.updates).toHaveLength(1);
  });
});

describe('immediate heartbeat', () => {
  test('is throttled to one per 900 ms, does nothing when stopped, and runs at once after a restart', async () => {
    const client = new FakeClient();
    const presence = new Presence(makeHost(client));
    presence.heartbeatNow();
    expect(client.updates).toHaveLength(0);

    await presence.start(session, 'row-1', () => {});
    presence.heartbeatNow();
    vi.advanceTimersByTime(500);
    presence.heartbeatNow();
    await Promise.resolve();
    expect(client.updates).toHaveLength(2);

    await presence.start(session, 'row-1', () => {});
    presence.heartbeatNow();
    await Promise.resolve();
    expect(client.updates).toHaveLength(4);
  });
});

describe('pulses', () => {
  test('are kept under the id as received and handed over as copies; bad ones are dropped', async () => {
    const client = new FakeClient();
    const presence = new Presence(makeHost(client));
    const seen: Array<Map<string, number>> = [];
    await presence.start(session, 'row-1', (pulses) => seen.push(pulses));
    const channel = client.channels[0];
    seen.length = 0;

    channel.deliver('pulse', { device_id: ' PHONE-1', at: '2026-03-01T12:00:00.000Z' });
    channel.deliver('pulse', { device_id: '', at: '2026-03-01T12:00:00.000Z' });
    channel.deliver('pulse', { device_id: 'phone-2', at: 5 });
    channel.deliver('pulse', { device_id: 'phone-2', at: 'not a time' });
    channel.deliver('pulse', null);

    expect(seen).toHaveLength(1);
    expect([...seen[0].keys()]).toEqual([' PHONE-1']);
    seen[0].delete(' PHONE-1');
    // This desktop's own pulse comes back through self-delivery like any other.
    channel.deliver('pulse', { device_id: 'row-1', at: '2026-03-01T12:00:02.500Z' });
    expect(seen[1].get('row-1')).toBe(Date.parse('2026-03-01T12:00:02.500Z'));
    expect(seen[1].get(' PHONE-1')).toBe(Date.parse('2026-03-01T12:00:00.000Z'));
  });
});

describe('revocation', () => {
  test.each([
    ['the active id in upper case with spaces', 1, ' ROW-1 ', 'row-1', 'row-1'],
    ['the stored id while the active one differs', 1, 'row-9', 'row-1', 'row-9'],
    ['another device', 0, 'phone-1', 'row-1', 'row-1'],
    ['another device while nothing is stored', 0, 'phone-1', 'row-1', null],
    ['an empty id', 0, '  ', 'row-1', 'row-1'],
    ['no id at all', 0, undefined, 'row-1', 'row-1'],
  ])('naming %s signs out %i time(s)', async (_name, signOuts, named, active, stored) => {
    const client = new FakeClient();
    const host = makeHost(client);
    host.storedRowId = stored;
    const presence = new Presence(host);
    await presence.start(session, active, () => {});
    const logged = (line: string) =>
      [...vi.mocked(console.info).mock.calls, ...vi.mocked(console.warn).mock.calls].some((call) => String(call[0]).startsWith(line));
    client.channels[0].deliver('device_revoked', { device_id: named });
    // The work is queued behind the channel's own message handling.
    expect(host.signOuts).toBe(0);
    await vi.waitFor(() => expect(host.signOuts > 0 || logged('[Session] device_revoked ignored')).toBe(true));
    expect(host.signOuts).toBe(signOuts);
  });
});
