// Sign-in on the product's web pages: their addresses, the `auth` window that shows them,
// and the exchange of the one-time code the pages hand back for a session.
import { errorMessageOf } from '../foundation/errors.ts';
import type { DesktopSession } from '../foundation/session-rules.ts';
import { closeWindowAndWait, createWindow, getWindow, waitForWindowCreated } from '../native/windows.ts';
import { getWebOrigin } from './build-settings.ts';
import { callWebApiAnonymously, invalidPayload } from './web-api.ts';

export const authWindowLabel = 'auth';
export const signInTitle = 'Lumvo — Sign in';
export const signUpTitle = 'Lumvo — Create account';

const linkPath = '/auth/desktop/link';

function pageUrl(page: 'login' | 'signup'): string {
  return `${getWebOrigin()}/auth/${page}?desktop=1&next=${encodeURIComponent(linkPath)}`;
}

export function signInUrl(): string {
  return pageUrl('login');
}

export function signUpUrl(): string {
  return pageUrl('signup');
}

// Replaces any open `auth` window by a new one showing `url`, then shows and focuses it.
export async function openAuthWindow(url: string, title: string): Promise<void> {
  const existing = await getWindow(authWindowLabel);
  if (existing) {
    await closeWindowAndWait(existing);
  }
  const window = createWindow(authWindowLabel, {
    url,
    title,
    width: 480,
    height: 720,
    minWidth: 360,
    minHeight: 480,
    resizable: true,
    maximizable: true,
    minimizable: true,
    center: true,
    visible: true,
    focus: true,
    decorations: true,
    skipTaskbar: false,
  });
  await waitForWindowCreated(window);
  await window.show();
  await window.setFocus();
}

// Whether a sign-in that this desktop started is still pending: its `auth` window is open.
export async function isSignInPending(): Promise<boolean> {
  return (await getWindow(authWindowLabel)) !== null;
}

// Closes the `auth` window when one is open; a failure is only logged.
export async function closeAuthWindow(): Promise<void> {
  try {
    const window = await getWindow(authWindowLabel);
    if (window) {
      await closeWindowAndWait(window);
    }
  } catch (error) {
    console.warn('[desktop-auth] closing the sign-in window failed:', errorMessageOf(error));
  }
}

// Trades a one-time code for a session; stores nothing. The code goes as received.
export async function exchangeDesktopAuthCode(code: string): Promise<DesktopSession> {
  const body = await callWebApiAnonymously({
    method: 'POST',
    path: '/api/auth/desktop/exchange',
    body: { code },
    errorPrefix: 'exchange_failed',
  });
  const user = body.user;
  if (
    typeof body.access_token !== 'string' ||
    typeof body.refresh_token !== 'string' ||
    typeof user !== 'object' ||
    user === null ||
    typeof (user as { id?: unknown }).id !== 'string'
  ) {
    throw invalidPayload('exchange');
  }
  const { id, email } = user as { id: string; email?: unknown };
  return {
    access_token: body.access_token,
    refresh_token: body.refresh_token,
    user: { id, email: typeof email === 'string' ? email : null },
  };
}
