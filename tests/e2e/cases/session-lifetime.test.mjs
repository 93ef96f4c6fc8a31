// A signed-in desktop keeps its session across a restart of the application, an expired
// access token and an outage of the backend, and loses it only when the backend refuses it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { startFrontEnd } from '../lib/front-end.mjs';
import { signInQuickly, storedSession, waitForStoredUser } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { countRequests, lastRequestSeq } from './popover-support.mjs';

let setup;
let account;

before(async () => {
  setup = await startFrontEnd();
  account = await setup.backend.createAccount();
});

after(async () => {
  await setup?.stop();
});

const signedInLayout = () => setup.app.waitIn('main', "return document.getElementById('sign-out-btn') !== null", 20000);

// A heartbeat sent from now on: the popover's realtime run is up.
async function heartbeat() {
  const since = await lastRequestSeq(setup.backend);
  await waitUntil(async () => countRequests(await setup.backend.requests(since), 'PATCH', '/rest/v1/devices') >= 1, 'a heartbeat', 15000);
}

// What the popover does on a sign-in change, a focus or a refresh: a new realtime run.
async function restartPopover() {
  const sent = await setup.app.invoke('main', 'plugin:event|emit', { event: 'lumvo-auth-changed', payload: {} });
  assert.equal(sent.error, undefined);
}

async function storeSession(session) {
  const stored = await setup.app.runAsync(
    'main',
    `const b = window.__BRIDGE__;
     const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
     await b.invoke('plugin:store|set', { rid, key: 'desktop_session', value: args[0] });
     await b.invoke('plugin:store|save', { rid });`,
    [session],
  );
  assert.equal(stored.error, undefined);
}

test('the session outlives a restart of the application', async () => {
  await signInQuickly(setup.app, account);
  await signedInLayout();
  await setup.app.exit();
  setup.app = await App.start([], { desktop: setup.desktop });
  await signedInLayout();
  assert.equal((await storedSession(setup.app)).user.id, account.userId);
});

test('an access token the backend no longer takes is renewed, and the desktop stays signed in', async () => {
  const before = await storedSession(setup.app);
  await setup.backend.expireTokens(account.email);
  await restartPopover();
  const renewed = await waitUntil(async () => {
    const now = await storedSession(setup.app);
    return now && now.refresh_token !== before.refresh_token ? now : null;
  }, 'a renewed session', 20000);
  assert.equal(renewed.user.id, account.userId);
  await signedInLayout();
  // Presence and the inbox run on the renewed session, not on the refused one.
  await heartbeat();
  assert.deepEqual(
    setup.desktop.notifications().map((notice) => notice.body),
    [],
  );
});

test('a renewal another window stored while the popover was hidden outlives the popover being shown', async () => {
  const popover = (command) => setup.app.invoke('main', `plugin:window|${command}`, { label: 'main' });
  // The realtime run is up: the shared client holds the stored session.
  await heartbeat();
  await popover('hide');
  const renewed = await setup.backend.refresh((await storedSession(setup.app)).refresh_token);
  await storeSession(renewed);
  // Shown from the tray without focus: no reload, only what the page does on becoming visible.
  await popover('show');
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal((await storedSession(setup.app)).refresh_token, renewed.refresh_token);
});

test('an outage of the backend does not sign the desktop out', { timeout: 120000 }, async () => {
  // Down first: what the popover still stores from its last renewal lands before the session
  // is read, and nothing new can come after.
  await setup.backend.pause();
  const held = await storedSession(setup.app);
  try {
    // An access token without an expiry is renewed on its next use, which the outage fails.
    await storeSession({ ...held, access_token: 'eyJhbGciOiJub25lIn0.e30.sig' });
    await restartPopover();
    // The auth client retries a failed renewal for up to half a minute before it gives up.
    await new Promise((resolve) => setTimeout(resolve, 35000));
    const kept = await storedSession(setup.app);
    assert.equal(kept?.refresh_token, held.refresh_token);
  } finally {
    await setup.backend.resume();
  }
  await restartPopover();
  await waitUntil(async () => (await storedSession(setup.app))?.refresh_token !== held.refresh_token, 'a renewal after the outage', 40000);
  await signedInLayout();
});

test('a session the backend ends signs the desktop out at its next renewal', async () => {
  const held = await storedSession(setup.app);
  await setup.backend.expireTokens(account.email, { revokeRefresh: true });
  await storeSession({ ...held, access_token: 'eyJhbGciOiJub25lIn0.e30.sig' });
  await restartPopover();
  await setup.app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 30000);
  await waitUntil(async () => (await storedSession(setup.app)) === null, 'the stored session to go', 10000);
  await setup.app.screenshot('main', 'signed-out-after-revocation');
});
