// The popover in the real application against lumvo-backend and lumvo-phone: the device
// list with names, icons and online states, registration with this desktop's transfer key,
// presence pulses, Quick Send, revocation, and both layouts as screenshots.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { Backend } from '../lib/backend.mjs';
import { Desktop } from '../lib/desktop.mjs';
import { Phone } from '../lib/phone.mjs';
import { signInQuickly } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { countRequests, deviceRows, lastRequestSeq, requestsDuring, screenshot } from './popover-support.mjs';

const email = 'ada@example.test';
const password = 'correct horse battery';
// A device name a careless page would turn into markup.
const hostileName = 'Pixel <b>8</b> & "Pro"';

let backend;
let app;
let phone;
let tablet;
let desktop;
let desktopRowId;
let account;

before(async () => {
  backend = await Backend.start();
  account = await backend.createAccount({ email, password });
  phone = new Phone();
  await phone.run('signin', '--email', email, '--password', password);
  await phone.run('register', '--type', 'mobile', '--name', hostileName, '--platform', 'android · 15');
  tablet = new Phone();
  await tablet.run('signin', '--email', email, '--password', password);
  await tablet.run('register', '--type', 'web', '--name', 'Office browser', '--platform', 'web');
  // The phone was last seen two hours ago; the browser never reported.
  await phone.run('last-seen', '--at', new Date(Date.now() - 2 * 3_600_000).toISOString());
  desktop = await Desktop.create();
  app = await App.start([], { desktop });
});

after(async () => {
  await app?.quit();
  await desktop?.close();
  await backend?.stop();
  phone?.dispose();
  tablet?.dispose();
});

test('signed out, the popover shows the guest layout', async () => {
  await app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 10_000);
  await screenshot(app, 'main', 'guest');
});

test('signed in, the popover lists the devices and registers this desktop with its key', async () => {
  await signInQuickly(app, account);
  await app.waitIn('main', "return document.querySelectorAll('#device-list .device-item').length === 3", 15_000);

  const listed = (await phone.run('devices')).at(-1).devices;
  const desktop = listed.find((device) => device.type === 'desktop');
  assert.ok(desktop, 'lumvo-phone lists the desktop');
  desktopRowId = desktop.id;
  const registration = (await backend.requests()).filter((entry) => entry.method === 'POST' && entry.path === '/api/devices/register-desktop').at(-1);
  const sent = JSON.parse(registration.body);
  assert.deepEqual(Object.keys(sent), ['installation_id', 'name', 'platform', 'device_fingerprint', 'transfer_public_key']);
  assert.match(sent.transfer_public_key, /^[A-Za-z0-9+/]{43}=$/);
  assert.equal(desktop.public_key, sent.transfer_public_key);
  assert.match(sent.platform, /^linux( · .+)?$/);
  assert.match(sent.installation_id, /^[0-9a-f]{32}$/);

  // The desktop's own heartbeat makes it online; names are text, whatever they hold.
  await waitUntil(async () => (await deviceRows(app)).find((row) => row.id === desktopRowId)?.online, 'this desktop online', 10_000);
  const rows = await deviceRows(app);
  const byName = Object.fromEntries(rows.map((row) => [row.name, row]));
  assert.deepEqual(Object.keys(byName).sort(), [desktop.name, 'Office browser', hostileName].sort());
  assert.equal(byName[hostileName].meta, '2h ago');
  assert.equal(byName['Office browser'].meta, 'Never');
  assert.equal(await app.run('main', "return document.querySelector('#device-list b')"), null);
  // Three types, three icons.
  assert.equal(new Set(rows.map((row) => row.icon)).size, 3);
  assert.equal(await app.run('main', "return document.querySelector('.account-text').textContent"), email);
});

