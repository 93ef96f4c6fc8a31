// The user's journeys through the whole system: desktops A and B run at once against one
// lumvo-backend, each in a desktop session of its own, and lumvo-phone plays the phone of
// the same account. The journeys build on one another in file order (B is paired in the
// first, used by the next). Screenshots of each window the journeys pass through go to
// build/e2e-artifacts/system-journeys/.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { authLabel, openAuthWindowFromPopover, submitAuthForm, waitForStoredUser } from '../lib/sign-in.mjs';
import {
  answerFileDialog,
  chooseReceivers,
  openPopover,
  painted,
  quickSend,
  scanPairingCode,
  startSystem,
  typeIntoSend,
} from '../lib/system.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { repositoryRoot } from '../lib/settings.mjs';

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

  await b.app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 15000);
  await b.app.click('main', '#header-qr-btn');
  await b.app.waitForWindow('qr-pairing', 15000);
  await waitUntil(() => b.app.isVisible('qr-pairing'), 'the pairing window to show', 10000);
  const link = await scanPairingCode(b.app, 'b-pairing-qr');
  assert.match(link, /^lumvo:\/\/p\?c=/);
  await phone.run('approve', link);
  const sessionB = await waitForStoredUser(b.app, account.email, 20000);
  await b.desktop.waitForNotification((n) => n.body === 'Signed in and paired successfully!', 'the paired toast on B');
  rows.b = await registered(b);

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
  await waitUntil(() => a.countNotifications('Sent') > sent, '"Sent" on A', 90000);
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
