// The hosted backend's client (@supabase/supabase-js): the window's shared client, which
// only the popover makes and which carries presence and the inbox, and short-lived clients
// for one refresh or one pipeline run.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

import { errorMessageOf } from '../foundation/errors.ts';
import { toDesktopSession, type DesktopSession } from '../foundation/session-rules.ts';
import { getBackendConfig } from './build-settings.ts';
import { realtimeOptions } from './realtime.ts';
import { loadStoredSession, saveStoredSession } from './session-store.ts';

export { getBackendConfig, getWebOrigin, type BackendConfig } from './build-settings.ts';

export type BackendClient = SupabaseClient;

let sharedClient: BackendClient | null = null;
let removeSessionListener: (() => void) | null = null;

// Refresh tokens rotate, and the backend ends the whole session when a spent one comes
// back after its short grace. Windows refresh on their own, so the token a client holds
// may already have been spent by another window, which stored its successor. Every refresh
// request therefore carries the newest stored refresh token when the store holds a
// different one.
export function newestRefreshTokenFetch(baseFetch: typeof fetch = (...args) => fetch(...args)): typeof fetch {
  return async (input, init) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    if (init?.method === 'POST' && typeof init.body === 'string' && isRefreshRequest(url)) {
      const stored = await loadStoredSession().catch(() => null);
      const body = JSON.parse(init.body) as { refresh_token?: unknown };
      if (stored && stored.refresh_token !== '' && stored.refresh_token !== body.refresh_token) {
        init = { ...init, body: JSON.stringify({ ...body, refresh_token: stored.refresh_token }) };
      }
    }
    return baseFetch(input, init);
  };
}

function isRefreshRequest(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.pathname.endsWith('/auth/v1/token') && parsed.searchParams.get('grant_type') === 'refresh_token';
  } catch {
    return false;
  }
}

export interface ClientOptions {
  // Refresh the session in the background (the shared client only).
  autoRefresh: boolean;
}

let clientsMade = 0;

// A client of the configured backend. Sessions are never kept in web storage and never
// taken from the page address. A window holds its shared client and standalone ones beside
// it; as none keeps its session in storage, each gets a storage key of its own, so they share
// no session slot or lock (and supabase-js has no cause to warn about several clients).
export function createBackendClient({ autoRefresh }: ClientOptions): BackendClient {
  const { url, anonKey } = getBackendConfig();
  clientsMade += 1;
  return createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: autoRefresh, detectSessionInUrl: false, storageKey: `lumvo-client-${clientsMade}` },
    global: { fetch: newestRefreshTokenFetch() },
    realtime: realtimeOptions,
  });
}

// A client for one refresh, one pipeline run or one pairing: no background refresh. Give it
// to `disposeClient` when done.
export function createStandaloneClient(): BackendClient {
  return createBackendClient({ autoRefresh: false });
}

// Stops everything a client may still do by itself: background refresh (and its visibility
// listener), its channels and its realtime connection. A dropped client must never present
// a spent token later.
export function disposeClient(client: BackendClient): void {
  void client.auth.stopAutoRefresh().catch((error: unknown) => console.warn('[desktop-auth] stop refresh failed:', error));
  void client
    .removeAllChannels()
    .catch((error: unknown) => console.warn('[desktop-auth] removing channels failed:', error))
    .finally(() => client.realtime.disconnect());
}

export function getBackendClient(): BackendClient | null {
  return sharedClient;
}

export function requireBackendClient(): BackendClient {
  if (!sharedClient) {
    throw new Error('desktop_auth_supabase_not_initialized');
  }
  return sharedClient;
}

// The window's shared client, made when missing, holding `session`. Calls that start
// together make one client (no wait between the test and the making); the last session
// set wins.
export async function initBackendClient(session: DesktopSession): Promise<BackendClient> {
  if (!sharedClient) {
    const client = createBackendClient({ autoRefresh: true });
    // The library announces the session it holds again as "SIGNED_IN" each time the page
    // becomes visible (the popover opening from the tray). Another window may have spent
    // that refresh token meanwhile; written back, it would be the token the next renewal
    // presents, and the backend ends the session for every window when a spent token comes
    // back late. So only a pair the client has not announced before is stored.
    let announcedRefreshToken: string | null = null;
    const { data } = client.auth.onAuthStateChange((event, backendSession) => {
      if ((event === 'TOKEN_REFRESHED' || event === 'SIGNED_IN') && backendSession) {
        if (backendSession.refresh_token === announcedRefreshToken) return;
        announcedRefreshToken = backendSession.refresh_token;
        saveStoredSession(toDesktopSession(backendSession)).catch((error: unknown) =>
          console.error('[Session] storing the renewed session failed:', errorMessageOf(error)),
        );
      }
    });
    sharedClient = client;
    removeSessionListener = () => data.subscription.unsubscribe();
  }
  const client = sharedClient;
  const { error } = await client.auth.setSession({
    access_token: session.access_token,
    refresh_token: session.refresh_token,
  });
  if (error) {
    throw new Error(error.message);
  }
  return client;
}

// Drops the shared client; nothing is sent to the backend.
export function disposeBackendClient(): void {
  removeSessionListener?.();
  removeSessionListener = null;
  const client = sharedClient;
  sharedClient = null;
  if (client) {
    disposeClient(client);
  }
}

// Hands `session` to the shared client when there is one; never fails.
export async function syncBackendSession(session: DesktopSession): Promise<void> {
  if (!sharedClient) {
    return;
  }
  try {
    const { error } = await sharedClient.auth.setSession({
      access_token: session.access_token,
      refresh_token: session.refresh_token,
    });
    if (error) {
      console.warn('[desktop-auth] sync setSession failed:', error.message);
    }
  } catch (error) {
    console.warn('[desktop-auth] sync setSession failed:', errorMessageOf(error));
  }
}
