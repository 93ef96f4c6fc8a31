// The receive window in the real application: lumvo-phone seals and sends each kind of
// payload to this desktop through lumvo-backend, the window decrypts it and its buttons copy
// (X clipboard), save (the real GTK save dialog, driven with xdotool) and open (a stand-in
// xdg-open on PATH that records what it was given). Screenshots of every view go to
// build/e2e-artifacts/receive/ (LUMVO_E2E_ARTIFACTS overrides the folder).
// The desktop runs in a session of its own (keyring, store file, Downloads, xdg-open record).
// Once signed in, the popover registers it and starts the inbox that shows the window for
// each new row.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { savePng } from '../lib/artifacts.mjs';
import { startFrontEnd } from '../lib/front-end.mjs';
import { Phone } from '../lib/phone.mjs';
import { signInQuickly } from '../lib/sign-in.mjs';
import { waitUntil } from '../lib/wait.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

let setup;
let app;
let desktop;
let downloads;
let scratch;
let phone;
let desktopRowId;

// The last JSON object lumvo-phone printed for a command.
const phoneSays = async (...args) => (await phone.run(...args)).at(-1);

// Notes every view the window places from now on, with the page's clock.
async function watchViews() {
  await app.run('receive', `window.__views = [];
    window.__viewObserver?.disconnect();
    const root = document.getElementById('app');
    const note = () => {
      const view = root.querySelector('.receive-decrypting') ? 'decrypting'
        : root.querySelector('.receive-error-body') ? 'error'
        : root.querySelector('.receive-actions-bar') ? 'payload' : 'other';
      if (window.__views.at(-1)?.view !== view) window.__views.push({ view, at: performance.now() });
    };
    window.__viewObserver = new MutationObserver(note);
    window.__viewObserver.observe(root, { childList: true });`);
}

// The phone sends; the desktop's inbox shows the receive window and hands it the transfer.
async function deliver(...sendArgs) {
  await watchViews();
  await phone.run('send', '--to', desktopRowId, ...sendArgs);
}

// A row addressed to another device never reaches this desktop's inbox; the test hands its
// id to the window the way the inbox would.
async function deliverStray(...sendArgs) {
  await watchViews();
  const transferId = (await phoneSays('send', '--to', desktopRowId, ...sendArgs)).reply.transfer.id;
  const emitted = await app.runAsync('main', `return window.__BRIDGE__.emitTo('receive', 'transfer-incoming', { transferId: args[0] });`, [transferId]);
  assert.equal(emitted.error, undefined);
}

async function settled() {
  return app.waitIn('receive', `const v = window.__views; return v.length > 1 && v.at(-1).view !== 'decrypting' && v;`, 20000);
}

async function screenshot(name) {
  // WebDriver shoots the window it is in; two frames let the last change reach the screen.
  await app.runAsync('receive', 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
  savePng(name, await app.driver.screenshot());
}

const run = (file, args) => new Promise((resolve, reject) => execFile(file, args, (error, stdout) => (error ? reject(error) : resolve({ stdout }))));
const text = (selector) => app.run('receive', `return document.querySelector(arguments[0])?.textContent ?? null;`, [selector]);
const click = (id) => app.run('receive', `document.getElementById(arguments[0]).click();`, [id]);
const toasts = () => app.run('receive', `return [...document.querySelectorAll('.receive-toast')].map((t) => t.textContent);`);

// xdotool steps into the GTK save dialog once it shows.
async function answerSaveDialog(steps) {
  const id = await waitUntil(
    async () => (await run('xdotool', ['search', '--onlyvisible', '--name', '^Save File$']).catch(() => ({ stdout: '' }))).stdout.trim().split('\n')[0],
    'the save dialog',
    10000,
  );
  for (const step of steps) {
    await new Promise((resolve) => setTimeout(resolve, 300));
    await run('xdotool', ['windowactivate', '--sync', id, ...step]);
  }
  await waitUntil(async () => (await run('xdotool', ['search', '--onlyvisible', '--name', '^Save File$']).catch(() => ({ stdout: '' }))).stdout.trim() === '', 'the save dialog to close', 10000);
}

// What the desktop handed to its (recording) xdg-open so far.
const opened = () => desktop.opened();

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'receive-e2e-'));
  setup = await startFrontEnd();
  ({ app, desktop } = setup);
  downloads = desktop.downloads;
  const account = await setup.backend.createAccount();
  phone = new Phone();
  await phone.run('signin', '--email', account.email, '--password', account.password);
  await phone.run('register', '--name', 'Pixel <9> & "Co"');
  // Signed in, the popover registers this desktop with its transfer key and starts the inbox.
  await signInQuickly(app, account);
  desktopRowId = await waitUntil(async () => (await phoneSays('devices')).devices.find((device) => device.type === 'desktop')?.id, 'the desktop to register', 15000);
  await app.waitIn('main', `return document.querySelectorAll('#device-list .device-item').length === 2;`, 15000);
});

