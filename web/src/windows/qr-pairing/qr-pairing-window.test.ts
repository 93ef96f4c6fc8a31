// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { DesktopSession } from '../../foundation/session-rules.ts';
import type { PairingDeps } from './pairing-deps.ts';
import { pairingChannelLifetimeMs, pairingPollIntervalMs } from './pairing-rules.ts';
import { QRPairingWindow, shellClass, signedInToast } from './qr-pairing-window.ts';

const channelIds = ['3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b', '5a6b7c8d-1e2f-4a3b-9c4d-5e6f7a8b9c0d', '9e8d7c6b-5a4f-4e3d-ac2b-1a0f9e8d7c6b'];
const stale: DesktopSession = { access_token: 'stale-token', refresh_token: 'r1', user: { id: 'u1', email: 'a@b.c' } };
const fresh: DesktopSession = { access_token: 'fresh-token', refresh_token: 'r2', user: { id: 'u1', email: 'a@b.c' } };
const signedIn: DesktopSession = { access_token: 'new-token', refresh_token: 'r3', user: { id: 'u2', email: null } };

type Reply = [status: number, body: unknown];

interface Request {
  url: string;
  init: RequestInit;
}

// A pairing server in memory: each start hands out the next channel id; `status` answers
// the status requests of every channel.
class FakeServer {
  requests: Request[] = [];
  started = 0;
  startReply: (() => Reply) | null = null;
  status: (channelId: string) => Reply | Promise<Reply> = () => [200, { status: 'pending' }];

  fetch = async (url: string, init: RequestInit = {}): Promise<Response> => {
    this.requests.push({ url, init });
    let reply: Reply;
    if (url.endsWith('/api/pairing/channel/start')) {
      reply = this.startReply ? this.startReply() : [200, { channel_id: channelIds[this.started] }];
      this.started += 1;
    } else {
      reply = await this.status(new URL(url).searchParams.get('channel_id') ?? '');
    }
    const text = typeof reply[1] === 'string' ? reply[1] : JSON.stringify(reply[1]);
    return { status: reply[0], text: async () => text } as Response;
  };

  statusRequests(): Request[] {
    return this.requests.filter((request) => request.url.includes('/status?'));
  }
}

interface Harness {
  server: FakeServer;
  deps: PairingDeps;
  root: HTMLElement;
  win: QRPairingWindow;
  wakeups: Map<string, (payload: Record<string, unknown>) => void>;
  left: string[];
  calls: string[];
  show: () => void;
  now: { value: number };
}

function harness(session: DesktopSession | null, overrides: Partial<PairingDeps> = {}): Harness {
  const server = new FakeServer();
  const wakeups = new Map<string, (payload: Record<string, unknown>) => void>();
  const left: string[] = [];
  const calls: string[] = [];
  const now = { value: 1_000_000 };
  let shownHandler: () => void = () => {};
  let stored = session;
  const deps: PairingDeps = {
    loadStoredSession: async () => stored,
    ensureFreshSession: vi.fn(async () => fresh),
    saveStoredSession: vi.fn(async (value: DesktopSession) => {
      calls.push('save');
      stored = value;
    }),
    exchangeDesktopAuthCode: vi.fn(async () => {
      calls.push('exchange');
      await new Promise((resolve) => setTimeout(resolve, 5));
      return signedIn;
    }),
    getWebOrigin: () => 'https://web.test',
    getInstallationId: async () => 'installation-1',
    getDeviceName: async () => 'Work <Laptop>',
    fetch: server.fetch,
    randomBytes: (bytes) => crypto.getRandomValues(bytes),
    generateQrCode: vi.fn(async (data: string) => `<svg data-payload="${data}"><path d="M0 0"/></svg>`),
    subscribeWakeup: vi.fn(async (channelId: string, onPayload: (payload: Record<string, unknown>) => void) => {
      wakeups.set(channelId, onPayload);
      return { dispose: () => left.push(channelId) };
    }),
    emitAuthChanged: vi.fn(async () => {
      calls.push('emit');
    }),
    emitDevicesRefresh: vi.fn(async () => {}),
    closeWindow: vi.fn(async () => {
      calls.push('close');
    }),
    reloadPage: vi.fn(),
    onWindowShown: async (handler) => {
      shownHandler = handler;
      return async () => {};
    },
    now: () => now.value,
    ...overrides,
  };
  document.body.innerHTML = '<div id="app"></div>';
  const root = document.getElementById('app')!;
  return { server, deps, root, win: new QRPairingWindow(deps), wakeups, left, calls, show: () => shownHandler(), now };
}

