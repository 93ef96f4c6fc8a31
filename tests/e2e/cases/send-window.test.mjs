// The send window in the real application against lumvo-backend and two lumvo-phone
// devices of the same account: Quick Send opens it on the asked tab, the chips, typing,
// clipboard paste, the real GTK open dialog with the 50 MB limit, and Send of each payload
// kind, which the phones receive byte for byte. Screenshots of each tab go to
// build/e2e-artifacts/send-window/.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { closeSync, ftruncateSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { App } from '../lib/app.mjs';
import { artifactsFolder } from '../lib/artifacts.mjs';
import { Backend } from '../lib/backend.mjs';
import { Desktop } from '../lib/desktop.mjs';
import { Phone } from '../lib/phone.mjs';
import { signInQuickly } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { encodePng } from './png-fixture.mjs';

const run = promisify(execFile);
const limit = 52_428_800;

let backend;
let desktop;
let app;
let folder;
let shots;
const phones = {};

before(async () => {
  shots = artifactsFolder();
  // Picked files live under the temporary folder, inside the fs scope ($TEMP/**).
  folder = mkdtempSync(path.join(os.tmpdir(), 'lumvo-send-'));
  backend = await Backend.start();
  desktop = await Desktop.create();
  const account = await backend.createAccount();
  // Names chosen so that the sorted order differs from the order of registration.
  for (const [key, type, name] of [
    ['zed', 'web', 'zed tablet'],
    ['anna', 'mobile', 'Anna phone'],
  ]) {
    const phone = new Phone();
    await phone.run('signin', '--email', account.email, '--password', account.password);
    await phone.run('register', '--type', type, '--name', name);
    phone.id = (await phone.run('identity'))[0].device_id;
    phones[key] = phone;
  }
  // Anna's phone was seen a moment ago; the tablet never reported.
  await phones.anna.run('last-seen');
  app = await App.start([], { desktop });
  await signInQuickly(app, account);
  // The popover registers this desktop once it sees the session.
  await waitUntil(async () => (await storeValue('desktop_device_row_id')) !== null, 'the desktop registration', 20000);
});

after(async () => {
  await app?.quit();
  for (const phone of Object.values(phones)) phone.dispose();
  await desktop?.close();
  await backend?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function storeValue(key) {
  const read = await app.runAsync(
    'main',
    `const b = window.__BRIDGE__;
     const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
     const [value, exists] = await b.invoke('plugin:store|get', { rid, key: args[0] });
     return exists ? value : null;`,
    [key],
  );
  return read.value ?? null;
}

// The popover's Quick Send button of `kind`: it sends "send-open" to the send window and
// shows it.
async function quickSend(kind) {
  // Every render replaces the whole view: a new root tells that this opening's load ran.
  await app.run('send', `window.__rootBeforeOpen = document.querySelector('.send-root');`);
  await app.waitIn('main', `return document.getElementById('menu-qs-${kind}') !== null;`, 15000);
  await app.run('main', `document.getElementById(arguments[0]).click();`, [`menu-qs-${kind}`]);
  await waitUntil(
    async () => (await app.invoke('main', 'plugin:window|is_visible', { label: 'send' })).value === true,
    'the send window to show',
    15000,
  );
  await app.waitIn('send', `return document.querySelector('.send-root') !== window.__rootBeforeOpen
    && document.querySelector('.send-type-tab-active')?.dataset.sendType === ${JSON.stringify(kind)}
    && document.querySelector('.send-device-chip') !== null;`, 15000);
}

// Saves what the send window shows as <artifacts>/send-window/<name>.png, once the page has
// drawn its latest render.
async function shot(name) {
  await app.runAsync('send', 'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));');
  writeFileSync(path.join(shots, `${name}.png`), Buffer.from(await app.driver.screenshot(), 'base64'));
}

// The whole X screen, for what lies outside the page (a GTK message dialog).
async function screenShot(name) {
  await run('import', ['-window', 'root', path.join(shots, `${name}.png`)]);
}

// A click as the page sees it, and typing as real key presses into the focused box.
const click = (css) => app.run('send', `document.querySelector(arguments[0]).click();`, [css]);
async function typeInto(css, text) {
  await app.run('send', `const box = document.querySelector(arguments[0]); box.focus(); box.select();`, [css]);
  await app.driver.performKeys([...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]));
}

function sendView() {
  return app.run(
    'send',
    `const text = (css) => document.querySelector(css)?.textContent ?? null;
     const button = document.getElementById('send-submit-btn');
     return {
       tab: document.querySelector('.send-type-tab-active')?.dataset.sendType,
       online: [...document.querySelectorAll('.send-device-chip-name')].map((n) => !n.classList.contains('send-device-chip-name-offline')),
       chips: [...document.querySelectorAll('.send-device-chip')].map((c) => ({
         id: c.dataset.deviceId, name: c.querySelector('.send-device-chip-name').textContent,
         selected: c.classList.contains('send-device-chip-selected') })),
       count: text('.send-device-count'),
       counter: text('#send-char-count'),
       sendDisabled: button.disabled,
       sendLabel: button.textContent,
       text: document.getElementById('send-text-input')?.value ?? null,
       url: document.getElementById('send-url-input')?.value ?? null,
       preview: text('.send-url-preview-text'),
       imageName: text('.send-preview-name'), imageSize: text('.send-preview-size'),
       imageLoaded: (document.querySelector('.send-image-preview-img')?.naturalWidth ?? 0) > 0,
       fileName: text('.send-file-card-name'), fileSize: text('.send-file-card-meta'),
     };`,
  );
}

// The visible top-level windows titled exactly `title` (the popover is titled "Lumvo" too).
async function windowsTitled(title) {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => ({ stdout: '' }));
  return found.stdout.trim().split('\n').filter((id) => id !== '');
}

