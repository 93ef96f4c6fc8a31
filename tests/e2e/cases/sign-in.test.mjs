// Signing the desktop in as a user does: the popover's buttons open the `auth` window on
// the backend's pages, the form is typed into, and the page's "lumvo" link ends the
// sign-in, also when a second start of the application delivers it. A "lumvo" link that no
// sign-in of this desktop asked for changes nothing.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { desktopBinary } from '../lib/app.mjs';
import { startFrontEnd } from '../lib/front-end.mjs';
import { authLabel, openAuthWindowFromPopover, storedSession, submitAuthForm, waitForStoredUser } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';

let setup;
let backend;
let desktop;
let app;

before(async () => {
  setup = await startFrontEnd();
  ({ backend, desktop, app } = setup);
});

after(async () => {
  await setup?.stop();
});

let accounts = 0;
const newAccount = () => ({ email: `sign-in-${Date.now()}-${accounts++}@example.test`, password: 'a long test password' });

// The popover comes back as when the user clicks the tray icon again.
async function showPopover() {
  await app.invoke('main', 'plugin:window|show', { label: 'main' });
}

// The `auth` window as it is now (it may have been replaced since the last look).
async function authWindow() {
  await app.refreshWindows();
  const title = await app.invoke('main', 'plugin:window|title', { label: authLabel });
  const href = await app.run(authLabel, 'return location.href;');
  return { title: title.value, url: new URL(href) };
}

// What a browser would do on the web pages: sign up, then take the link page's code.
async function codeFromWebPages(account) {
  const signup = await fetch(`${backend.origin}/auth/signup?desktop=1&next=%2Fauth%2Fdesktop%2Flink`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(account).toString(),
    redirect: 'manual',
  });
  const cookie = signup.headers.get('set-cookie').split(';')[0];
  const link = await (await fetch(`${backend.origin}/auth/desktop/link`, { headers: { Cookie: cookie } })).text();
  return /code=([A-Za-z0-9_-]+)/.exec(link)[1];
}

async function signOut() {
  const done = await app.runAsync('main', `const b = window.__BRIDGE__;
     const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
     await b.invoke('plugin:store|delete', { rid, key: 'desktop_session' });
     await b.invoke('plugin:store|save', { rid });
     await b.invoke('plugin:event|emit', { event: 'lumvo-auth-changed', payload: {} });`);
  assert.equal(done.error, undefined);
  await app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 15000);
}

test('Sign Up replaces an open sign-in window, and its form signs the desktop in', async () => {
  await app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 15000);
  await app.screenshot('main', 'popover-signed-out');
  await openAuthWindowFromPopover(app, 'sign-in');
  const signIn = await authWindow();
  assert.equal(signIn.title, 'Lumvo — Sign in');
  assert.equal(signIn.url.pathname, '/auth/login');
  assert.equal(signIn.url.search, '?desktop=1&next=%2Fauth%2Fdesktop%2Flink');

  await showPopover();
  await app.click('main', '#sign-up-btn');
  await waitUntil(async () => (await authWindow().catch(() => null))?.title === 'Lumvo — Create account', 'the sign-up window', 15000);
  const all = await app.invoke('main', 'plugin:window|get_all_windows');
  assert.equal(all.value.filter((label) => label === authLabel).length, 1);
  const signUp = await authWindow();
  assert.equal(signUp.url.pathname, '/auth/signup');
  await app.element(authLabel, 'input[name="email"]', 15000);
  await app.screenshot(authLabel, 'auth-window-sign-up');

  const account = newAccount();
  await submitAuthForm(app, account);
  const session = await waitForStoredUser(app, account.email, 20000);
  // Something visible happens: the sign-in window goes and the popover shows the account.
  await app.waitForNoWindow(authLabel, 15000);
  await app.waitIn('main', "return document.getElementById('sign-in-btn') === null", 15000);
  await showPopover();
  await app.screenshot('main', 'popover-signed-in');

  // The tokens live in the keyring, never in the store file.
  assert.deepEqual(JSON.parse(await desktop.secret('desktop_session')), session);
  const file = desktop.readStoreFile() ?? {};
  assert.equal('desktop_session' in file, false);
  assert.equal('desktop_transfer_nacl_secret_b64' in file, false);
  assert.ok(!JSON.stringify(file).includes(session.refresh_token));
});

test('the link handed over by a second start of the application ends a pending sign-in', async () => {
  await signOut();
  await openAuthWindowFromPopover(app, 'sign-in');
  const account = newAccount();
  const code = await codeFromWebPages(account);
  const second = await desktop.exec(desktopBinary, [`lumvo://auth/callback?code=${code}`]);
  assert.equal(second.code, 0, second.stderr);
  await waitForStoredUser(app, account.email, 20000);
  await app.waitForNoWindow(authLabel, 15000);
  assert.equal(desktop.notifications().some((n) => n.title === 'Sign in failed'), false);
});

test('a "lumvo" link that no sign-in of this desktop asked for changes nothing', async () => {
  const before = await storedSession(app);
  const stranger = newAccount();
  const code = await codeFromWebPages(stranger);
  await backend.clearRequests();
  const second = await desktop.exec(desktopBinary, [`lumvo://auth/callback?code=${code}`]);
  assert.equal(second.code, 0, second.stderr);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.deepEqual(await storedSession(app), before);
  assert.equal((await backend.requests()).some((entry) => entry.path === '/api/auth/desktop/exchange'), false);
  assert.equal(desktop.notifications().some((n) => n.title === 'Sign in failed'), false);
  // The code was not spent: the browser's own desktop could still use it.
  const exchange = await fetch(`${backend.origin}/api/auth/desktop/exchange`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code }),
  });
  assert.equal(exchange.status, 200);
});

test("the popover's realtime channels join again after the backend drops them", async () => {
  // Signed in by the previous cases; the popover's realtime run holds presence and the inbox.
  await waitUntil(async () => (await backend.realtimeState()).connections >= 1, 'the popover to connect', 20000);
  const before = (await backend.requests()).at(-1)?.seq ?? 0;
  await backend.realtime({ drop_connections: true });
  await waitUntil(
    async () => {
      const topics = (await backend.requests(before))
        .filter((entry) => entry.kind === 'realtime_frame' && entry.frame?.[3] === 'phx_join')
        .map((entry) => entry.frame[2]);
      return topics.some((t) => t.startsWith('realtime:transfers_rx_')) && topics.some((t) => t.startsWith('realtime:account_presence:'));
    },
    'the inbox and presence channels to join again',
    20000,
  );
});
