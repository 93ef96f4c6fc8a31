// The stored sign-in and the rule that makes its access token fresh before it is sent.
import { isAuthApiError } from '@supabase/supabase-js';

import { errorMessageOf } from '../foundation/errors.ts';
import { isAccessTokenExpiring, toDesktopSession, type DesktopSession } from '../foundation/session-rules.ts';
import {
  createStandaloneClient,
  disposeBackendClient,
  disposeClient,
  getBackendClient,
  type BackendClient,
} from './backend-client.ts';
import { deleteStoredSession, loadStoredSession, saveStoredSession } from './session-store.ts';

export { loadStoredSession, saveStoredSession };
export type { DesktopSession };

// A refresh that failed. `refused` is true only when the auth service turned the refresh
// token down (an invalid or spent grant): then the sign-in is over. Any other failure (no
// answer, a 5xx, a strange answer) keeps the stored session for the next try.
export class SessionRefreshError extends Error {
  constructor(
    message: string,
    readonly refused: boolean,
  ) {
    super(message);
    this.name = 'SessionRefreshError';
  }
}

// True when `error` says the backend refused the session, so the caller should sign out.
export function isSessionRefused(error: unknown): boolean {
  return error instanceof SessionRefreshError && error.refused;
}

// Signs this desktop out locally. The shared client goes first, so that no late token
// event of it can write the session back after it was removed.
export async function clearStoredSession(): Promise<void> {
  disposeBackendClient();
  await deleteStoredSession();
}

async function refreshThrough(client: BackendClient, refreshToken: string): Promise<DesktopSession> {
  let result: Awaited<ReturnType<BackendClient['auth']['refreshSession']>>;
  try {
    result = await client.auth.refreshSession({ refresh_token: refreshToken });
  } catch (error) {
    throw new SessionRefreshError(errorMessageOf(error), false);
  }
  const { data, error } = result;
  if (error) {
    throw new SessionRefreshError(error.message, isRefusal(error));
  }
  if (!data.session) {
    throw new SessionRefreshError('session_refresh_failed', false);
  }
  const session = toDesktopSession(data.session);
  await saveStoredSession(session);
  return session;
}

// A 4xx answer of the auth service to a refresh is its verdict on the token; 408 and 429
// only say "not now".
function isRefusal(error: unknown): boolean {
  return isAuthApiError(error) && error.status >= 400 && error.status < 500 && error.status !== 408 && error.status !== 429;
}

// Refreshes through a client made for this one call and stores the result.
async function refreshSessionStandalone(session: DesktopSession): Promise<DesktopSession> {
  const client = createStandaloneClient();
  try {
    return await refreshThrough(client, session.refresh_token);
  } finally {
    disposeClient(client);
  }
}

let refreshInFlight: Promise<DesktopSession> | null = null;

// The session while its access token has at least two minutes left; else a refreshed,
// stored one. At most one refresh runs per window, shared by every caller that finds it
// running.
export function ensureFreshSession(session: DesktopSession): Promise<DesktopSession> {
  if (!isAccessTokenExpiring(session.access_token)) {
    return Promise.resolve(session);
  }
  if (refreshInFlight) {
    return refreshInFlight;
  }
  const refresh = refreshNewest(session).finally(() => {
    if (refreshInFlight === refresh) {
      refreshInFlight = null;
    }
  });
  refreshInFlight = refresh;
  return refresh;
}

// The server refused `session`'s access token (401) although its `exp` has not come: a
// sign-out elsewhere or a revocation of issued tokens. A newer stored session that another
// window renewed meanwhile is taken as it is; else the newest refresh token is spent. Shares
// the window's one refresh in flight with `ensureFreshSession`.
export function renewRefusedSession(session: DesktopSession): Promise<DesktopSession> {
  if (refreshInFlight) {
    return refreshInFlight;
  }
  const refresh = (async () => {
    const stored = await loadStoredSession().catch(() => null);
    if (stored && stored.access_token !== session.access_token && !isAccessTokenExpiring(stored.access_token)) {
      return stored;
    }
    const current = stored && stored.refresh_token !== session.refresh_token ? stored : session;
    const client = getBackendClient();
    return client ? refreshThrough(client, current.refresh_token) : refreshSessionStandalone(current);
  })().finally(() => {
    if (refreshInFlight === refresh) {
      refreshInFlight = null;
    }
  });
  refreshInFlight = refresh;
  return refresh;
}

// Another window may have renewed the session meanwhile, spending the refresh token in
// hand: a refresh with it after the backend's short reuse grace would end the session for
// every window. The stored session is read again and used when it carries another token.
async function refreshNewest(session: DesktopSession): Promise<DesktopSession> {
  const stored = await loadStoredSession().catch(() => null);
  let current = session;
  if (stored && stored.refresh_token !== session.refresh_token) {
    if (!isAccessTokenExpiring(stored.access_token)) {
      return stored;
    }
    current = stored;
  }
  const client = getBackendClient();
  return client ? refreshThrough(client, current.refresh_token) : refreshSessionStandalone(current);
}
