// The shared backend client's realtime side against a real lumvo-backend: it rejoins after
// the backend drops it, pushes a renewed token to its joined channels, and once dropped
// leaves nothing behind that could act later.
import WebSocket from 'ws';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { subscribe } from '../../backend/tests/realtime/realtime_clients.ts';
import {
  clearRequestLog,
  expiringAccessToken,
  processStore,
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

// Node 20 has no WebSocket of its own; the webview has.
(globalThis as { WebSocket?: unknown }).WebSocket ??= WebSocket;

let backend: Backend;

beforeAll(async () => {
  backend = await startTestBackend();
});

afterAll(async () => {
  await backend?.stop();
});

const openWindows: Awaited<ReturnType<typeof openWindow>>[] = [];

afterEach(async () => {
  for (const window of openWindows.splice(0)) window.client.disposeBackendClient();
  await switches({ refuse_upgrades_ms: 0 });
  vi.restoreAllMocks();
});

beforeEach(async () => {
  resetProcessStore();
  await clearRequestLog(backend);
  // Connections of the previous case close as their clients go.
  await vi.waitFor(async () => expect(await connections()).toBe(0));
});

async function openWindow() {
  vi.resetModules();
  const window = {
    session: await import('../src/services/session.ts'),
    client: await import('../src/services/backend-client.ts'),
  };
  openWindows.push(window);
  return window;
}

const sessionOf = (a: Account, accessToken = a.accessToken) => ({
  access_token: accessToken,
  refresh_token: a.refreshToken,
  user: { id: a.userId, email: a.email },
});

async function connections(): Promise<number> {
  const res = await backend.admin('/admin/realtime');
  return ((await res.json()) as { connections: number }).connections;
}

async function switches(values: Record<string, unknown>): Promise<void> {
  const res = await backend.admin('/admin/realtime', { method: 'POST', body: JSON.stringify(values) });
  if (!res.ok) throw new Error(await res.text());
}

// A window whose shared client holds a new account's session and has joined `channel`.
async function joinedWindow(channel: string) {
  const account = await signUp(backend);
  processStore().values.set('desktop_session', sessionOf(account));
  const window = await openWindow();
  const client = await window.client.initBackendClient(sessionOf(account));
  const log = subscribe(client.channel(channel));
  await log.next('SUBSCRIBED');
  return { account, window, client, log };
}

async function lastSeq(): Promise<number> {
  return (await requestLog(backend)).at(-1)?.seq ?? 0;
}

async function upgradesSince(seq: number) {
  return (await requestLog(backend, seq)).filter((entry) => entry.kind === 'websocket_upgrade');
}

describe('the shared client on the realtime service', () => {
  it('reports the dropped connection and joins again by itself', async () => {
    const { window, log } = await joinedWindow('transfers_rx_reconnect');
    await switches({ drop_connections: true });
    await log.next('CHANNEL_ERROR');
    await log.next('SUBSCRIBED', 2);
    window.client.disposeBackendClient();
  });

  it('connects again after 1, 2 and 5 seconds while the service refuses it', async () => {
    const { window, log } = await joinedWindow('transfers_rx_schedule');
    const seq = await lastSeq();
    // Refused for 4.5 s: the attempts after 1 s and 3 s are refused, the one after 8 s gets
    // through. A client that retried sooner or later would see another sequence.
    await switches({ refuse_upgrades_ms: 4500, drop_connections: true });
    await log.next('CHANNEL_ERROR');
    await log.next('SUBSCRIBED', 2, 20_000);
    const upgrades = await upgradesSince(seq);
    const at = upgrades.map((entry) => Date.parse(entry.time ?? ''));
    expect(upgrades.map((entry) => entry.outcome), `gaps ${at.slice(1).map((t, i) => t - at[i]!)} ms`).toEqual([
      'refused',
      'refused',
      'accepted',
    ]);
    window.client.disposeBackendClient();
  }, 30_000);

  it('sends a broadcast over HTTP while its channel cannot join, and it arrives', async () => {
    const listener = await joinedWindow('pair:fallback');
    const received: unknown[] = [];
    listener.client.channel('pair:fallback').on('broadcast', { event: 'pairing' }, (message) => received.push(message.payload));
    await switches({ refuse_upgrades_ms: 3000 });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const sender = await openWindow();
    const client = sender.client.createStandaloneClient();
    const channel = client.channel('pair:fallback');
    channel.subscribe(() => {});
    expect(await channel.send({ type: 'broadcast', event: 'pairing', payload: { e: 'ready' } })).toBe('ok');
    const posted = (await requestLog(backend)).filter((entry) => entry.path === '/realtime/v1/api/broadcast');
    expect(posted.map((entry) => JSON.parse(entry.body))).toEqual([
      { messages: [{ topic: 'pair:fallback', event: 'pairing', payload: { e: 'ready' }, private: false }] },
    ]);
    await vi.waitFor(() => expect(received).toEqual([{ e: 'ready' }]));
    sender.client.disposeClient(client);
  });

  it('pushes a renewed access token to its joined channels', async () => {
    const { account, window } = await joinedWindow('transfers_rx_token_push');
    // Tokens carry whole seconds: a renewal within the same second would repeat the token.
    await new Promise((resolve) => setTimeout(resolve, 1100));
    const renewed = await window.session.ensureFreshSession(sessionOf(account, expiringAccessToken));
    await vi.waitFor(async () => {
      const pushes = (await requestLog(backend))
        .filter((entry) => entry.kind === 'realtime_frame' && entry.frame?.[3] === 'access_token')
        .map((entry) => [entry.frame![2], entry.frame![4]]);
      expect(pushes).toContainEqual(['realtime:transfers_rx_token_push', { access_token: renewed.access_token }]);
    });
    window.client.disposeBackendClient();
  });

  it('once dropped, closes its connection and stores no late token event', async () => {
    const { window, client } = await joinedWindow('transfers_rx_dispose');
    expect(await connections()).toBe(1);

    const storedBefore = processStore().values.get('desktop_session');
    window.client.disposeBackendClient();
    expect(window.client.getBackendClient()).toBeNull();
    expect(() => window.client.requireBackendClient()).toThrow('desktop_auth_supabase_not_initialized');
    await vi.waitFor(async () => expect(await connections()).toBe(0));

    // A renewal that the dropped client still makes reaches nobody's store.
    const { data } = await client.auth.refreshSession();
    expect(data.session).not.toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(processStore().values.get('desktop_session')).toEqual(storedBefore);
  });

  it('signs out by dropping the client first, then the stored session and device row id', async () => {
    const account = await signUp(backend);
    const store = processStore();
    store.values.set('desktop_session', sessionOf(account));
    store.values.set('desktop_device_row_id', 'row-1');
    store.values.set('desktop_installation_id', 'install-1');
    store.values.set('tray_only', false);
    const window = await openWindow();
    await window.client.initBackendClient(sessionOf(account));
    await window.session.clearStoredSession();
    expect(window.client.getBackendClient()).toBeNull();
    expect([...store.values.keys()].sort()).toEqual(['desktop_installation_id', 'tray_only']);
  });
});
