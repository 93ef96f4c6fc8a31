// The settings and help windows in the real application: every switch writes the whole
// record to web storage and the window shows it again after a restart; a close from the
// window manager hides the settings window and the tray's "Settings..." brings it back as
// it was; the help links reach the desktop's URL handler with the backend's pages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { Backend } from '../lib/backend.mjs';
import { Desktop } from '../lib/desktop.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { clickTrayMenu, quitFromTray, settled } from './history-settings-support.mjs';

let backend;
let desktop;
let app;

before(async () => {
  backend = await Backend.start();
  desktop = await Desktop.create();
  app = await App.start([], { desktop });
});

after(async () => {
  await app?.quit();
  await desktop?.close();
  await backend?.stop();
});

const switchIds = ['launch-at-login', 'show-notifications', 'auto-download'];
const storedRecord = () => app.run('settings', 'return localStorage.getItem("lumvo-settings");');
const switchStates = () =>
  app.run('settings', 'return arguments[0].map((id) => document.getElementById(id).checked);', [switchIds]);
const record = (launchAtLogin, showNotifications, autoDownload, downloadPath = '~/Downloads') =>
  JSON.stringify({ launchAtLogin, showNotifications, autoDownload, downloadPath });

async function show(label) {
  assert.deepEqual(await app.invoke('main', 'plugin:window|show', { label }), { value: null });
  await waitUntil(() => app.isVisible(label), `the ${label} window to show`);
}

// The switch's check box is invisible; the user clicks the drawn slider.
async function flip(id) {
  const before = await app.run('settings', 'return document.getElementById(arguments[0]).checked;', [id]);
  await app.click('settings', `#${id} + .toggle-slider`);
  await waitUntil(
    async () => (await app.run('settings', 'return document.getElementById(arguments[0]).checked;', [id])) === !before,
    `${id} to change`,
  );
}

test('the settings window starts from the defaults and stores nothing until a switch changes', async () => {
  await app.waitIn('settings', 'return document.getElementById("done-btn") !== null;');
  assert.deepEqual(await switchStates(), [true, true, false]);
  assert.equal(await storedRecord(), null);
  const device = await app.waitIn('settings', `const text = document.getElementById('device-name').textContent;
    return text !== 'Loading...' && text;`);
  const info = await app.invoke('settings', 'get_device_info');
  assert.equal(device, info.value.name);
  await show('settings');
  await settled(app, 'settings');
  await app.screenshot('settings', 'settings-defaults');
  await app.run('settings', 'const content = document.querySelector(".settings-content"); content.scrollTop = content.scrollHeight;');
  await settled(app, 'settings');
  await app.screenshot('settings', 'settings-defaults-scrolled');
  await app.run('settings', 'document.querySelector(".settings-content").scrollTop = 0;');
});

test('each switch writes the whole record, and a restart shows the stored choices', async () => {
  const expected = [
    ['show-notifications', record(true, false, false)],
    ['auto-download', record(true, false, true)],
    ['launch-at-login', record(false, false, true)],
    ['show-notifications', record(false, true, true)],
  ];
  for (const [id, written] of expected) {
    await flip(id);
    assert.equal(await storedRecord(), written, `after ${id}`);
  }
  // Done hides the window and writes nothing.
  await app.click('settings', '#done-btn');
  await waitUntil(async () => !(await app.isVisible('settings')), 'Done to hide the settings window');
  assert.equal(await storedRecord(), record(false, true, true));

  // A folder chosen elsewhere in the record must survive the window's own writes.
  await app.run('settings', 'localStorage.setItem("lumvo-settings", arguments[0]);', [record(false, true, true, '/srv/incoming')]);
  await quitFromTray(app, desktop);
  app = await App.start([], { desktop });
  await app.waitIn('settings', 'return document.getElementById("done-btn") !== null;');
  assert.deepEqual(await switchStates(), [false, true, true]);
  assert.equal(await app.run('settings', 'return document.getElementById("change-download-path").textContent;'), '/srv/incoming');
  assert.equal(await app.run('receive', 'return localStorage.getItem("lumvo-settings");'), record(false, true, true, '/srv/incoming'));
  await show('settings');
  await flip('auto-download');
  assert.equal(await storedRecord(), record(false, true, false, '/srv/incoming'));
  await settled(app, 'settings');
  await app.screenshot('settings', 'settings-after-restart');
});

test('closing the settings window hides it, and the tray menu shows it again as it was', async () => {
  await app.invoke('settings', 'plugin:window|hide', { label: 'settings' });
  await app.run('settings', 'window.__e2ePage = "kept";');
  clickTrayMenu(desktop, 'Settings...');
  await waitUntil(() => app.isVisible('settings'), 'Settings... to show the window');
  await app.waitIn('settings', 'return document.hasFocus();');
  const before = await switchStates();

  execFileSync('xdotool', ['key', 'alt+F4']); // openbox: close the active window
  await waitUntil(async () => !(await app.isVisible('settings')), 'the close to hide the settings window');
  assert.ok((await app.invoke('main', 'plugin:window|get_all_windows')).value.includes('settings'));

  clickTrayMenu(desktop, 'Settings...');
  await waitUntil(() => app.isVisible('settings'), 'Settings... to show the window again');
  assert.equal(await app.run('settings', 'return window.__e2ePage;'), 'kept');
  assert.deepEqual(await switchStates(), before);
});

test('the help links open the help and contact pages in the default browser, and both answer', async () => {
  await show('help');
  await app.waitIn('help', 'return document.getElementById("help-open-full") !== null;');
  assert.deepEqual(
    await app.run('help', 'return [...document.querySelectorAll(".help-faq-q")].map((q) => q.textContent);'),
    ['How do I connect a device?', 'Is my data encrypted?'],
  );
  await settled(app, 'help');
  await app.screenshot('help', 'help');
  const already = desktop.opened().length;
  await app.click('help', '#help-open-full');
  await waitUntil(() => desktop.opened().length === already + 1, 'the help page to reach xdg-open');
  await app.click('help', '#help-send-feedback');
  await waitUntil(() => desktop.opened().length === already + 2, 'the contact page to reach xdg-open');
  const urls = desktop.opened().slice(already);
  assert.deepEqual(urls, [`${backend.origin}/help`, `${backend.origin}/contact`]);
  for (const url of urls) {
    const res = await fetch(url);
    assert.equal(res.status, 200, url);
    assert.match(res.headers.get('content-type') ?? '', /text\/html/);
  }
  assert.deepEqual(desktop.notifications(), [], 'no link failed');
});