after(async () => {
  await setup?.stop();
  phone?.dispose();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('the window waits idle until a transfer arrives', async () => {
  await app.waitIn('receive', `return document.querySelector('.receive-idle-title')?.textContent === 'Ready';`, 10000);
  await app.invoke('main', 'plugin:window|show', { label: 'receive' });
  await screenshot('1-idle');
});

test('a text shows literally after at least 1.2 s of decrypting, and Copy puts it on the clipboard', async () => {
  const body = 'Hello <b>world</b> & "friends"\n  two  spaces   and a line';
  await deliver('--text', body);
  await app.waitIn('receive', `return !!document.querySelector('.receive-decrypting');`, 5000);
  await screenshot('2-decrypting');
  const views = await settled();
  assert.deepEqual(views.map((v) => v.view), ['decrypting', 'payload']);
  assert.ok(views[1].at - views[0].at >= 1200, `payload after ${views[1].at - views[0].at} ms`);

  assert.deepEqual(await app.invoke('main', 'plugin:window|is_visible', { label: 'receive' }), { value: true });
  assert.equal(await text('.receive-header-title'), 'From Pixel <9> & "Co"');
  assert.equal(await text('.receive-preview-text'), body);
  assert.equal(await app.run('receive', `return document.querySelectorAll('.receive-preview-text *').length;`), 0);
  await click('receive-copy-btn');
  await app.waitIn('receive', `return [...document.querySelectorAll('.receive-toast')].some((t) => t.textContent === 'Copied');`, 5000);
  await screenshot('3-text-copied');
  assert.deepEqual(await app.invoke('main', 'read_clipboard'), { value: body });
});

test('an http link opens through xdg-open; a mailto link gets a disabled Open', async () => {
  const url = `https://example.com/path?q=${'x'.repeat(140)}&a=<1>`;
  await deliver('--link', url);
  await settled();
  assert.equal(await text('.receive-link-url'), `${url.slice(0, 117)}\u2026`);
  await screenshot('4-link');
  await click('receive-open-browser-btn');
  await waitUntil(() => opened().includes(url), 'xdg-open to get the link', 5000);
  await click('receive-copy-btn');
  await waitUntil(async () => (await app.invoke('main', 'read_clipboard')).value === url, 'the whole link on the clipboard', 5000);

  const before = opened().length;
  await deliver('--link', 'mailto:someone@example.com');
  await settled();
  assert.equal(await app.run('receive', `return document.getElementById('receive-open-browser-btn').disabled;`), true);
  await app.run('receive', `document.getElementById('receive-link-card').click();`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(opened().length, before);
  assert.equal(await app.run('receive', 'return location.hash;'), '');
  await screenshot('5-link-mailto');
});

test('an image opens from the save folder byte for byte, and saves through the GTK dialog', async () => {
  const image = path.join(root, 'web/public/logo.png');
  const bytes = fs.readFileSync(image);
  await deliver('--image', image, '--name', 'Logo (final).png', '--mime', 'image/png');
  await settled();
  assert.equal(await text('.receive-file-meta-line'), 'Logo (final).png');
  await app.waitIn('receive', `const i = document.querySelector('.receive-image-preview'); return i.complete && i.naturalWidth > 0;`, 5000);
  await screenshot('6-image');

  await click('receive-open-btn');
  const openedPath = await waitUntil(() => opened().find((p) => p.includes('lumvo-recv-')), 'xdg-open to get the image', 5000);
  assert.equal(path.dirname(openedPath), downloads);
  assert.match(path.basename(openedPath), /^lumvo-recv-\d+-Logo_final_.png$/);
  assert.deepEqual(fs.readFileSync(openedPath), bytes);

  const target = path.join(scratch, 'chosen', 'saved-logo.png');
  fs.mkdirSync(path.dirname(target));
  await click('receive-save-btn');
  await answerSaveDialog([['key', 'ctrl+a'], ['type', target], ['key', 'Return']]);
  await app.waitIn('receive', `return [...document.querySelectorAll('.receive-toast')].some((t) => t.textContent === 'Saved');`, 5000);
  assert.deepEqual(fs.readFileSync(target), bytes);
});

test('a 50 MiB image shows and opens byte for byte', async () => {
  // A PNG followed by padding up to the 50 MiB a transfer may carry: decoders stop at the
  // PNG's end, so it still draws.
  const big = path.join(scratch, 'big.png');
  const logo = fs.readFileSync(path.join(root, 'web/public/logo.png'));
  const bytes = Buffer.concat([logo, Buffer.alloc(50 * 1024 * 1024 - logo.length, 7)]);
  fs.writeFileSync(big, bytes);
  await deliver('--image', big, '--name', 'big.png', '--mime', 'image/png');
  assert.deepEqual((await settled()).map((v) => v.view), ['decrypting', 'payload']);
  await app.waitIn('receive', `const i = document.querySelector('.receive-image-preview'); return i.complete && i.naturalWidth > 0;`, 20000);
  await screenshot('6b-image-50mib');
  await click('receive-open-btn');
  const openedPath = await waitUntil(() => opened().find((p) => p.endsWith('-big.png')), 'xdg-open to get the big image', 20000);
  await waitUntil(() => fs.statSync(openedPath).size === bytes.length, 'the whole image on disk', 20000);
  assert.ok(fs.readFileSync(openedPath).equals(bytes));
});

test('a file named with a path saves under its last segment in the save folder; cancelling writes nothing', async () => {
  const file = path.join(scratch, 'payload.bin');
  const bytes = Buffer.from(Array.from({ length: 300_000 }, (_, i) => (i * 7919) % 256));
  fs.writeFileSync(file, bytes);
  await deliver('--file', file, '--name', '../.config/autostart/x.desktop', '--mime', 'application/x-desktop');
  await settled();
  assert.equal(await text('.receive-file-inline-name'), '../.config/autostart/x.desktop');
  await screenshot('7-file');

  const listing = () => fs.readdirSync(downloads).sort();
  const beforeCancel = listing();
  await click('receive-save-btn');
  await answerSaveDialog([['key', 'Escape']]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(listing(), beforeCancel);
  assert.deepEqual(await toasts(), []);

  // Enter takes the suggestion as it stands.
  await click('receive-save-btn');
  await answerSaveDialog([['key', 'Return']]);
  await waitUntil(() => fs.existsSync(path.join(downloads, 'x.desktop')), 'the suggested file', 5000);
  assert.deepEqual(fs.readFileSync(path.join(downloads, 'x.desktop')), bytes);
  assert.equal(fs.existsSync(path.join(path.dirname(downloads), '.config', 'autostart', 'x.desktop')), false);

  await click('receive-open-btn');
  const openedPath = await waitUntil(() => opened().find((p) => p.endsWith('.._.config_autostart_x.desktop')), 'xdg-open to get the file', 5000);
  assert.equal(path.dirname(openedPath), downloads);
  assert.deepEqual(fs.readFileSync(openedPath), bytes);

  // An absolute folder in the settings record takes the place of Downloads.
  const folder = path.join(scratch, 'received here');
  fs.mkdirSync(folder);
  await app.run('receive', `localStorage.setItem('lumvo-settings', JSON.stringify({ launchAtLogin: true, showNotifications: true, autoDownload: false, downloadPath: arguments[0] }));`, [folder]);
  try {
    await click('receive-open-btn');
    const inFolder = await waitUntil(() => opened().find((p) => path.dirname(p) === folder), 'xdg-open to get the file in the chosen folder', 5000);
    assert.deepEqual(fs.readFileSync(inFolder), bytes);
  } finally {
    await app.run('receive', `localStorage.removeItem('lumvo-settings');`);
  }
});

test('transfers that cannot be opened show their error at once', async () => {
  await waitUntil(async () => (await toasts()).length === 0, 'the earlier toasts to go', 5000);
  const cases = [
    ['wrong-receiver', 'This transfer was not sent to this device.', '8-error-other-device'],
    ['other-key', 'transfer_decrypt_failed', '9-error-wrong-key'],
    ['missing-blob', null, '10-error-missing-blob'],
  ];
  const file = path.join(scratch, 'small.bin');
  fs.writeFileSync(file, 'small');
  for (const [bad, message, shot] of cases) {
    const args = bad === 'missing-blob' ? ['--file', file] : ['--text', 'never shown'];
    if (bad === 'wrong-receiver') await deliverStray(...args, '--bad', bad);
    else await deliver(...args, '--bad', bad);
    const views = await settled();
    assert.deepEqual(views.map((v) => v.view), ['decrypting', 'error'], bad);
    assert.ok(views[1].at - views[0].at < 1200, `${bad}: error after ${views[1].at - views[0].at} ms`);
    assert.equal(await text('.receive-header-title'), 'Could not open');
    const shown = await text('.receive-error-body');
    if (message) assert.equal(shown, message);
    else assert.match(shown, /NoSuchKey|not exist|HTTP 404/i);
    assert.equal(await app.run('receive', 'return document.querySelectorAll("button").length;'), 0);
    await screenshot(shot);
  }
});
