// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import type { DesktopSession } from '../../services/session.ts';

// A stand-in for the shared backend client: it counts clients and channels that are alive,
// joins every channel at once and answers every heartbeat update.
const backend = vi.hoisted(() => {
  type Handler = (message: { payload?: unknown }) => void;
  class Channel {
    handlers = new Map<string, Handler>();
    constructor(readonly name: string) {}
    on(_type: string, filter: { event: string }, handler: Handler) {
      this.handlers.set(filter.event, handler);
      return this;
    }
    subscribe(callback: (status: string) => void) {
      queueMicrotask(() => callback('SUBSCRIBED'));
      return this;
    }
    async send() {
      return 'ok';
    }
    deliver(event: string, payload: unknown) {
      this.handlers.get(event)?.({ payload });
    }
  }
  class Client {
    channels = new Set<Channel>();
    channel(name: string) {
      const channel = new Channel(name);
      this.channels.add(channel);
      return channel;
    }
    async removeChannel(channel: Channel) {
      this.channels.delete(channel);
    }
    from() {
      const chain = { update: () => chain, eq: () => chain, then: (resolve: (value: unknown) => void) => resolve({ error: null }) };
      return chain;
    }
  }
  const state = { shared: null as Client | null, made: 0, disposed: 0, Client };
  return state;
});

vi.mock('../../services/backend-client.ts', () => ({
  initBackendClient: vi.fn(async () => {
    backend.shared ??= (backend.made++, new backend.Client());
    return backend.shared;
  }),
  disposeBackendClient: vi.fn(() => {
    if (backend.shared) backend.disposed++;
    if (backend.shared) backend.shared.channels.clear();
    backend.shared = null;
  }),
  getBackendClient: () => backend.shared,
  requireBackendClient: () => {
    if (!backend.shared) throw new Error('desktop_auth_supabase_not_initialized');
    return backend.shared;
  },
}));
vi.mock('../../services/session.ts', () => ({
  loadStoredSession: vi.fn(),
  ensureFreshSession: vi.fn(async (session: unknown) => session),
  clearStoredSession: vi.fn(async () => {}),
  isSessionRefused: (error: unknown) => error instanceof Error && error.message === 'refused',
}));
vi.mock('../../services/devices.ts', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../services/devices.ts')>()),
  fetchDevices: vi.fn(),
  fetchProfile: vi.fn(async () => ({ email: 'me@example.test' })),
  registerDesktopDevice: vi.fn(async () => 'row-desk'),
  loadDeviceRowId: vi.fn(async () => 'row-desk'),
}));
vi.mock('../../services/transfer/inbox.ts', () => ({ startTransferInbox: vi.fn(async () => {}), stopTransferInbox: vi.fn() }));
vi.mock('../../services/tray-only.ts', () => ({
  loadTrayOnly: vi.fn(async () => true),
  saveTrayOnly: vi.fn(async () => {}),
  applyTrayOnly: vi.fn(async () => {}),
}));
vi.mock('../../services/sign-in-pages.ts', () => ({
  openAuthWindow: vi.fn(async () => {}),
  signInUrl: () => 'https://web.test/auth/login',
  signUpUrl: () => 'https://web.test/auth/signup',
  signInTitle: 'Lumvo — Sign in',
  signUpTitle: 'Lumvo — Create account',
}));
vi.mock('../../ui/report-error.ts', () => ({ reportError: vi.fn(async () => {}) }));
vi.mock('../../native/commands.ts', () => ({ showNotification: vi.fn(async () => {}) }));
vi.mock('../../native/process.ts', () => ({ exit: vi.fn(async () => {}) }));
vi.mock('../../native/events.ts', () => ({
  emitAuthChanged: vi.fn(async () => {}),
  emitSendOpen: vi.fn(async () => {}),
  onAuthChanged: vi.fn(async () => async () => {}),
  onDevicesRefresh: vi.fn(async () => async () => {}),
}));
vi.mock('../../native/send-ready.ts', () => ({ listenForSendReady: vi.fn() }));
vi.mock('../../native/windows.ts', () => ({
  createWindowAndWait: vi.fn(),
  currentWindow: vi.fn(() => ({ hide: vi.fn(async () => {}) })),
  getWindow: vi.fn(async () => null),
  onFocusChanged: vi.fn(async () => async () => {}),
}));

