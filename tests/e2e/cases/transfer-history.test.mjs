// The transfer history in the real application, after real transfers between this desktop,
// a phone and a tablet of one account: each entry sits under the right filter with the
// right parties, a transfer between the two other devices only under All, and an error
// answer of the web API shows the error view.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { Backend } from '../lib/backend.mjs';
import { Desktop } from '../lib/desktop.mjs';
import { Phone } from '../lib/phone.mjs';
import { signInQuickly } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { quitFromTray, settled } from './history-settings-support.mjs';

let backend;
let desktop;
let app;
let phone;
let tablet;
let files;

before(async () => {
  backend = await Backend.start();
  desktop = await Desktop.create();
  app = await App.start([], { desktop });
  phone = new Phone();
  tablet = new Phone();
  files = mkdtempSync(path.join(os.tmpdir(), 'lumvo-e2e-history-'));
});

after(async () => {
  await app?.quit();
  await desktop?.close();
  await backend?.stop();
  phone?.dispose();
  tablet?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

const viewText = (selector) =>
  app.run('transfer-history', 'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);', [selector]);

async function entries() {
  const titles = await viewText('.th-row-title');
  const parties = await viewText('.th-parties');
  return titles.map((title, index) => [title, parties[index]]);
}

async function chooseFilter(filter) {
  await app.click('transfer-history', `.th-chip[data-filter="${filter}"]`);
  await app.waitIn('transfer-history', `return document.querySelector('.th-chip-active')?.dataset.filter === '${filter}';`);
}

async function identity(device) {
  const [printed] = await device.run('identity');
  return printed;
}

test('before sign-in the history says so, and asks the web API nothing', async () => {
  await backend.clearRequests();
  const text = await app.waitIn('transfer-history', `const title = document.querySelector('.th-empty-title');
    return title && title.textContent;`);
  assert.equal(text, 'Not signed in');
  await app.invoke('main', 'plugin:window|show', { label: 'transfer-history' });
  await waitUntil(() => app.isVisible('transfer-history'), 'the history window to show');
  await settled(app, 'transfer-history');
  await app.screenshot('transfer-history', 'history-not-signed-in');
  await app.invoke('main', 'plugin:window|hide', { label: 'transfer-history' });
  const asked = (await backend.requests()).filter((entry) => entry.path === '/api/transfers');
  assert.deepEqual(asked, []);
});

test('after transfers both ways the history lists them under the right filter with their parties', async () => {
  const account = await backend.createAccount();
  await phone.run('signin', '--email', account.email, '--password', account.password);
  await phone.run('register', '--name', 'Phone');
  await tablet.run('signin', '--email', account.email, '--password', account.password);
  await tablet.run('register', '--name', 'Tablet');

  await signInQuickly(app, account);
  const desk = await waitUntil(() => desktop.readStoreFile()?.desktop_device_row_id, 'the desktop to register', 30000);
  const phoneId = (await identity(phone)).device_id;
  const tabletId = (await identity(tablet)).device_id;
  assert.ok(phoneId && tabletId, 'both phones know their device ids');

  // Phone to this desktop, a file; phone to tablet, a text this desktop only watches.
  const note = path.join(files, 'from-phone.txt');
  writeFileSync(note, 'hello desk');
  await phone.run('send', '--to', desk, '--file', note, '--name', 'from-phone.txt');
  await phone.run('send', '--to', tabletId, '--text', 'between the others');

  // This desktop to the phone and the tablet in one press of Send: a link through the
  // popover's Quick Send and the send window, as the user sends it.
  await app.invoke('main', 'plugin:window|show', { label: 'main' });
  await app.waitIn('main', `return document.getElementById('menu-qs-url') !== null;`, 15000);
  await app.run('main', `document.getElementById('menu-qs-url').click();`);
  await waitUntil(() => app.isVisible('send'), 'the send window to show', 15000);
  await app.waitIn('send', `const chips = [...document.querySelectorAll('.send-device-chip')];
    return document.querySelector('.send-type-tab-active')?.dataset.sendType === 'url'
      && chips.length === 2 && chips.every((chip) => chip.classList.contains('send-device-chip-selected'));`, 15000);
  await app.run('send', `const box = document.getElementById('send-url-input'); box.focus(); box.select();`);
  const url = 'https://example.com/from-the-desk';
  await app.driver.performKeys([...url].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]));
  await app.waitIn('send', `return document.getElementById('send-submit-btn').disabled === false;`);
  await app.run('send', `document.getElementById('send-submit-btn').click();`);
  await waitUntil(async () => !(await app.isVisible('send')), 'the send window to hide after Send', 30000);
  await desktop.waitForNotification((note) => note.title === 'Lumvo' && note.body === 'Sent', 'the "Sent" notification');

  // The popover's History item: the window, loaded at start-up while signed out, loads
  // anew when shown and focused, without Refresh.
  await app.invoke('main', 'plugin:window|show', { label: 'main' });
  await app.click('main', '#history-btn', 15000);
  await waitUntil(() => app.isVisible('transfer-history'), 'History to show the window');
  await app.waitIn('transfer-history', 'return document.querySelectorAll(".th-row").length === 3;', 15000);
  const all = await entries();
  // One entry for the press of Send, naming both receivers, newest row's first.
  assert.match(all[0][1], /^>> (Phone, Tablet|Tablet, Phone)$/);
  assert.deepEqual(all.slice(1), [
    ['Transfer', 'From: Phone >> Tablet'],
    ['from-phone.txt', 'From: Phone'],
  ]);
  assert.deepEqual(await viewText('.th-time'), ['Just now', 'Just now', 'Just now']);
  assert.deepEqual(
    await app.run('transfer-history', 'return [...document.querySelectorAll(".th-type-icon")].map((e) => e.className);'),
    ['th-type-icon th-type-link', 'th-type-icon th-type-text', 'th-type-icon th-type-file'],
  );
  await settled(app, 'transfer-history');
  await app.screenshot('transfer-history', 'history-all');

  await backend.clearRequests();
  await chooseFilter('sent');
  assert.deepEqual(await entries(), [all[0]]);
  await chooseFilter('received');
  assert.deepEqual(await entries(), [['from-phone.txt', 'From: Phone']]);
  await settled(app, 'transfer-history');
  await app.screenshot('transfer-history', 'history-received');
  await chooseFilter('all');
  assert.equal((await entries()).length, 3);
  const asked = (await backend.requests()).filter((entry) => entry.path === '/api/transfers');
  assert.deepEqual(asked, [], 'a filter change asks nothing');
});