// A window titled `title` that was not among `known`, once it shows.
async function windowTitled(title, known = [], timeoutMs = 15000) {
  return waitUntil(
    async () => (await windowsTitled(title)).find((id) => !known.includes(id)) ?? null,
    `a window titled ${title}`,
    timeoutMs,
  );
}

// Waits in the send window; on a timeout the window's picture goes to the artifacts too.
async function waitInSend(script, timeoutMs, shot) {
  try {
    await app.waitIn('send', script, timeoutMs);
  } catch (error) {
    await shot(`failed-${shot}`).catch(() => {});
    throw error;
  }
}

// Clicks an upload area and answers the real GTK open dialog with `file`: the path typed
// into its location bar, then Return, pressed again while the dialog stays (a completion
// popup of the location bar can take the first one).
async function pickInOpenDialog(uploadCss, file) {
  await click(uploadCss);
  const dialog = await windowTitled('Open File');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'ctrl+l']);
  await run('xdotool', ['windowactivate', '--sync', dialog, 'type', '--delay', '15', file]);
  for (let attempt = 0; attempt < 3; attempt++) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    if (!(await windowsTitled('Open File')).includes(dialog)) return;
    await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']).catch(() => {});
    const closed = await waitUntil(async () => !(await windowsTitled('Open File')).includes(dialog), 'the open dialog to close', 3000).catch(() => false);
    if (closed) return;
  }
  throw new Error(`the open dialog did not take ${file}`);
}

// A PNG of 16 x 16 random pixels, stored without compression: 1,108 bytes.
function pngFile(name) {
  const png = encodePng(16, 16, () => randomBytes(16 * 4));
  const file = path.join(folder, name);
  writeFileSync(file, png);
  return { file, bytes: png };
}

