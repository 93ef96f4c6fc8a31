// The user's journeys through the whole system: desktops A and B run at once against one
// lumvo-backend, each in a desktop session of its own, and lumvo-phone plays the phone of
// the same account. The journeys build on one another in file order (B is paired in the
// first, used by the next). Screenshots of each window the journeys pass through go to
// build/e2e-artifacts/system-journeys/.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { artifactsFolder } from '../lib/artifacts.mjs';

import { authLabel, openAuthWindowFromPopover, storedSession, submitAuthForm, waitForStoredUser } from '../lib/sign-in.mjs';
import {
  answerFileDialog,
  chooseReceivers,
  openPopover,
  painted,
  quickSend,
  scanPairingCode,
  startSystem,
  typeIntoSend,
  windowTitled,
  windowsTitled,
} from '../lib/system.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { repositoryRoot } from '../lib/settings.mjs';

const run = promisify(execFile);
const fileLimit = 52_428_800;

let system;
let a;
let b;
let phone;
let backend;
let files;
let account;
const rows = {};

before(async () => {
  files = mkdtempSync(path.join(os.tmpdir(), 'lumvo-e2e-system-'));
  system = await startSystem();
  ({ a, b, phone, backend } = system);
});

after(async () => {
  await system?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Shows `label` of `side`'s application and saves its picture as <side>-<name>.png.
async function shot(side, label, name) {
  await painted(side.app, label);
  await side.app.screenshot(label, `${side.name.toLowerCase()}-${name}`);
}

function registered(side) {
  return waitUntil(() => side.storeValue('desktop_device_row_id'), `desktop ${side.name} to register`, 30000);
}

// B, signed out, opens its pairing window; the phone approves the code read from B's screen.
async function pairB(shotName) {
  await b.app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 15000);
  await b.app.click('main', '#header-qr-btn');
  await b.app.waitForWindow('qr-pairing', 15000);
  await waitUntil(() => b.app.isVisible('qr-pairing'), 'the pairing window to show', 10000);
  // A pairing window made while B was signed in keeps its add-device code after a sign-out
  // until its own refresh button sets the flow up again.
  const signInText = 'If your phone is signed in, scan to pair and sign in.';
  const instruction = () => b.app.run('qr-pairing', 'return document.getElementById("pairing-qr-instruction")?.textContent ?? null;');
  if ((await instruction()) !== signInText) {
    await b.app.click('qr-pairing', '#header-refresh-btn');
    await waitUntil(async () => (await instruction()) === signInText, 'the sign-in pairing code', 15000);
  }
  const link = await scanPairingCode(b.app, shotName);
  assert.match(link, /^lumvo:\/\/p\?c=/);
  const toasts = b.countNotifications('Signed in and paired successfully!');
  await phone.run('approve', link);
  const session = await waitForStoredUser(b.app, account.email, 20000);
  await waitUntil(() => b.countNotifications('Signed in and paired successfully!') > toasts, 'the paired toast on B', 15000);
  rows.b = await registered(b);
  return session;
}

test('A signs up in its sign-up window; B is signed in through pairing that the phone approves', async () => {
  account = { email: `system-${process.pid}-${Date.now()}@example.test`, password: 'two desktops and a phone' };
  await a.app.waitIn('main', "return document.getElementById('sign-up-btn') !== null", 15000);
  await openAuthWindowFromPopover(a.app, 'sign-up');
  await a.app.element(authLabel, 'input[name="email"]', 15000);
  await submitAuthForm(a.app, account);
  await shot(a, authLabel, 'sign-up-submitted').catch(() => {});
  const sessionA = await waitForStoredUser(a.app, account.email, 20000);
  await a.app.waitForNoWindow(authLabel, 15000);
  rows.a = await registered(a);

  await phone.signInAndRegister(account);
  rows.phone = (await phone.run('identity'))[0].device_id;

  const sessionB = await pairB('b-pairing-qr');

  // One account, two sessions, each only in its own desktop's keyring.
  assert.equal(sessionB.user.id, sessionA.user.id);
  assert.notEqual(sessionB.refresh_token, sessionA.refresh_token);
  assert.deepEqual(JSON.parse(await a.desktop.secret('desktop_session')), sessionA);
  assert.deepEqual(JSON.parse(await b.desktop.secret('desktop_session')), sessionB);
  assert.notEqual(rows.a, rows.b);

  // Each popover lists the other desktop and the phone.
  for (const side of [a, b]) {
    await openPopover(side.app);
    await side.app.waitIn('main', `return document.querySelectorAll('#device-list .device-item').length === 3;`, 20000);
    await shot(side, 'main', 'popover-signed-in');
  }
});

// Hides B's receive window so that the next transfer has to show it again.
async function hideReceiveOnB() {
  await b.app.invoke('main', 'plugin:window|hide', { label: 'receive' });
  await waitUntil(async () => !(await b.app.isVisible('receive')), 'B\'s receive window to hide', 5000);
}

// Presses Send on A and waits for its "Sent" and the window hiding.
async function pressSendOnA() {
  const sent = a.countNotifications('Sent');
  await a.app.waitIn('send', `return document.getElementById('send-submit-btn').disabled === false;`, 90000);
  await a.app.run('send', `document.getElementById('send-submit-btn').click();`);
  try {
    await waitUntil(() => a.countNotifications('Sent') > sent, '"Sent" on A', 60000);
  } catch (error) {
    await shot(a, 'send', 'failed-send').catch(() => {});
    await run('import', ['-window', 'root', path.join(artifactsFolder(), 'failed-send-screen.png')]).catch(() => {});
    const view = await a.app.run('send', 'return document.body.innerText;').catch(() => '');
    throw new Error(`${error.message}; A's send window: ${view}; A's notifications: ${JSON.stringify(a.desktop.notifications())}`);
  }
  await waitUntil(async () => !(await a.app.isVisible('send')), 'A\'s send window to hide', 15000);
}

// Waits until B's receive window shows by itself with `ready` true in its page.
async function receivedOnB(ready, name) {
  await waitUntil(() => b.app.isVisible('receive'), 'B\'s receive window to show by itself', 30000);
  await b.app.waitIn('receive', ready, 60000);
  await shot(b, 'receive', name);
}

const textOf = (side, label, selector) =>
  side.app.run(label, 'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);', [selector]);

test('A sends B a text, a link, an image and a 50 MB file; B shows each and saves the file byte for byte; both histories list them', async () => {
  const text = 'From A to B: <not markup> & "quotes"';
  const url = 'https://example.com/from-a?to=b';
  const image = path.join(repositoryRoot, 'web/public/logo.png');
  const file = path.join(files, 'payload-50mb.bin');
  const fileBytes = randomBytes(fileLimit);
  writeFileSync(file, fileBytes);

  await hideReceiveOnB();
  await quickSend(a.app, 'text');
  await chooseReceivers(a.app, [rows.b]);
  await typeIntoSend(a.app, '#send-text-input', text);
  await shot(a, 'send', 'send-text');
  await pressSendOnA();
  await receivedOnB(`return document.querySelector('.receive-preview-text')?.textContent === ${JSON.stringify(text)};`, 'receive-text');

  await hideReceiveOnB();
  await quickSend(a.app, 'url');
  await chooseReceivers(a.app, [rows.b]);
  await typeIntoSend(a.app, '#send-url-input', url);
  await pressSendOnA();
  await receivedOnB(`return document.querySelector('.receive-link-url')?.textContent === ${JSON.stringify(url)};`, 'receive-link');

  await hideReceiveOnB();
  await quickSend(a.app, 'image');
  await chooseReceivers(a.app, [rows.b]);
  await a.app.run('send', `document.getElementById('send-upload-image').click();`);
  await answerFileDialog('Open File', image);
  await a.app.waitIn('send', `return document.querySelector('.send-preview-name')?.textContent === 'logo.png';`, 30000);
  await shot(a, 'send', 'send-image');
  await pressSendOnA();
  await receivedOnB(
    `const i = document.querySelector('.receive-image-preview');
     return document.querySelector('.receive-file-meta-line')?.textContent === 'logo.png' && i?.complete && i.naturalWidth > 0;`,
    'receive-image',
  );

  await hideReceiveOnB();
  await quickSend(a.app, 'file');
  await chooseReceivers(a.app, [rows.b]);
  await a.app.run('send', `document.getElementById('send-upload-file').click();`);
  await answerFileDialog('Open File', file);
  await a.app.waitIn('send', `return document.querySelector('.send-file-card-name')?.textContent === 'payload-50mb.bin';`, 90000);
  await shot(a, 'send', 'send-file');
  await pressSendOnA();
  await receivedOnB(`return document.querySelector('.receive-file-inline-name')?.textContent === 'payload-50mb.bin';`, 'receive-file');

  // B saves the file where the user types in the real save dialog.
  const target = path.join(files, 'saved-on-b.bin');
  await b.app.run('receive', `document.getElementById('receive-save-btn').click();`);
  await answerFileDialog('Save File', target);
  await b.app.waitIn('receive', `return [...document.querySelectorAll('.receive-toast')].some((t) => t.textContent === 'Saved');`, 30000);
  await waitUntil(() => statSync(target, { throwIfNoEntry: false })?.size === fileLimit, 'the whole file on disk', 20000);
  assert.equal(sha256(readFileSync(target)), sha256(fileBytes));

  // The histories: A's Sent and B's Received hold the four, newest first.
  const expected = ['payload-50mb.bin', 'logo.png'];
  for (const [side, filter] of [
    [a, 'sent'],
    [b, 'received'],
  ]) {
    await openPopover(side.app);
    await side.app.click('main', '#history-btn', 15000);
    await waitUntil(() => side.app.isVisible('transfer-history'), 'the history window to show');
    await side.app.waitIn('transfer-history', 'return document.querySelectorAll(".th-row").length === 4;', 20000);
    await side.app.click('transfer-history', `.th-chip[data-filter="${filter}"]`);
    await side.app.waitIn('transfer-history', `return document.querySelector('.th-chip-active')?.dataset.filter === '${filter}'
      && document.querySelectorAll('.th-row').length === 4;`, 10000);
    const titles = await textOf(side, 'transfer-history', '.th-row-title');
    assert.deepEqual(titles.slice(0, 2), expected, `${side.name}'s ${filter} history: ${JSON.stringify(titles)}`);
    assert.deepEqual(
      await side.app.run('transfer-history', 'return [...document.querySelectorAll(".th-type-icon")].map((e) => e.className.replace("th-type-icon ", ""));'),
      ['th-type-file', 'th-type-image', 'th-type-link', 'th-type-text'],
    );
    await shot(side, 'transfer-history', `history-${filter}`);
    await side.app.invoke('main', 'plugin:window|hide', { label: 'transfer-history' });
  }
});

test('the phone sends one batch to A and B; both open it', async () => {
  const text = 'One batch from the phone to both desktops';
  const batch = randomUUID();
  for (const side of [a, b]) await side.app.invoke('main', 'plugin:window|hide', { label: 'receive' });
  await phone.run('send', '--to', rows.a, '--text', text, '--batch', batch);
  await phone.run('send', '--to', rows.b, '--text', text, '--batch', batch);
  for (const side of [a, b]) {
    await waitUntil(() => side.app.isVisible('receive'), `${side.name}'s receive window to show by itself`, 30000);
    await side.app.waitIn('receive', `return document.querySelector('.receive-preview-text')?.textContent === ${JSON.stringify(text)};`, 30000);
    assert.equal((await textOf(side, 'receive', '.receive-header-title'))[0], 'From Phone');
    await shot(side, 'receive', 'receive-phone-batch');
  }
});

// B's row in A's popover, opened as a tray click opens it: null while absent.
async function rowOfBOnA() {
  return a.app.run(
    'main',
    `const row = document.querySelector('#device-list .device-item[data-device-id="' + arguments[0] + '"]');
     return row && { online: row.querySelector('.device-status').classList.contains('online'),
                     meta: row.querySelector('.device-meta-text').textContent };`,
    [rows.b],
  );
}

test('B goes offline with its process stopped, and A sees it online again once B is back', async () => {
  await b.stop();
  // Ten minutes of silence stand in for waiting them out: B's last heartbeat is moved back.
  const longAgo = new Date(Date.now() - 11 * 60_000).toISOString();
  await phone.run('last-seen', '--device-id', rows.b, '--at', longAgo);
  await openPopover(a.app);
  const offline = await waitUntil(async () => {
    const row = await rowOfBOnA();
    return row && !row.online ? row : null;
  }, 'B offline in A\'s popover', 20000);
  assert.match(offline.meta, /^Last seen|ago|min/);
  await shot(a, 'main', 'popover-b-offline');

  await b.start();
  await openPopover(a.app);
  await waitUntil(async () => (await rowOfBOnA())?.online, 'B online again in A\'s popover', 30000);
  await shot(a, 'main', 'popover-b-online');
});

test('the phone revokes B: B signs out with its notification and A no longer offers B as a receiver', async () => {
  await phone.run('revoke', '--device-id', rows.b);
  await b.desktop.waitForNotification((n) => n.body === 'This device was removed from your account.', 'the revoked notification on B', 20000);
  await waitUntil(async () => (await storedSession(b.app)) === null, 'B to forget its session', 15000);
  assert.equal(await b.desktop.secret('desktop_session'), null);
  await b.app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 15000);
  await openPopover(b.app);
  await shot(b, 'main', 'popover-revoked');

  // A's send window lists the active devices only: the phone is left, B is gone.
  await quickSend(a.app, 'text');
  const chips = await a.app.run('send', `return [...document.querySelectorAll('.send-device-chip')].map((chip) => chip.dataset.deviceId);`);
  assert.deepEqual(chips, [rows.phone]);
  await shot(a, 'send', 'send-after-revoke');
  await a.app.invoke('main', 'plugin:window|hide', { label: 'send' });
  // A still holds its own session.
  assert.equal((await storedSession(a.app))?.user?.email, account.email);
});