test('an error answer shows the error view, and Refresh recovers', async () => {
  await backend.fault({ method: 'GET', path: '/api/transfers', status: 500, body: '', count: 1 });
  await app.click('transfer-history', '#th-refresh');
  const shown = await app.waitIn('transfer-history', `const sub = document.querySelector('.th-empty-sub');
    return sub && [document.querySelector('.th-empty-title').textContent, sub.textContent];`);
  assert.deepEqual(shown, ['Could not load history', 'transfers_500']);
  await settled(app, 'transfer-history');
  await app.screenshot('transfer-history', 'history-error');

  await app.click('transfer-history', '#th-refresh');
  await app.waitIn('transfer-history', 'return document.querySelectorAll(".th-row").length === 3;', 15000);
});

test('the receive window saves into the folder of the stored record after a restart', async () => {
  const folder = path.join(desktop.dir, 'chosen-folder');
  mkdirSync(folder);
  // A folder chosen earlier; the settings window starts from it after the restart, and its
  // next switch change keeps it.
  await app.run('settings', 'localStorage.setItem("lumvo-settings", arguments[0]);', [
    JSON.stringify({ launchAtLogin: true, showNotifications: true, autoDownload: false, downloadPath: folder }),
  ]);
  await quitFromTray(app, desktop);
  await backend.clearRequests();
  app = await App.start([], { desktop });
  const desk = desktop.readStoreFile()?.desktop_device_row_id;
  // A transfer sent before the restarted inbox joins its channel would not be announced.
  await waitUntil(
    async () =>
      (await backend.requests()).some((entry) => {
        const text = JSON.stringify(entry);
        return entry.kind === 'realtime_frame' && text.includes(`transfers_rx_${desk}`) && text.includes('phx_join');
      }),
    "the restarted inbox to join its channel",
    20000,
  );

  await app.invoke('main', 'plugin:window|show', { label: 'settings' });
  await app.click('settings', '#auto-download + .toggle-slider');
  const written = JSON.stringify({ launchAtLogin: true, showNotifications: true, autoDownload: true, downloadPath: folder });
  await waitUntil(
    async () => (await app.run('settings', 'return localStorage.getItem("lumvo-settings");')) === written,
    'the switch to write the record with the stored folder',
  );
  await app.invoke('main', 'plugin:window|hide', { label: 'settings' });

  const report = path.join(files, 'report.txt');
  writeFileSync(report, 'saved where the user chose');
  await phone.run('send', '--to', desk, '--file', report, '--name', 'report.txt');
  await app.click('receive', '#receive-open-btn', 30000);
  const opened = await waitUntil(
    () => desktop.opened().find((entry) => path.dirname(entry) === folder),
    'the received file to be opened from the chosen folder',
    10000,
  );
  assert.ok(existsSync(opened));
  assert.equal(readFileSync(opened, 'utf8'), 'saved where the user chose');
});