const { showNotification } = await import('../../native/commands.ts');
const events = await import('../../native/events.ts');
const windows = await import('../../native/windows.ts');
const { listenForSendReady } = await import('../../native/send-ready.ts');
const session = await import('../../services/session.ts');
const devices = await import('../../services/devices.ts');
const inbox = await import('../../services/transfer/inbox.ts');
const { MenuWindow } = await import('./menu-window.ts');

const signedIn: DesktopSession = { access_token: 'a', refresh_token: 'r', user: { id: 'user-1', email: 'me@example.test' } };
const recent = () => new Date(Date.now() - 60_000).toISOString();
const rows = () => [
  { id: 'row-desk', name: 'studio', type: 'desktop', platform: 'linux', last_seen: recent(), is_active: true, public_key: 'k' },
  { id: 'phone-1', name: 'Pixel <8>', type: 'mobile', platform: 'android', last_seen: null, is_active: true, public_key: 'p' },
];

const notifications = () => vi.mocked(showNotification).mock.calls.map((call) => call[1]);

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await vi.advanceTimersByTimeAsync(0);
}

async function mountMenu() {
  const root = document.createElement('div');
  document.body.replaceChildren(root);
  const menu = new MenuWindow();
  await menu.mount(root);
  await settle();
  const focus = vi.mocked(windows.onFocusChanged).mock.calls.at(-1)?.[0] as (focused: boolean) => void;
  return { menu, root, focus };
}

const presenceChannels = () => [...(backend.shared?.channels ?? [])].filter((channel) => channel.name.startsWith('account_presence:'));

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
  backend.shared = null;
  backend.made = 0;
  backend.disposed = 0;
  vi.mocked(session.loadStoredSession).mockResolvedValue(signedIn);
  vi.mocked(session.ensureFreshSession).mockImplementation(async (value) => value);
  vi.mocked(devices.fetchDevices).mockImplementation(async () => rows());
  vi.mocked(devices.registerDesktopDevice).mockResolvedValue('row-desk');
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