async function flush(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await vi.advanceTimersByTimeAsync(0);
}

const text = (id: string) => document.getElementById(id)?.textContent ?? null;
const statusLine = () => text('pairing-network-status');

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  document.documentElement.className = '';
  document.body.className = '';
});

describe('QRPairingWindow setup', () => {
  it('signed out: starts a sign-in channel, shows its QR code and checks at once', async () => {
    const h = harness(null);
    await h.win.mount(h.root);
    await flush();

    const [start] = h.server.requests;
    expect(start!.init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(Object.keys(JSON.parse(start!.init.body as string))).toEqual(['installation_id', 'poll_secret']);
    expect(h.wakeups.has(channelIds[0]!)).toBe(true);
    expect(h.server.statusRequests()).toHaveLength(1);
    expect(h.deps.generateQrCode).toHaveBeenCalledWith(`lumvo://p?c=${channelIds[0]}`);
    expect(document.querySelector('#qr-code svg')?.getAttribute('data-payload')).toBe(`lumvo://p?c=${channelIds[0]}`);
    expect(text('pairing-qr-instruction')).toBe('If your phone is signed in, scan to pair and sign in.');
    expect(document.querySelector('.pairing-tips')?.textContent).toContain('You must be signed in on the phone.');
    for (const element of [document.documentElement, document.body, h.root]) {
      expect(element.classList.contains(shellClass)).toBe(true);
    }
    expect(h.win.mode).toBe('desktop_auth');
  });

  it('signed in: sends a fresh token, never the stale stored one, and the device keys', async () => {
    const h = harness(stale);
    await h.win.mount(h.root);
    await flush();

    expect(h.deps.ensureFreshSession).toHaveBeenCalledWith(stale);
    const [start] = h.server.requests;
    expect(start!.init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer fresh-token' });
    const body = JSON.parse(start!.init.body as string);
    expect(Object.keys(body)).toEqual(['installation_id', 'poll_secret', 'device_name', 'device_type']);
    expect(body).toMatchObject({ installation_id: 'installation-1', device_name: 'Work <Laptop>', device_type: 'desktop' });
    expect(body.poll_secret).toMatch(/^[0-9a-f]{64}$/);
    expect(text('pairing-qr-instruction')).toBe('Scan this code with Lumvo on your phone to add this device to your account.');
    expect(document.querySelectorAll('.pairing-tips strong')).toHaveLength(2);

    // The secret travels only in the status header, never with the bearer token.
    const [status] = h.server.statusRequests();
    expect(status!.init.headers).toEqual({ 'X-Pair-Secret': body.poll_secret });
    expect(h.root.innerHTML).not.toContain(body.poll_secret);
  });

  it('keeps the root empty until the wake-up join has ended', async () => {
    let confirm: () => void = () => {};
    const h = harness(null, {
      subscribeWakeup: () => new Promise((resolve) => (confirm = () => resolve({ dispose: () => {} }))),
    });
    const mounted = h.win.mount(h.root);
    await flush();
    expect(h.root.innerHTML).toBe('');
    expect(h.server.statusRequests()).toHaveLength(0);
    confirm();
    await mounted;
    await flush();
    expect(document.getElementById('qr-code')).not.toBeNull();
    expect(h.server.statusRequests()).toHaveLength(1);
  });

  it.each([
    ['a refused token', () => [401, {}] as Reply, 'pairing_channel_start_failed_401'],
    ['a reply without channel id', () => [200, {}] as Reply, 'pairing_channel_start_failed_200'],
    ['the server text', () => [403, { error: 'forbidden', message: '<b>Not allowed</b>' }] as Reply, '<b>Not allowed</b>'],
  ])('shows the setup-failure view for %s, whose retry reloads the page', async (_name, reply, message) => {
    const h = harness(null);
    h.server.startReply = reply;
    await h.win.mount(h.root);
    await flush();
    expect(document.querySelector('.pairing-qr-error')?.textContent).toBe(message);
    expect(document.querySelector('.pairing-qr-error b')).toBeNull();
    expect(document.getElementById('header-refresh-btn')).toBeNull();
    document.getElementById('pairing-retry-btn')!.click();
    expect(h.deps.reloadPage).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs * 2);
    expect(h.server.statusRequests()).toHaveLength(0);
  });

  it('shows a failed session refresh in the setup-failure view', async () => {
    const h = harness(stale, { ensureFreshSession: async () => Promise.reject(new Error('session_refresh_failed')) });
    await h.win.mount(h.root);
    await flush();
    expect(document.querySelector('.pairing-qr-error')?.textContent).toBe('session_refresh_failed');
    expect(h.server.requests).toHaveLength(0);
  });

  it('goes on without wake-ups when the join fails, polling every 30 seconds', async () => {
    const h = harness(null, { subscribeWakeup: async () => Promise.reject(new Error('TIMED_OUT')) });
    await h.win.mount(h.root);
    await flush();
    expect(document.getElementById('qr-code')).not.toBeNull();
    expect(h.server.statusRequests()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    expect(h.server.statusRequests()).toHaveLength(2);
  });

  it('shows a failed QR rendering in the QR area and keeps checking', async () => {
    const h = harness(null, { generateQrCode: async () => Promise.reject('data too long') });
    await h.win.mount(h.root);
    await flush();
    expect(document.querySelector('#qr-code .pairing-qr-error')?.textContent).toBe('data too long');
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    expect(h.server.statusRequests()).toHaveLength(2);
  });
});

describe('QRPairingWindow status checks', () => {
  it('add-device: "paired" shows the card, refreshes the device lists and stops checking', async () => {
    const h = harness(stale);
    h.server.status = () => [200, { status: 'paired' }];
    await h.win.mount(h.root);
    await flush();

    expect(document.querySelector('.pairing-qr-paired-title')?.textContent).toBe('Device paired');
    expect(document.getElementById('pairing-qr-white')!.classList.contains('pairing-qr-white--paired')).toBe(true);
    expect(document.getElementById('pairing-qr-instruction')!.hidden).toBe(true);
    expect(document.getElementById('pairing-timer-row')!.hidden).toBe(true);
    expect(document.querySelector('#qr-code svg[data-payload]')).toBeNull();
    expect(h.deps.emitDevicesRefresh).toHaveBeenCalledTimes(1);
    expect(h.left).toEqual([channelIds[0]]);
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs * 3);
    expect(h.server.statusRequests()).toHaveLength(1);
    h.show();
    await flush();
    expect(h.server.started).toBe(1);
  });

  it('sign-in: exchanges a one-time code once, stores, announces, then closes', async () => {
    const h = harness(null);
    let answer: (reply: Reply) => void = () => {};
    const pending: Array<(reply: Reply) => void> = [];
    h.server.status = () => new Promise<Reply>((resolve) => pending.push(resolve));
    await h.win.mount(h.root);
    await flush();
    // Three checks in flight at once: the first one, a wake-up and the timer.
    h.wakeups.get(channelIds[0]!)!({ e: 'ready' });
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    expect(pending).toHaveLength(3);
    for (answer of pending) answer([200, { status: 'ready', code: 'one-time' }]);
    await flush();
    await vi.advanceTimersByTimeAsync(10);

    expect(h.deps.exchangeDesktopAuthCode).toHaveBeenCalledTimes(1);
    expect(h.deps.exchangeDesktopAuthCode).toHaveBeenCalledWith('one-time');
    expect(h.deps.saveStoredSession).toHaveBeenCalledWith(signedIn);
    expect(h.deps.emitAuthChanged).toHaveBeenCalledWith({ toast: signedInToast });
    expect(h.calls).toEqual(['exchange', 'save', 'emit', 'close']);
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs * 2);
    expect(h.server.statusRequests()).toHaveLength(3);
  });

  it('sign-in: a failed exchange ends the flow with its text on the status line', async () => {
    const h = harness(null, { exchangeDesktopAuthCode: async () => Promise.reject(new Error('exchange_failed_400')) });
    h.server.status = () => [200, { status: 'ready', code: 'spent' }];
    await h.win.mount(h.root);
    await flush();
    expect(statusLine()).toBe('exchange_failed_400');
    expect(h.deps.saveStoredSession).not.toHaveBeenCalled();
    expect(h.deps.closeWindow).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    expect(h.server.statusRequests()).toHaveLength(1);
  });

  it.each([
    [404, { error: 'not_found' }, 'not_found', true],
    [410, { message: 'Pairing expired' }, 'Pairing expired', true],
    [401, {}, 'status_401', false],
    [500, { error: 'boom' }, 'boom', false],
  ])('a %i reply writes %j; it ends the flow: %s', async (status, body, message, ends) => {
    const h = harness(null);
    h.server.status = () => [status, body];
    await h.win.mount(h.root);
    await flush();
    expect(statusLine()).toBe(message);
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    expect(h.server.statusRequests()).toHaveLength(ends ? 1 : 2);
    expect(h.left).toEqual(ends ? [channelIds[0]] : []);
  });

  it('a reply that is not JSON shows the parse failure and checking goes on, even for a 410', async () => {
    const h = harness(null);
    h.server.status = () => [410, '<html>Gone</html>'];
    await h.win.mount(h.root);
    await flush();
    expect(statusLine()).not.toBe('');
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    expect(h.server.statusRequests()).toHaveLength(2);
  });

  it('wake-ups of the other mode start no check; a pending reply clears the status line', async () => {
    const h = harness(stale);
    h.server.status = () => [500, {}];
    await h.win.mount(h.root);
    await flush();
    expect(statusLine()).toBe('status_500');
    const wake = h.wakeups.get(channelIds[0]!)!;
    wake({ e: 'ready' });
    await flush();
    expect(h.server.statusRequests()).toHaveLength(1);
    h.server.status = () => [200, { status: 'pending' }];
    wake({ e: 'paired' });
    await flush();
    expect(h.server.statusRequests()).toHaveLength(2);
    expect(statusLine()).toBe('');
  });
});

