// The realtime service of lumvo-backend against @supabase/supabase-js, the client the
// desktop's front end uses; accounts, devices and transfers come from lumvo-phone.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { PhoneCli } from '../../phone/tests/phone_cli';
import WebSocket from 'ws';
import { anonKey, type Backend, startBackend } from '../support/backend';
import { Inbox, makeClient, phoneEnv, setSwitches, settle, subscribe } from './realtime_clients';

interface Account {
  phone: PhoneCli;
  userId: string;
  token: string;
  deviceId: string;
}

function sessionOf(phone: PhoneCli): { access_token: string; user: { id: string }; device_id: string } {
  return JSON.parse(readFileSync(join(phone.state, 'session.json'), 'utf8'));
}

async function makeAccount(backend: Backend, email: string, create: boolean, type = 'mobile'): Promise<Account> {
  const phone = new PhoneCli(phoneEnv(backend));
  await phone.ok(create ? 'signup' : 'signin', '--email', email, '--password', 'a long test password');
  await phone.ok('register', '--type', type);
  const session = sessionOf(phone);
  return { phone, userId: session.user.id, token: session.access_token, deviceId: session.device_id };
}

const presenceOptions = { config: { private: true, broadcast: { self: true, ack: false } } };

describe('realtime service with supabase-js', () => {
  let backend: Backend;
  let alice: Account; // phone
  let aliceTablet: Account; // second device of the same account
  let bob: Account;
  const clients: SupabaseClient[] = [];
  const client = (token?: string, heartbeatIntervalMs?: number) => {
    const made = makeClient(backend, token, heartbeatIntervalMs);
    clients.push(made);
    return made;
  };

  beforeAll(async () => {
    backend = await startBackend();
    alice = await makeAccount(backend, 'alice@example.org', true);
    aliceTablet = await makeAccount(backend, 'alice@example.org', false, 'web');
    bob = await makeAccount(backend, 'bob@example.org', true);
  }, 60_000);

  afterEach(async () => {
    await setSwitches(backend, {
      refuse_join: null,
      unanswered_join: null,
      mismatch_bindings: null,
      heartbeats: true,
      binary_broadcasts: false,
    });
    await Promise.all(clients.splice(0).map((c) => c.removeAllChannels()));
  });

  afterAll(async () => {
    await backend?.stop();
    PhoneCli.removeAll();
  });

  it('admits the account presence channel only with a token of that account', async () => {
    const topic = `account_presence:${alice.userId}`;
    const own = subscribe(client(aliceTablet.token).channel(topic, presenceOptions));
    expect((await own.first()).status).toBe('SUBSCRIBED');

    for (const token of [bob.token, 'not-a-token', undefined]) {
      const refused = subscribe(client(token).channel(topic, presenceOptions));
      const outcome = await refused.first();
      expect(outcome.status, String(token)).toBe('CHANNEL_ERROR');
      // The client quotes the reply's response values as a JSON string.
      expect(outcome.error, String(token)).toMatch(/^".*Unauthorized.*"$/);
    }
  });

  it('delivers pulses to every member, and back to the sender only with self-delivery', async () => {
    const topic = `account_presence:${alice.userId}`;
    const withSelf = client(alice.token).channel(topic, presenceOptions);
    const withoutSelf = client(aliceTablet.token).channel(topic, {
      config: { private: true, broadcast: { self: false } },
    });
    const ownEcho = new Inbox<Record<string, unknown>>();
    const peerHeard = new Inbox<Record<string, unknown>>();
    withSelf.on('broadcast', { event: 'pulse' }, (m) => ownEcho.push(m.payload));
    withoutSelf.on('broadcast', { event: 'pulse' }, (m) => peerHeard.push(m.payload));
    expect((await subscribe(withSelf).first()).status).toBe('SUBSCRIBED');
    expect((await subscribe(withoutSelf).first()).status).toBe('SUBSCRIBED');

    const pulse = { device_id: alice.deviceId, at: new Date().toISOString() };
    expect(await withSelf.send({ type: 'broadcast', event: 'pulse', payload: pulse })).toBe('ok');
    expect(await ownEcho.atLeast(1)).toEqual([pulse]);
    expect(await peerHeard.atLeast(1)).toEqual([pulse]);

    const tabletPulse = { device_id: aliceTablet.deviceId, at: new Date().toISOString() };
    await withoutSelf.send({ type: 'broadcast', event: 'pulse', payload: tabletPulse });
    expect(await ownEcho.atLeast(2)).toEqual([pulse, tabletPulse]);
    await settle(300);
    expect(peerHeard.items).toEqual([pulse]);
  });

  it('delivers a broadcast sent over HTTP while the sender is not joined, as text or binary frames', async () => {
    const topic = `account_presence:${alice.userId}`;
    const listener = client(aliceTablet.token).channel(topic, presenceOptions);
    const heard = new Inbox<Record<string, unknown>>();
    listener.on('broadcast', { event: '*' }, (m) => heard.push({ event: m.event, ...m.payload }));
    expect((await subscribe(listener).first()).status).toBe('SUBSCRIBED');

    for (const binary of [false, true]) {
      await setSwitches(backend, { binary_broadcasts: binary });
      // Never subscribed: the client falls back to POST /realtime/v1/api/broadcast.
      const sender = client(alice.token).channel(topic, presenceOptions);
      const pulse = { device_id: alice.deviceId, at: new Date().toISOString() };
      expect(await sender.send({ type: 'broadcast', event: 'pulse', payload: pulse })).toBe('ok');
      const items = await heard.atLeast(binary ? 2 : 1);
      expect(items[items.length - 1]).toEqual({ event: 'pulse', ...pulse });
    }

    // Without the publishable key the route answers nothing but 401.
    const keyless = await fetch(`${backend.origin}/realtime/v1/api/broadcast`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${alice.token}` },
      body: JSON.stringify({ messages: [{ topic, event: 'pulse', payload: {}, private: true }] }),
    });
    expect(keyless.status).toBe(401);

    // Another account's token cannot post into the channel.
    const intruder = client(bob.token).channel(topic, presenceOptions);
    expect(await intruder.send({ type: 'broadcast', event: 'device_revoked', payload: { device_id: alice.deviceId } })).toBe('error');
    await settle(300);
    expect(heard.items).toHaveLength(2);
  });

  it('notifies a new transfer only to listeners whose token owns the receiving device', async () => {
    const inboxOptions = (deviceId: string) =>
      ({ event: 'INSERT', schema: 'public', table: 'transfers', filter: `receiver_device_id=eq.${deviceId}` }) as const;
    const listen = (token: string, deviceId: string) => {
      const notices = new Inbox<Record<string, unknown>>();
      const channel = client(token)
        .channel(`transfers_rx_${deviceId}`)
        .on('postgres_changes', inboxOptions(deviceId), (change) => notices.push(change.new));
      return { notices, status: subscribe(channel) };
    };
    const owner = listen(alice.token, aliceTablet.deviceId);
    const stranger = listen(bob.token, aliceTablet.deviceId);
    const otherDevice = listen(alice.token, alice.deviceId);
    for (const l of [owner, stranger, otherDevice]) expect((await l.status.first()).status).toBe('SUBSCRIBED');

    const sent = await alice.phone.ok('send', '--to', aliceTablet.deviceId, '--text', 'hello tablet');
    const [row] = await owner.notices.atLeast(1);
    expect(typeof row.id).toBe('string');
    expect(row.id).not.toBe('');
    expect(row.receiver_device_id).toBe(aliceTablet.deviceId);
    expect(row.send_batch_id).toBe(sent.send_batch_id);
    await settle(500);
    expect(stranger.notices.items).toEqual([]);
    expect(otherDevice.notices.items).toEqual([]);

    // The receiving device opens exactly what was sent.
    const received = await aliceTablet.phone.run('receive', '--out', join(aliceTablet.phone.state, 'in'));
    expect(received.records.find((r) => r.id === row.id)).toMatchObject({ kind: 'text', body: 'hello tablet', sender_device_id: alice.deviceId });
  });

  it('wakes the pairing channel when a phone approves, in both modes', async () => {
    const modes = [
      { token: undefined as string | undefined, wakeup: 'ready', approver: () => bob },
      { token: aliceTablet.token, wakeup: 'paired', approver: () => alice },
    ];
    for (const mode of modes) {
      const pollSecret = 'ab'.repeat(32);
      const started = await fetch(`${backend.origin}/api/pairing/channel/start`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...(mode.token ? { Authorization: `Bearer ${mode.token}` } : {}) },
        body: JSON.stringify({ installation_id: `installation-${mode.wakeup}`, poll_secret: pollSecret, ...(mode.token ? { device_name: 'Desk', device_type: 'desktop' } : {}) }),
      });
      expect(started.status).toBe(200);
      const { channel_id: channelId } = (await started.json()) as { channel_id: string };

      // The pairing window's own client: no session, the publishable key in place of a token.
      const wakeups = new Inbox<Record<string, unknown>>();
      const channel = client()
        .channel(`pair:${channelId}`, { config: { broadcast: { self: true } } })
        .on('broadcast', { event: 'pairing' }, (m) => wakeups.push(m.payload));
      expect((await subscribe(channel).first()).status).toBe('SUBSCRIBED');

      await mode.approver().phone.ok('approve', `lumvo://p?c=${encodeURIComponent(channelId)}`);
      expect(await wakeups.atLeast(1)).toEqual([{ e: mode.wakeup }]);
      const status = await fetch(`${backend.origin}/api/pairing/channel/status?channel_id=${channelId}`, {
        headers: { 'X-Pair-Secret': pollSecret },
      });
      expect(((await status.json()) as { status: string }).status).toBe(mode.wakeup);
    }
  });

  it('disconnects a client that stops reading, without holding back the others', async () => {
    const topic = 'pair:0b6f4a52-8c1d-4e2f-9a3b-5c6d7e8f9a0b';
    const reader = new Inbox<unknown>();
    const fast = client().channel(topic).on('broadcast', { event: 'flood' }, (m) => reader.push(m.payload));
    expect((await subscribe(fast).first()).status).toBe('SUBSCRIBED');

    // A raw connection that joins and then never reads again.
    const stalled = new WebSocket(`wss://localhost:${backend.port}/realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0`);
    await new Promise((done) => stalled.once('open', done));
    const joined = new Promise((done) => stalled.once('message', done));
    stalled.send(JSON.stringify(['1', '1', `realtime:${topic}`, 'phx_join', { config: {} }]));
    await joined;
    const socket = (stalled as unknown as { _socket: { pause(): void; resume(): void } })._socket;
    socket.pause();
    stalled.on('error', () => {});
    const closed = new Promise<void>((done) => stalled.once('close', () => done()));

    // About 24 MB for the stalled client: more than the kernel buffers and its queue hold.
    const filler = 'x'.repeat(4000);
    const requests = 120;
    const perRequest = 50;
    for (let r = 0; r < requests; r++) {
      const messages = Array.from({ length: perRequest }, (_, i) => ({ topic, event: 'flood', payload: { n: r * perRequest + i, filler }, private: false }));
      const sent = await fetch(`${backend.origin}/realtime/v1/api/broadcast`, {
        method: 'POST',
        headers: { apikey: anonKey, 'Content-Type': 'application/json' },
        body: JSON.stringify({ messages }),
      });
      expect(sent.status).toBe(202);
    }
    const all = await reader.atLeast(requests * perRequest, 30_000);
    expect((all[all.length - 1] as { n: number }).n).toBe(requests * perRequest - 1);
    // Reading again, the stalled client finds that the server has cut it off.
    socket.resume();
    await closed;
  }, 60_000);

  it('reports the drop of every connection and joins again when the client reconnects', async () => {
    const topic = `account_presence:${alice.userId}`;
    const channel = client(alice.token).channel(topic, presenceOptions);
    const heard = new Inbox<Record<string, unknown>>();
    channel.on('broadcast', { event: 'pulse' }, (m) => heard.push(m.payload));
    const log = subscribe(channel);
    await log.next('SUBSCRIBED');

    await setSwitches(backend, { drop_connections: true });
    await log.next('CHANNEL_ERROR');
    await log.next('SUBSCRIBED', 2);
    const pulse = { device_id: alice.deviceId, at: new Date().toISOString() };
    await channel.send({ type: 'broadcast', event: 'pulse', payload: pulse });
    expect(await heard.atLeast(1)).toEqual([pulse]);
  });

  it('closes the presence channel and the row notices of a session when it is revoked', async () => {
    const carol = await makeAccount(backend, 'carol@example.org', true);
    const holder = client(carol.token);
    const presence = subscribe(holder.channel(`account_presence:${carol.userId}`, presenceOptions));
    const notices = new Inbox<Record<string, unknown>>();
    const inbox = subscribe(
      holder
        .channel(`transfers_rx_${carol.deviceId}`)
        .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'transfers', filter: `receiver_device_id=eq.${carol.deviceId}` }, (c) => notices.push(c.new)),
    );
    await presence.next('SUBSCRIBED');
    await inbox.next('SUBSCRIBED');

    const revoked = await backend.admin('/admin/users/expire-tokens', { method: 'POST', body: JSON.stringify({ user_id: carol.userId, revoke_refresh: true }) });
    expect(revoked.status).toBe(200);
    await presence.next('CLOSED');
    await inbox.next('CLOSED');

    // A new session of the account sends itself a transfer: the old socket hears nothing.
    const again = await makeAccount(backend, 'carol@example.org', false);
    await again.phone.ok('send', '--to', carol.deviceId, '--text', 'after revocation');
    await settle(500);
    expect(notices.items).toEqual([]);
  });

  it('re-checks private channels on access_token pushes', async () => {
    const topic = `account_presence:${alice.userId}`;
    const holder = client(alice.token);
    const channel = holder.channel(topic, presenceOptions);
    const log = subscribe(channel);
    await log.next('SUBSCRIBED');

    // A newer token of the same account keeps the channel.
    const renewed = await makeAccount(backend, 'alice@example.org', false);
    await holder.realtime.setAuth(renewed.token);
    await settle(300);
    expect(log.entries.map((e) => e.status)).toEqual(['SUBSCRIBED']);

    // Another account's token ends it.
    await holder.realtime.setAuth(bob.token);
    await log.next('CLOSED');
  });

  it('obeys the fault switches of the admin interface', async () => {
    const cases: { name: string; switches: Record<string, unknown>; status: string; error?: RegExp }[] = [
      { name: 'refused join', switches: { refuse_join: 'realtime:pair:' }, status: 'CHANNEL_ERROR', error: /join refused/ },
      { name: 'unanswered join', switches: { unanswered_join: '' }, status: 'TIMED_OUT' },
    ];
    for (const c of cases) {
      await setSwitches(backend, c.switches);
      const log = subscribe(client().channel('pair:6f1c2a9e-3b7d-4c2e-9a1f-2b3c4d5e6f70', { config: { broadcast: { self: true } } }), 1500);
      const outcome = await log.first();
      expect(outcome.status, c.name).toBe(c.status);
      if (c.error) expect(outcome.error, c.name).toMatch(c.error);
      await setSwitches(backend, { refuse_join: null, unanswered_join: null });
    }

    await setSwitches(backend, { mismatch_bindings: '' });
    const mismatch = subscribe(
      client(alice.token)
        .channel(`transfers_rx_${alice.deviceId}`)
        .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'transfers', filter: `receiver_device_id=eq.${alice.deviceId}` }, () => {}),
    );
    expect(await mismatch.first()).toEqual({
      status: 'CHANNEL_ERROR',
      error: 'mismatch between server and client bindings for postgres changes',
    });

    // Unanswered heartbeats make the client give up on the connection and connect anew.
    await setSwitches(backend, { mismatch_bindings: null, heartbeats: false });
    const beating = subscribe(client(alice.token, 400).channel(`account_presence:${alice.userId}`, presenceOptions));
    await beating.next('SUBSCRIBED');
    await beating.next('CHANNEL_ERROR');
    await setSwitches(backend, { heartbeats: true });
    await beating.next('SUBSCRIBED', 2);
  });
});