describe('lifecycle', () => {
  test('signed out: the guest layout, nothing started and no request', async () => {
    vi.mocked(session.loadStoredSession).mockResolvedValue(null);
    const { menu, root } = await mountMenu();
    expect(root.querySelector('#sign-in-btn')).not.toBeNull();
    expect(menu.presenceGeneration).toBe(1);
    expect(devices.fetchDevices).not.toHaveBeenCalled();
    expect(devices.registerDesktopDevice).not.toHaveBeenCalled();
    expect(backend.made).toBe(0);
  });

  test('signed in: registers, joins presence, starts the inbox and lists the devices', async () => {
    const { root } = await mountMenu();
    expect(devices.registerDesktopDevice).toHaveBeenCalledWith(signedIn);
    expect(inbox.startTransferInbox).toHaveBeenCalledWith(signedIn, 'row-desk');
    expect(presenceChannels().map((channel) => channel.name)).toEqual(['account_presence:user-1']);
    const names = [...root.querySelectorAll('#device-list .device-name')].map((element) => element.textContent);
    expect(names).toEqual(['studio', 'Pixel <8>']);
    expect(root.querySelector('.app-status')?.textContent).toBe('2 devices connected');
    expect(root.querySelector('.account-text')?.textContent).toBe('me@example.test');
    expect(notifications()).toEqual([]);
  });

  test('a session the device load renewed after a 401 is the one the realtime run starts with', async () => {
    const renewed: DesktopSession = { ...signedIn, access_token: 'a2', refresh_token: 'r2' };
    // The first read gives the session whose access token the backend refuses; the load
    // renews it and stores the successor, which every later read gives.
    vi.mocked(session.loadStoredSession).mockResolvedValueOnce(signedIn).mockResolvedValue(renewed);
    await mountMenu();
    const { initBackendClient } = await import('../../services/backend-client.ts');
    expect(vi.mocked(initBackendClient).mock.calls).toEqual([[renewed]]);
    expect(devices.registerDesktopDevice).toHaveBeenCalledWith(renewed);
    expect(inbox.startTransferInbox).toHaveBeenCalledWith(renewed, 'row-desk');
    vi.mocked(devices.fetchDevices).mockClear();
    await vi.advanceTimersByTimeAsync(45_000);
    expect(vi.mocked(devices.fetchDevices).mock.calls.at(-1)).toEqual([renewed]);
  });

  test('ten focus cycles leave one client, one presence channel, one heartbeat timer and one poll', async () => {
    const { focus } = await mountMenu();
    for (let i = 0; i < 10; i++) {
      focus(true);
      await settle();
    }
    expect(backend.made - backend.disposed).toBe(1);
    expect(presenceChannels()).toHaveLength(1);
    // The heartbeat and the device-list poll, nothing else.
    expect(vi.getTimerCount()).toBe(2);
    vi.mocked(devices.fetchDevices).mockClear();
    await vi.advanceTimersByTimeAsync(45_000);
    expect(devices.fetchDevices).toHaveBeenCalledTimes(1);
  });

  test('the layout shows at once with a loading row while the backend is slow', async () => {
    let answer: (value: ReturnType<typeof rows>) => void = () => {};
    vi.mocked(devices.fetchDevices).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const root = document.createElement('div');
    const menu = new MenuWindow();
    const mounted = menu.mount(root);
    await settle();
    expect(root.querySelector('#device-list')?.textContent).toBe('Loading devices…');
    expect(root.querySelector('#sign-out-btn')).not.toBeNull();
    answer(rows());
    await mounted;
    await settle();
    expect(root.querySelectorAll('#device-list .device-item')).toHaveLength(2);
  });

  // Where the popover meets a failed refresh: its own renewal, or (the access token still
  // looking fresh) the refresh that the device load or the poll makes after a 401, which is
  // how it finds a session the backend ended. Only the auth service's refusal signs out.
  const refused = new Error('refused');
  const offline = new TypeError('Failed to fetch');
  const couldNotLoad = 'Could not load account data: Failed to fetch';
  test.each([
    ['a refused renewal signs out, silently', 'renewal', refused, true, [], 0],
    ['a renewal without network keeps the sign-in and the last list', 'renewal', offline, false, [couldNotLoad], 0],
    ['a refused refresh in the device load signs out, silently', 'load', refused, true, [], 0],
    ['a device load without network keeps the sign-in, the list and the poll', 'load', offline, false, [couldNotLoad], 2],
    ['a refused refresh in the poll signs out, silently', 'poll', refused, true, [], 0],
    ['a poll without network keeps the sign-in, the list and the poll', 'poll', offline, false, [], 2],
  ] as const)('%s', async (_name, where, failure, signedOut, notices, timers) => {
    const { root, focus } = await mountMenu();
    if (where === 'renewal') {
      vi.mocked(session.ensureFreshSession).mockRejectedValue(failure);
      vi.mocked(devices.fetchDevices).mockRejectedValue(offline);
    } else {
      vi.mocked(devices.fetchDevices).mockRejectedValue(failure);
    }
    vi.mocked(showNotification).mockClear();
    if (where === 'poll') await vi.advanceTimersByTimeAsync(45_000);
    else focus(true);
    await settle();
    expect(vi.mocked(session.clearStoredSession).mock.calls.length > 0).toBe(signedOut);
    expect(root.querySelector('#sign-in-btn') !== null).toBe(signedOut);
    expect(notifications()).toEqual(notices);
    // Signed out: presence, inbox, client and poll all stopped.
    expect(vi.getTimerCount()).toBe(timers);
    if (signedOut) {
      expect(events.emitAuthChanged).toHaveBeenCalledWith({});
      expect(backend.shared).toBeNull();
    } else {
      const names = [...root.querySelectorAll('#device-list .device-name')].map((element) => element.textContent);
      expect(names).toEqual(['studio', 'Pixel <8>']);
    }
  });

  test('a failed registration tells it once and starts neither presence, inbox nor poll', async () => {
    vi.mocked(devices.registerDesktopDevice).mockRejectedValue(new Error('register_desktop_500'));
    await mountMenu();
    expect(notifications()).toEqual(['Could not start presence: register_desktop_500']);
    expect(presenceChannels()).toHaveLength(0);
    expect(inbox.startTransferInbox).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  test('a failed inbox is told, and presence and the poll still run', async () => {
    vi.mocked(inbox.startTransferInbox).mockRejectedValueOnce(new Error('transfers_realtime_subscribe_timeout'));
    await mountMenu();
    expect(notifications()).toEqual(['Could not subscribe to incoming transfers: transfers_realtime_subscribe_timeout']);
    expect(presenceChannels()).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(2);
  });

  test('a run overtaken by a newer one reports nothing when it fails', async () => {
    const { focus } = await mountMenu();
    let failFirst: (error: Error) => void = () => {};
    vi.mocked(devices.registerDesktopDevice)
      .mockImplementationOnce(() => new Promise((_resolve, reject) => (failFirst = reject)))
      .mockResolvedValueOnce('row-desk');
    vi.mocked(showNotification).mockClear();
    focus(true);
    await settle();
    focus(true);
    await settle();
    failFirst(new Error('register_desktop_502'));
    await settle();
    expect(notifications()).toEqual([]);
    expect(presenceChannels()).toHaveLength(1);
  });
});

describe('presence in the view', () => {
  test('a pulse redraws only the list and the status line', async () => {
    const { root } = await mountMenu();
    const trayBox = root.querySelector<HTMLInputElement>('#tray-only-checkbox');
    const phoneMeta = () => root.querySelector('[data-device-id="phone-1"] .device-meta-text')?.textContent;
    expect(phoneMeta()).toBe('Never');
    presenceChannels()[0].deliver('pulse', { device_id: 'phone-1', at: new Date().toISOString() });
    expect(phoneMeta()).toBe('Online');
    expect(root.querySelector('#tray-only-checkbox')).toBe(trayBox);
  });

  test('a revocation of this desktop stops everything, clears the session and says so', async () => {
    await mountMenu();
    const channel = presenceChannels()[0];
    channel.deliver('device_revoked', { device_id: ' ROW-DESK ' });
    await settle();
    expect(session.clearStoredSession).toHaveBeenCalled();
    expect(notifications()).toEqual(['This device was removed from your account.']);
    expect(events.emitAuthChanged).toHaveBeenCalledWith({ toast: 'This device was removed from your account.' });
    expect(backend.shared).toBeNull();
    expect(inbox.stopTransferInbox).toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('actions', () => {
  test('Sign Out clears the session and tells every window, without a request', async () => {
    const { root } = await mountMenu();
    vi.mocked(devices.fetchDevices).mockClear();
    root.querySelector<HTMLElement>('#sign-out-btn')?.click();
    await settle();
    expect(session.clearStoredSession).toHaveBeenCalledTimes(1);
    expect(events.emitAuthChanged).toHaveBeenCalledWith({});
    expect(devices.fetchDevices).not.toHaveBeenCalled();
  });

  test('an auth change with a toast refreshes first and then shows it', async () => {
    const { menu, root } = await mountMenu();
    vi.mocked(session.loadStoredSession).mockResolvedValue(null);
    vi.mocked(showNotification).mockClear();
    await menu.handleAuthChangedFromApp('Signed in and paired successfully!');
    expect(root.querySelector('#sign-in-btn')).not.toBeNull();
    expect(notifications()).toEqual(['Signed in and paired successfully!']);
    await menu.handleAuthChangedFromApp('');
    expect(notifications()).toHaveLength(1);
  });

  test('Quick Send to a send window made on demand waits until its page listens', async () => {
    const { root } = await mountMenu();
    const order: string[] = [];
    const made = { show: vi.fn(async () => void order.push('show')), setFocus: vi.fn(async () => void order.push('focus')) };
    vi.mocked(windows.createWindowAndWait).mockResolvedValue(made as never);
    let announce: (ready: boolean) => void = () => {};
    const dispose = vi.fn();
    vi.mocked(listenForSendReady).mockResolvedValue({ ready: new Promise((resolve) => (announce = resolve)), dispose });
    vi.mocked(events.emitSendOpen).mockImplementation(async () => void order.push('send-open'));

    root.querySelector<HTMLElement>('#menu-qs-image')?.click();
    await settle();
    expect(events.emitSendOpen).not.toHaveBeenCalled();
    announce(true);
    await settle();
    expect(events.emitSendOpen).toHaveBeenCalledWith({ contentType: 'image' });
    expect(order).toEqual(['send-open', 'show', 'focus']);
    expect(dispose).toHaveBeenCalled();
  });

  test('Quick Send to an existing send window sends the kind at once, then shows it', async () => {
    const { root } = await mountMenu();
    const order: string[] = [];
    const existing = { show: vi.fn(async () => void order.push('show')), setFocus: vi.fn(async () => void order.push('focus')) };
    vi.mocked(windows.getWindow).mockResolvedValueOnce(existing as never);
    vi.mocked(events.emitSendOpen).mockImplementation(async () => void order.push('send-open'));
    root.querySelector<HTMLElement>('#menu-qs-url')?.click();
    await settle();
    expect(events.emitSendOpen).toHaveBeenCalledWith({ contentType: 'url' });
    expect(order).toEqual(['send-open', 'show', 'focus']);
    expect(listenForSendReady).not.toHaveBeenCalled();
  });
});
