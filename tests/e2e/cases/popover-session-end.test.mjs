// A session that the backend ends while this desktop's access token still looks fresh. No
// renewal is due, so only the web API's 401 and the refresh it then makes find out: the
// popover signs this desktop out at its next device-list poll, or at its next load when it
// is opened, without telling the user "Could not load account data".
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startFrontEnd } from '../lib/front-end.mjs';
import { signInQuickly, storedSession } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { countRequests, lastRequestSeq, requestsDuring, screenshot } from './popover-support.mjs';

let setup;

before(async () => {
  setup = await startFrontEnd();
  await setup.app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 10_000);
});

after(async () => {
  await setup?.stop();
});

const popover = (command) => setup.app.invoke('main', `plugin:window|${command}`, { label: 'main' });

// Signs a new account in and waits until the realtime run has made its first poll, so the
// 45 s poll timer is running.
async function signedInAndPolling() {
  const account = await setup.backend.createAccount();
  const since = await lastRequestSeq(setup.backend);
  await signInQuickly(setup.app, account);
  await setup.app.waitIn('main', "return document.querySelectorAll('#device-list .device-item').length === 1", 15_000);
  await waitUntil(async () => countRequests(await setup.backend.requests(since), 'GET', '/api/devices') >= 2, 'the first device-list poll', 15_000);
  const held = await storedSession(setup.app);
  const { exp } = JSON.parse(Buffer.from(held.access_token.split('.')[1], 'base64url').toString());
  assert.ok(exp - Date.now() / 1000 > 600, 'the access token has most of its hour left');
  return account;
}

async function endSession(account) {
  await setup.backend.expireTokens(account.email, { revokeRefresh: true });
  return lastRequestSeq(setup.backend);
}

async function signedOut() {
  await waitUntil(async () => (await storedSession(setup.app)) === null, 'the stored session to go', 60_000);
  await setup.app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 5_000);
}

// The order of the first `method` `path` request among `entries`, or -1.
const firstIndex = (entries, method, path) => entries.findIndex((entry) => entry.method === method && entry.path === path);

function assertNoAccountDataNotice() {
  const told = setup.desktop.notifications().filter((notice) => notice.body.startsWith('Could not load account data'));
  assert.deepEqual(told, []);
}

test('the next device-list poll signs a hidden popover out, and its heartbeat stops', { timeout: 120_000 }, async () => {
  const account = await signedInAndPolling();
  // Hidden in the tray: no focus, no restart, only the timers run.
  await popover('hide');
  const since = await endSession(account);
  await signedOut();

  const entries = await setup.backend.requests(since);
  const poll = firstIndex(entries, 'GET', '/api/devices');
  const renewal = firstIndex(entries, 'POST', '/auth/v1/token');
  assert.ok(poll >= 0 && renewal > poll, 'the poll met the 401 and refreshed once');
  assert.equal(countRequests(entries, 'GET', '/api/user/profile'), 0, 'no load: the poll found it');
  assertNoAccountDataNotice();

  const afterwards = await requestsDuring(setup.backend, 6_000);
  assert.equal(countRequests(afterwards, 'PATCH', '/rest/v1/devices'), 0, 'heartbeats after the sign-out');
  assert.equal(countRequests(afterwards, 'GET', '/api/devices'), 0, 'polls after the sign-out');

  await popover('show');
  await screenshot(setup.app, 'main', 'guest-after-poll');
});

test('opening the popover loads the devices, meets the ended session and signs out', async () => {
  const account = await signedInAndPolling();
  await popover('hide');
  const since = await endSession(account);
  // A tray click: shown and focused, which reloads the popover.
  await popover('show');
  await popover('set_focus');
  await signedOut();

  const entries = await setup.backend.requests(since);
  const load = firstIndex(entries, 'GET', '/api/user/profile');
  const renewal = firstIndex(entries, 'POST', '/auth/v1/token');
  assert.ok(load >= 0 && renewal > load, 'the load met the 401 and refreshed');
  assertNoAccountDataNotice();
  await screenshot(setup.app, 'main', 'guest-after-load');
});