describe('QRPairingWindow renewal', () => {
  it('the refresh button starts a new channel in the mode the stored session gives now', async () => {
    const h = harness(null);
    await h.win.mount(h.root);
    await flush();
    document.getElementById('header-refresh-btn')!.click();
    await flush();
    expect(h.server.started).toBe(2);
    expect(h.left).toEqual([channelIds[0]]);
    expect(document.querySelector('#qr-code svg')?.getAttribute('data-payload')).toBe(`lumvo://p?c=${channelIds[1]}`);
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    const polled = h.server.statusRequests().map((request) => new URL(request.url).searchParams.get('channel_id'));
    expect(polled).toEqual([channelIds[0], channelIds[1], channelIds[1]]);
  });

  it('a refresh whose setup fails replaces the QR view and leaves nothing running', async () => {
    const h = harness(null);
    await h.win.mount(h.root);
    await flush();
    h.server.startReply = () => [503, { error: 'unavailable' }];
    await h.win.onRefresh();
    await flush();
    expect(document.getElementById('qr-code')).toBeNull();
    expect(document.querySelector('.pairing-qr-error')?.textContent).toBe('unavailable');
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs * 2);
    expect(h.server.statusRequests()).toHaveLength(1);
  });

  it('a setup overtaken by a newer one leaves its channel and shows nothing of it', async () => {
    const h = harness(null);
    const joins: Array<() => void> = [];
    h.deps.subscribeWakeup = (channelId) =>
      new Promise((resolve) => joins.push(() => resolve({ dispose: () => h.left.push(channelId) })));
    const first = h.win.mount(h.root);
    await flush();
    const second = h.win.onRefresh();
    await flush();
    joins[1]!();
    await second;
    joins[0]!();
    await first;
    await flush();
    expect(h.left).toEqual([channelIds[0]]);
    expect(document.querySelector('#qr-code svg')?.getAttribute('data-payload')).toBe(`lumvo://p?c=${channelIds[1]}`);
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    const polled = new Set(h.server.statusRequests().map((request) => new URL(request.url).searchParams.get('channel_id')));
    expect(polled).toEqual(new Set([channelIds[1]]));
  });

  it('shown while its channel is fresh: one check, same code', async () => {
    const h = harness(null);
    await h.win.mount(h.root);
    await flush();
    h.show();
    await flush();
    expect(h.server.started).toBe(1);
    expect(h.server.statusRequests()).toHaveLength(2);
  });

  it('shown after the server ended the channel: a new code', async () => {
    const h = harness(null);
    await h.win.mount(h.root);
    await flush();
    h.server.status = (channelId) => (channelId === channelIds[0] ? [410, { error: 'expired' }] : [200, { status: 'pending' }]);
    h.show();
    await flush();
    expect(h.server.started).toBe(2);
    expect(document.querySelector('#qr-code svg')?.getAttribute('data-payload')).toBe(`lumvo://p?c=${channelIds[1]}`);
    expect(statusLine()).toBe('');
  });

  it('shown near the end of its channel (or after it ended at a poll): a new code without asking', async () => {
    const h = harness(null);
    await h.win.mount(h.root);
    await flush();
    h.now.value += pairingChannelLifetimeMs - 30_000;
    h.show();
    await flush();
    expect(h.server.started).toBe(2);
    expect(h.server.statusRequests().filter((r) => r.url.includes(channelIds[0]!))).toHaveLength(1);

    h.server.status = () => [410, { error: 'expired' }];
    await vi.advanceTimersByTimeAsync(pairingPollIntervalMs);
    expect(statusLine()).toBe('expired');
    h.server.status = () => [200, { status: 'pending' }];
    h.show();
    await flush();
    expect(h.server.started).toBe(3);
  });
});