test('a pulsing phone shows "Online", then its age once the pulses stop', async () => {
  const pulsing = phone.run('presence', '--interval-ms', '1000', '--duration-ms', '4000');
  const phoneRow = async () => (await deviceRows(app)).find((row) => row.name === hostileName);
  await waitUntil(async () => (await phoneRow())?.meta === 'Online', 'the phone online', 10_000);
  await screenshot(app, 'main', 'signed-in');
  await pulsing;
  // Pulses older than 5 s no longer count; the next redraw (this desktop's own pulse every
  // 2.5 s) shows the age of its last heartbeat again.
  await waitUntil(async () => (await phoneRow())?.meta === '2h ago', 'the phone offline again', 15_000);
  await screenshot(app, 'main', 'signed-in-phone-offline');
});

test('Quick Send opens the send window on the chosen kind', async () => {
  await app.runAsync(
    'send',
    `window.__sendOpenSeen = [];
     await window.__BRIDGE__.listen('send-open', (message) => window.__sendOpenSeen.push(message.payload));
     return true;`,
  );
  await app.run('main', "document.getElementById('menu-qs-file').click(); return true;");
  await app.waitIn('send', 'return window.__sendOpenSeen.length > 0', 10_000);
  assert.deepEqual(await app.run('send', 'return window.__sendOpenSeen'), [{ contentType: 'file' }]);
  const visible = await app.invoke('main', 'plugin:window|is_visible', { label: 'send' });
  assert.equal(visible.value, true);
  await app.invoke('main', 'plugin:window|hide', { label: 'send' });
});

test('a lasting heartbeat failure is told once, not every 2.5 s, and a new failure after a success is told again', async () => {
  const failing = { method: 'PATCH', path: '/rest/v1/devices', count: -1, status: 503, body: '{"message":"backend unavailable"}', content_type: 'application/json' };
  const told = () => desktop.notifications().filter((n) => n.body.startsWith('Heartbeat failed: ')).length;
  const before = told();
  await backend.fault(failing);
  await new Promise((resolve) => setTimeout(resolve, 8_000));
  assert.equal(told() - before, 1, 'one notification for three failing heartbeats');
  await backend.clearFaults();
  // A heartbeat that goes through ends the run of failures.
  const since = await lastRequestSeq(backend);
  await waitUntil(async () => countRequests(await backend.requests(since), 'PATCH', '/rest/v1/devices') > 0, 'a heartbeat after the fault', 5_000);
  await new Promise((resolve) => setTimeout(resolve, 1_000));
  await backend.fault(failing);
  await waitUntil(() => told() - before === 2, 'the notification of the second run of failures', 6_000);
  await backend.clearFaults();
});

test('revoking another device changes nothing; revoking this desktop signs it out and stops the heartbeat', async () => {
  const tabletId = (await tablet.run('identity')).at(-1).device_id;
  await phone.run('revoke', '--device-id', tabletId);
  await new Promise((resolve) => setTimeout(resolve, 1_500));
  assert.equal(await app.run('main', "return document.getElementById('sign-out-btn') !== null"), true);
  const beats = countRequests(await requestsDuring(backend, 3_000), 'PATCH', '/rest/v1/devices');
  assert.ok(beats >= 1, 'the heartbeat goes on after another device was revoked');

  await phone.run('revoke', '--device-id', ` ${desktopRowId.toUpperCase()} `, '--row-id', desktopRowId);
  await app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 10_000);
  const removed = () => desktop.notifications().filter((n) => n.title === 'Lumvo' && n.body === 'This device was removed from your account.');
  await waitUntil(() => removed().length === 2, 'the two revocation notifications', 5_000);
  const stored = await app.runAsync(
    'main',
    `const rid = await window.__BRIDGE__.invoke('plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
     const session = await window.__BRIDGE__.invoke('plugin:store|get', { rid, key: 'desktop_session' });
     const rowId = await window.__BRIDGE__.invoke('plugin:store|get', { rid, key: 'desktop_device_row_id' });
     return { session: session[1], rowId: rowId[1] };`,
  );
  assert.deepEqual(stored.value, { session: false, rowId: false });
  assert.equal(countRequests(await requestsDuring(backend, 5_000), 'PATCH', '/rest/v1/devices'), 0, 'no heartbeat after the revocation');
});
