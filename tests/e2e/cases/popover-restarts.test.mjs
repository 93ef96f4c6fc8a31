// The popover's realtime work across restarts, counted on the backend's side: the heartbeat
// keeps its pace while the popover is hidden, ten focus cycles leave one connection, one
// heartbeat and one poll, and Quit ends the application with status 0.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Backend } from '../lib/backend.mjs';
import { Desktop } from '../lib/desktop.mjs';
import { Phone } from '../lib/phone.mjs';
import { signInQuickly } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { countRequests, requestsDuring } from './popover-support.mjs';

// The application runs through a wrapper that records its exit status.
const wrapperDir = mkdtempSync(path.join(os.tmpdir(), 'popover-restarts-'));
const statusFile = path.join(wrapperDir, 'status');
const { desktopBinary } = await import('../lib/app.mjs');
const wrapper = path.join(wrapperDir, 'lumvo-desktop');
writeFileSync(wrapper, `#!/bin/sh\n"${desktopBinary}" "$@"\necho $? > "${statusFile}"\n`);
chmodSync(wrapper, 0o755);
process.env.LUMVO_DESKTOP = wrapper;
const { App } = await import('../lib/app.mjs?wrapped');

const email = 'grace@example.test';
const password = 'another long passphrase';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let backend;
let app;
let phone;
let desktop;

before(async () => {
  backend = await Backend.start();
  const account = await backend.createAccount({ email, password });
  phone = new Phone();
  await phone.signInAndRegister(account);
  desktop = await Desktop.create();
  app = await App.start([], { desktop });
  await app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 10_000);
  await signInQuickly(app, account);
  await app.waitIn('main', "return document.querySelectorAll('#device-list .device-item').length === 2", 15_000);
});

after(async () => {
  await app?.quit();
  await desktop?.close();
  await backend?.stop();
  phone?.dispose();
  rmSync(wrapperDir, { recursive: true, force: true });
});


test('the heartbeat keeps its 2.5 s pace while the popover is hidden', async () => {
  await app.invoke('main', 'plugin:window|hide', { label: 'main' });
  assert.equal((await app.invoke('main', 'plugin:window|is_visible', { label: 'main' })).value, false);
  const entries = await requestsDuring(backend, 10_000);
  const beats = countRequests(entries, 'PATCH', '/rest/v1/devices');
  // Four periods of 2.5 s; one more or less for where the window falls.
  assert.ok(beats >= 3 && beats <= 5, `${beats} heartbeats in 10 s`);
});

test('ten focus cycles leave one connection, one heartbeat and one poll', async () => {
  const registrations = async () => countRequests(await backend.requests(), 'POST', '/api/devices/register-desktop');
  const focusPopover = async () => {
    const before = await registrations();
    await app.invoke('main', 'plugin:window|show', { label: 'help' });
    await app.invoke('main', 'plugin:window|set_focus', { label: 'help' });
    await sleep(150);
    await app.invoke('help', 'plugin:window|show', { label: 'main' });
    await app.invoke('help', 'plugin:window|set_focus', { label: 'main' });
    // Each focus registers again: wait for it, so the cycles really restart the run.
    await waitUntil(async () => (await registrations()) > before, 'the registration of a focus cycle', 10_000);
  };
  await focusPopover();
  await sleep(1_000);
  const connectionsAfterOne = (await backend.realtimeState()).connections;
  for (let i = 0; i < 9; i++) await focusPopover();
  await app.invoke('main', 'plugin:window|hide', { label: 'help' });
  await sleep(2_000);
  assert.equal((await backend.realtimeState()).connections, connectionsAfterOne, 'realtime connections after ten cycles');

  // One poll timer (45 s) and one heartbeat timer (2.5 s) survive the cycles.
  const entries = await requestsDuring(backend, 46_000);
  const polls = countRequests(entries, 'GET', '/api/devices');
  const beats = countRequests(entries, 'PATCH', '/rest/v1/devices');
  assert.equal(polls, 1, `${polls} device-list polls in 46 s`);
  assert.ok(beats >= 17 && beats <= 20, `${beats} heartbeats in 46 s`);
});

test('Quit ends the application with status 0', async () => {
  await app.run('main', "setTimeout(() => document.getElementById('quit-btn').click(), 200); return true;");
  await waitUntil(() => existsSync(statusFile), 'the application to end', 10_000);
  assert.equal(Number(readFileSync(statusFile, 'utf8')), 0);
});