// The transfers addressed to B, as the web API lists them to B's session.
async function transfersToB() {
  const session = await storedSession(b.app);
  const res = await fetch(`${backend.origin}/api/transfers?limit=80`, { headers: { Authorization: `Bearer ${session.access_token}` } });
  assert.equal(res.status, 200);
  return (await res.json()).transfers.filter((row) => row.receiver_device_id === rows.b);
}

// Waits until B's history window, opened from the popover and refreshed (it reloads on its
// own only once its list is a minute old), lists `title` newest under Received.
async function newestReceivedOnB(title) {
  await openPopover(b.app);
  await b.app.click('main', '#history-btn', 15000);
  await waitUntil(() => b.app.isVisible('transfer-history'), 'the history window to show');
  await b.app.click('transfer-history', '.th-chip[data-filter="received"]');
  await b.app.click('transfer-history', '#th-refresh');
  try {
    await b.app.waitIn('transfer-history', `return document.querySelector('.th-row-title')?.textContent === ${JSON.stringify(title)};`, 20000);
  } finally {
    await shot(b, 'transfer-history', 'history-received-after-restart');
  }
  await b.app.invoke('main', 'plugin:window|hide', { label: 'transfer-history' });
}

test('the backend restarts during A\'s 50 MB send: the send fails with a dialog, B sees nothing of it, and a second press succeeds', async () => {
  await pairB('b-pairing-qr-again');
  const file = path.join(files, 'restart-50mb.bin');
  const fileBytes = randomBytes(fileLimit);
  writeFileSync(file, fileBytes);

  await quickSend(a.app, 'file');
  await a.app.waitIn('send', `return document.querySelector('.send-device-chip[data-device-id="${rows.b}"]') !== null;`, 30000);
  await chooseReceivers(a.app, [rows.b]);
  await a.app.run('send', `document.getElementById('send-remove-file')?.click();`);
  await a.app.run('send', `document.getElementById('send-upload-file').click();`);
  await answerFileDialog('Open File', file);
  await a.app.waitIn('send', `return document.querySelector('.send-file-card-name')?.textContent === 'restart-50mb.bin';`, 90000);
  await b.app.invoke('main', 'plugin:window|hide', { label: 'receive' });
  const receivedBefore = (await transfersToB()).length;

  // The upload is held at the server, which then goes down under it and comes back.
  await backend.fault({ method: 'PUT', path: '/storage/v1/s3/*', delay_ms: 8000, count: 1 });
  const dialogsBefore = await windowsTitled('Lumvo');
  await a.app.run('send', `document.getElementById('send-submit-btn').click();`);
  await waitUntil(async () => (await backend.admin('GET', '/admin/faults')).faults?.length === 0, 'the upload to reach the server', 60000);
  await backend.pause();
  const dialog = await windowTitled('Lumvo', dialogsBefore, 60000);
  await backend.resume();
  await new Promise((resolve) => setTimeout(resolve, 500));
  await run('import', ['-window', 'root', path.join(artifactsFolder(), 'a-send-failed-dialog.png')]);
  await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']);
  await waitUntil(async () => !(await windowsTitled('Lumvo')).includes(dialog), 'the failure dialog to close', 10000);
  assert.equal(await a.app.isVisible('send'), true, 'the send window stays for another try');
  assert.equal(await b.app.isVisible('receive'), false, 'B was shown nothing of the failed send');
  assert.equal((await transfersToB()).length, receivedBefore, 'no transfer to B from the failed send');

  const sent = a.countNotifications('Sent');
  await a.app.waitIn('send', `return document.getElementById('send-submit-btn').disabled === false;`, 60000);
  await a.app.run('send', `document.getElementById('send-submit-btn').click();`);
  await waitUntil(() => a.countNotifications('Sent') > sent, '"Sent" on A after the restart', 90000);
  await receivedOnB(`return document.querySelector('.receive-file-inline-name')?.textContent === 'restart-50mb.bin';`, 'receive-after-restart');
  const after = await transfersToB();
  assert.equal(after.length, receivedBefore + 1);
  await newestReceivedOnB('restart-50mb.bin');
});

test('the access tokens of both desktops expire while they run: transfers go on and nobody is signed out', async () => {
  const before = { a: await storedSession(a.app), b: await storedSession(b.app) };
  await backend.expireTokens(account.email);
  const text = 'Sent after every access token expired';
  await b.app.invoke('main', 'plugin:window|hide', { label: 'receive' });
  await quickSend(a.app, 'text');
  await chooseReceivers(a.app, [rows.b]);
  await typeIntoSend(a.app, '#send-text-input', text);
  await pressSendOnA();
  await receivedOnB(`return document.querySelector('.receive-preview-text')?.textContent === ${JSON.stringify(text)};`, 'receive-after-expiry');
  for (const [side, old] of [
    [a, before.a],
    [b, before.b],
  ]) {
    // The session was renewed (A's by its send, B's by its receive), not dropped.
    const now = await waitUntil(async () => {
      const session = await storedSession(side.app);
      return session?.access_token !== old.access_token ? session : null;
    }, `${side.name} to renew its session`, 30000);
    assert.equal(now.user.email, account.email);
    await side.app.waitIn('main', "return document.getElementById('sign-in-btn') === null", 5000);
  }
});
