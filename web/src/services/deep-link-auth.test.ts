import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const fakes = vi.hoisted(() => ({
  pending: true,
  exchange: vi.fn<(code: string) => Promise<unknown>>(),
  closeAuthWindow: vi.fn<() => Promise<void>>(),
  save: vi.fn<(session: unknown) => Promise<void>>(),
  emitAuthChanged: vi.fn<(payload: unknown) => Promise<void>>(),
  notify: vi.fn<(title: string, body: string) => Promise<void>>(),
  startUrls: vi.fn<() => Promise<string[]>>(),
  onNewUrls: vi.fn<(handler: (urls: string[]) => void) => Promise<() => Promise<void>>>(),
}));

vi.mock('./sign-in-pages.ts', () => ({
  isSignInPending: async () => fakes.pending,
  exchangeDesktopAuthCode: fakes.exchange,
  closeAuthWindow: fakes.closeAuthWindow,
}));
vi.mock('./session.ts', () => ({ saveStoredSession: fakes.save }));
vi.mock('../native/events.ts', () => ({ emitAuthChanged: fakes.emitAuthChanged }));
vi.mock('../native/commands.ts', () => ({ showNotification: fakes.notify }));
vi.mock('../native/deep-link.ts', () => ({ getStartUrls: fakes.startUrls, onNewUrls: fakes.onNewUrls }));

const session = { access_token: 'a', refresh_token: 'r', user: { id: 'u', email: 'e@x.test' } };

// A fresh module per test: the codes a window has taken live as long as its page.
async function load() {
  vi.resetModules();
  return { ...(await import('./deep-link-auth.ts')), ...(await import('../foundation/app-refresh.ts')) };
}

describe('handleDeepLinkUrls', () => {
  beforeEach(() => {
    fakes.pending = true;
    for (const fake of [fakes.exchange, fakes.closeAuthWindow, fakes.save, fakes.emitAuthChanged, fakes.notify]) {
      fake.mockReset().mockResolvedValue(undefined);
    }
    fakes.exchange.mockResolvedValue(session);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it('signs in with a pending sign-in: exchange, store, refresh, event, then the sign-in window closes', async () => {
    const { handleDeepLinkUrls, onAppRefresh } = await load();
    const order: string[] = [];
    fakes.save.mockImplementation(async () => void order.push('save'));
    fakes.emitAuthChanged.mockImplementation(async () => void order.push('emit'));
    fakes.closeAuthWindow.mockImplementation(async () => void order.push('close'));
    const removeRefresh = onAppRefresh(() => order.push('refresh'));
    await handleDeepLinkUrls(['https://x.test/?code=nope', 'lumvo://auth/callback?code=c1']);
    removeRefresh();
    expect(fakes.exchange).toHaveBeenCalledWith('c1');
    expect(fakes.save).toHaveBeenCalledWith(session);
    expect(fakes.emitAuthChanged).toHaveBeenCalledWith({});
    expect(order).toEqual(['save', 'refresh', 'emit', 'close']);
    expect(fakes.notify).not.toHaveBeenCalled();
  });

  it('ignores a link when no sign-in of this desktop is pending', async () => {
    const { handleDeepLinkUrls } = await load();
    fakes.pending = false;
    await handleDeepLinkUrls(['lumvo://auth/callback?code=forged']);
    expect(fakes.exchange).not.toHaveBeenCalled();
    expect(fakes.save).not.toHaveBeenCalled();
    expect(fakes.notify).not.toHaveBeenCalled();
    expect(console.warn).toHaveBeenCalled();
  });

  it('exchanges a code once when the link page delivers it twice', async () => {
    const { handleDeepLinkUrls } = await load();
    await Promise.all([handleDeepLinkUrls(['lumvo://a?code=twice']), handleDeepLinkUrls(['lumvo://b?code=twice'])]);
    await handleDeepLinkUrls(['lumvo://c?code=twice']);
    expect(fakes.exchange).toHaveBeenCalledOnce();
    expect(fakes.notify).not.toHaveBeenCalled();
  });

  it.each([
    ['the exchange fails', () => fakes.exchange.mockRejectedValue(new Error('invalid_exchange_payload')), 'invalid_exchange_payload'],
    ['the store fails', () => fakes.save.mockRejectedValue('store save failed'), 'store save failed'],
    ['the event bus fails', () => fakes.emitAuthChanged.mockRejectedValue(new Error('bus down')), 'bus down'],
  ])('tells "Sign in failed" when %s, and keeps the sign-in window', async (_, arrange, text) => {
    const { handleDeepLinkUrls } = await load();
    arrange();
    await handleDeepLinkUrls(['lumvo://x?code=c2']);
    expect(fakes.notify).toHaveBeenCalledWith('Sign in failed', text);
    expect(fakes.closeAuthWindow).not.toHaveBeenCalled();
  });

  it('does nothing without a code', async () => {
    const { handleDeepLinkUrls } = await load();
    await handleDeepLinkUrls(['lumvo://auth/callback?code=', 'mailto:x@y.test']);
    expect(fakes.exchange).not.toHaveBeenCalled();
    expect(fakes.notify).not.toHaveBeenCalled();
  });
});

describe('initDesktopAuthDeepLink', () => {
  beforeEach(() => {
    fakes.exchange.mockReset().mockResolvedValue(session);
    fakes.startUrls.mockReset();
    fakes.onNewUrls.mockReset().mockResolvedValue(async () => {});
  });

  it('handles the start URLs before it listens for new ones', async () => {
    const { initDesktopAuthDeepLink } = await load();
    const order: string[] = [];
    fakes.startUrls.mockResolvedValue(['lumvo://x?code=at-start']);
    fakes.exchange.mockImplementation(async () => {
      order.push('exchange');
      return session;
    });
    fakes.onNewUrls.mockImplementation(async () => {
      order.push('listen');
      return async () => {};
    });
    await initDesktopAuthDeepLink();
    expect(order).toEqual(['exchange', 'listen']);
  });

  it('fails when the listener cannot be registered', async () => {
    const { initDesktopAuthDeepLink } = await load();
    fakes.startUrls.mockResolvedValue([]);
    fakes.onNewUrls.mockRejectedValue(new Error('Command plugin:event|listen not allowed by ACL'));
    await expect(initDesktopAuthDeepLink()).rejects.toThrow('not allowed');
    expect(fakes.exchange).not.toHaveBeenCalled();
  });
});
