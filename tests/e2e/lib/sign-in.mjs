// Two ways to a signed-in desktop. `signInThroughAuthWindow` is the user's: the popover's
// Sign In (or Sign Up) button opens the `auth` window on the backend's page, the form is
// typed into through WebDriver, the page's link hands the one-time code back as a "lumvo"
// deep link, and the popover's window exchanges it. `signInQuickly` is for cases that only
// need a signed-in desktop: it stores an account's session the way a sign-in does and
// tells every window.
import { waitUntil } from './wait.mjs';

export const authLabel = 'auth';

// Opens the `auth` window from the popover's guest layout: `page` "sign-in" or "sign-up".
export async function openAuthWindowFromPopover(app, page = 'sign-in') {
  await app.click('main', page === 'sign-up' ? '#sign-up-btn' : '#sign-in-btn');
  await app.waitForWindow(authLabel, 15000);
}

// Types the account into the open `auth` window's form and submits it; with `signUp` the
// page is the sign-up page and the account is created there.
export async function submitAuthForm(app, account) {
  await app.type(authLabel, 'input[name="email"]', account.email, 15000);
  await app.type(authLabel, 'input[name="password"]', account.password);
  await app.click(authLabel, 'button[type="submit"]');
}

// The whole sign-in as a user does it; resolves once the desktop holds the account's
// session (the stored session names its user).
export async function signInThroughAuthWindow(app, account, { page = 'sign-in' } = {}) {
  await openAuthWindowFromPopover(app, page);
  await submitAuthForm(app, account);
  await waitForStoredUser(app, account.email, 20000);
}

// Stores `account`'s session as the sign-in would and sends "lumvo-auth-changed".
export async function signInQuickly(app, account) {
  const stored = await app.runAsync(
    'main',
    `const b = window.__BRIDGE__;
     const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
     await b.invoke('plugin:store|set', { rid, key: 'desktop_session', value: args[0] });
     await b.invoke('plugin:store|save', { rid });
     await b.invoke('plugin:event|emit', { event: 'lumvo-auth-changed', payload: {} });`,
    [account.desktopSession],
  );
  if (stored.error) throw new Error(`storing the session failed: ${stored.error}`);
}

// The session the desktop holds right now (read through the store from `label`), or null.
export async function storedSession(app, label = 'main') {
  const read = await app.runAsync(
    label,
    `const b = window.__BRIDGE__;
     const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
     const [value, exists] = await b.invoke('plugin:store|get', { rid, key: 'desktop_session' });
     return exists ? value : null;`,
  );
  if (read.error) throw new Error(`reading the session failed: ${read.error}`);
  return read.value;
}

export function waitForStoredUser(app, email, timeoutMs = 15000) {
  return waitUntil(
    async () => {
      const session = await storedSession(app);
      return session?.user?.email === email ? session : null;
    },
    `a stored session of ${email}`,
    timeoutMs,
  );
}