// A file of `size` random bytes at its start, the rest a hole (fast to make).
function bigFile(name, size) {
  const file = path.join(folder, name);
  const fd = openSync(file, 'w');
  ftruncateSync(fd, size);
  closeSync(fd);
  const head = randomBytes(4096);
  const fdw = openSync(file, 'r+');
  writeFileSync(fdw, head);
  closeSync(fdw);
  return file;
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

test('Quick Send opens the asked tab; the chips list the other devices sorted, this desktop left out, all selected', async () => {
  await quickSend('url');
  const view = await sendView();
  assert.equal(view.tab, 'url');
  assert.deepEqual(view.chips, [
    { id: phones.anna.id, name: 'Anna phone', selected: true },
    { id: phones.zed.id, name: 'zed tablet', selected: true },
  ]);
  assert.equal(view.count, '1 device online');
  assert.deepEqual(view.online, [true, false]);
  assert.equal(view.sendDisabled, true);
});

test('typing updates the counter and the Send button in place', async () => {
  await quickSend('text');
  await typeInto('#send-text-input', 'Hello from the desktop');
  const view = await sendView();
  // The page's default locale groups the digits; the test session's may not.
  assert.match(view.counter, /^22 \/ 10[,.\u00a0\u202f]?000$/);
  assert.equal(view.sendDisabled, false);
  assert.equal(await app.run('send', `return document.activeElement?.id;`), 'send-text-input');
  await shot('text-tab');
});

test('paste into the URL tab: a URL fills the URL box, plain words go to the text tab', async () => {
  await quickSend('url');
  await app.invoke('main', 'copy_to_clipboard', { text: '  https://example.com/a?b=c  ' });
  await click('#send-paste-url');
  await app.waitIn('send', `return document.querySelector('.send-url-preview-text')?.textContent === 'https://example.com/a?b=c';`);
  let view = await sendView();
  assert.equal(view.url, 'https://example.com/a?b=c');
  assert.equal(view.sendDisabled, false);
  await shot('url-tab');

  await app.invoke('main', 'copy_to_clipboard', { text: '  just some words  ' });
  await click('#send-paste-url');
  await app.waitIn('send', `return document.querySelector('.send-type-tab-active')?.dataset.sendType === 'text';`);
  view = await sendView();
  assert.equal(view.text, 'just some words');
  await quickSend('url');
  assert.equal((await sendView()).url, '');
});

test('the real open dialog: a small image is previewed; a file one byte over 50 MB is refused', async () => {
  const image = pngFile('tiny-pic.png');
  await quickSend('image');
  await pickInOpenDialog('#send-upload-image', image.file);
  await waitInSend(`return document.querySelector('.send-preview-name') !== null
    && document.querySelector('.send-image-preview-img').naturalWidth > 0;`, 30000, 'image-pick');
  const view = await sendView();
  assert.equal(view.imageName, 'tiny-pic.png');
  assert.equal(image.bytes.length, 1108);
  assert.equal(view.imageSize, '1.1 KB');
  assert.equal(view.sendDisabled, false);
  await shot('image-tab');

  const tooBig = bigFile('too-big.bin', limit + 1);
  await quickSend('file');
  const known = await windowsTitled('Lumvo');
  await pickInOpenDialog('#send-upload-file', tooBig);
  const message = await windowTitled('Lumvo', known);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await screenShot('file-too-large-dialog');
  await run('xdotool', ['windowactivate', '--sync', message, 'key', 'Return']);
  await waitUntil(async () => !(await windowsTitled('Lumvo')).includes(message), 'the message dialog to close');
  assert.equal(await app.run('send', `return document.getElementById('send-upload-file') !== null;`), true);

  const atLimit = bigFile('exactly-50mb.bin', limit);
  await pickInOpenDialog('#send-upload-file', atLimit);
  await waitInSend(`return document.querySelector('.send-file-card-name')?.textContent === 'exactly-50mb.bin';`, 90000, 'limit-pick');
  assert.equal((await sendView()).fileSize, '50.0 MB');
  await shot('file-tab');
});

// Presses Send and waits for "Sent" and the hidden window.
async function pressSend() {
  const sent = desktop.notifications().length;
  await click('#send-submit-btn');
  await waitUntil(() => desktop.notifications().slice(sent).some((shown) => shown.body === 'Sent'), '"Sent"', 60000);
  await waitUntil(
    async () => (await app.invoke('main', 'plugin:window|is_visible', { label: 'send' })).value === false,
    'the send window to hide',
    15000,
  );
}

test('Send delivers text, a link, an image and a 50 MB file to both phones, byte for byte', async () => {
  const image = pngFile('sent.png');
  const file = path.join(folder, 'payload-50mb.bin');
  const fileBytes = randomBytes(limit);
  writeFileSync(file, fileBytes);

  await quickSend('text');
  await typeInto('#send-text-input', '  Grüße, the desktop  ');
  await pressSend();
  await quickSend('url');
  await typeInto('#send-url-input', 'https://example.com/x?y=1');
  await pressSend();
  // The tabs still hold what the earlier case chose: the payload outlives every opening.
  await quickSend('image');
  assert.equal((await sendView()).imageName, 'tiny-pic.png');
  await click('#send-remove-image');
  await pickInOpenDialog('#send-upload-image', image.file);
  await waitInSend(`return document.querySelector('.send-preview-name')?.textContent === 'sent.png';`, 30000, 'sent-image');
  await pressSend();
  await quickSend('file');
  await click('#send-remove-file');
  await pickInOpenDialog('#send-upload-file', file);
  await waitInSend(`return document.querySelector('.send-file-card-name')?.textContent === 'payload-50mb.bin';`, 90000, 'sent-file');
  await pressSend();

  for (const phone of Object.values(phones)) {
    const out = path.join(phone.state, 'received');
    const received = await phone.run('receive', '--out', out);
    assert.ok(received.every((record) => !record.error), JSON.stringify(received));
    const byKind = Object.fromEntries(received.map((record) => [record.kind, record]));
    assert.equal(byKind.text.body, 'Grüße, the desktop');
    assert.equal(byKind.link.body, 'https://example.com/x?y=1');
    assert.equal(byKind.image.file.name, 'sent.png');
    assert.equal(byKind.image.file.mime, 'image/png');
    assert.equal(sha256(readFileSync(byKind.image.file.path)), sha256(image.bytes));
    assert.equal(byKind.file.file.name, 'payload-50mb.bin');
    assert.equal(byKind.file.file.size, limit);
    assert.equal(sha256(readFileSync(byKind.file.file.path)), sha256(fileBytes));
  }
});

test('a device load that fails at start-up, while the window is hidden, shows no dialog until the window is looked at', async () => {
  await app.quit();
  app = null;
  await backend.fault({ method: 'GET', path: '/api/devices', count: -1, status: 503, body: '{"error":"devices_unavailable"}', content_type: 'application/json' });
  app = await App.start([], { desktop });
  // The stored session survives the restart: the hidden send window loads at once, and fails.
  await app.waitIn('send', `return document.querySelector('.send-device-load-error') !== null;`, 20000);
  assert.equal(
    await app.run('send', `return document.querySelector('.send-device-list').textContent;`),
    'Could not load devices: devices_unavailable',
  );
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const lumvoWindows = await windowsTitled('Lumvo');
  assert.deepEqual(await dialogsAmong(lumvoWindows), [], 'no message dialog from the hidden window');

  await backend.clearFaults();
  await app.invoke('main', 'plugin:window|show', { label: 'send' });
  await app.invoke('main', 'plugin:window|set_focus', { label: 'send' });
  const dialog = await windowTitled('Lumvo', lumvoWindows);
  assert.deepEqual(await dialogsAmong([dialog]), [dialog]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await screenShot('load-failure-dialog-on-focus');
  await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']);
  await waitUntil(async () => !(await windowsTitled('Lumvo')).includes(dialog), 'the message dialog to close');
});

// The windows among `ids` that the window manager is told are dialogs (the popover, also
// titled "Lumvo", is none).
async function dialogsAmong(ids) {
  const dialogs = [];
  for (const id of ids) {
    const { stdout } = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE']);
    if (stdout.includes('_NET_WM_WINDOW_TYPE_DIALOG')) dialogs.push(id);
  }
  return dialogs;
}
