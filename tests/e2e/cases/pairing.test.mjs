// The pairing window in the real application: its QR code is read back from a screenshot
// with zbarimg, lumvo-phone approves what it read, and the desktop is signed in (signed
// out before) or added to the account (signed in before). The backend's pairing controls
// stand in for the passing of time: a channel is ended instead of waited out.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { Backend } from '../lib/backend.mjs';
import { Desktop } from '../lib/desktop.mjs';
import { Phone } from '../lib/phone.mjs';
import { storedSession } from '../lib/sign-in.mjs';
import { scanPairingCode } from '../lib/system.mjs';
import { waitUntil } from '../lib/wait.mjs';

const label = 'qr-pairing';
const pollMs = 30_000;

let backend;
let desktop;
let app;
let phone;
let account;

before(async () => {
  backend = await Backend.start();
  desktop = await Desktop.create();
  app = await App.start([], { desktop });
  account = await backend.createAccount();
  phone = new Phone();
  await phone.signInAndRegister(account);
});

after(async () => {
  await app?.quit();
  phone?.dispose();
  await desktop?.close();
  await backend?.stop();
});

// The popover's pairing button: shows the window, and makes it anew when it was closed.
async function openPairingWindow() {
  await app.click('main', '#header-qr-btn');
  await app.waitForWindow(label, 15000);
  await waitUntil(() => app.isVisible(label), 'the pairing window to show', 10000);
}

const scanQrCode = (name) => scanPairingCode(app, name);

async function installationId() {
  const id = desktop.readStoreFile()?.desktop_installation_id;
  assert.equal(typeof id, 'string', 'the pairing start stored an installation id');
  return id;
}

// This installation's channels on the server, newest first.
async function channels() {
  return (await backend.admin('GET', `/admin/pairing?installation_id=${await installationId()}`)).channels;
}

async function statusRequestsFor(channelId, since) {
  const log = await backend.requests(since);
  return log.filter((entry) => entry.path === '/api/pairing/channel/status' && (entry.query ?? '').includes(channelId));
}

async function lastSeq() {
  const log = await backend.requests(0);
  return log.length === 0 ? 0 : log[log.length - 1].seq;
}

function statusLine() {
  return app.run(label, 'return document.getElementById("pairing-network-status")?.textContent ?? null;');
}

async function pressRefresh() {
  const before = (await channels())[0]?.channel_id;
  await app.run(label, 'document.querySelector("#qr-code svg")?.setAttribute("data-previous", "");');
  await app.click(label, '#header-refresh-btn');
  await waitUntil(async () => (await channels())[0]?.channel_id !== before, 'a new pairing channel', 15000);
  await app.waitIn(label, 'return document.querySelector("#qr-code svg:not([data-previous]) path") !== null;', 15000);
  return (await channels())[0].channel_id;
}

test('signed out: the phone approves the scanned code and the desktop is signed in without a password', async () => {
  await openPairingWindow();
  const link = await scanQrCode('qr-sign-in');
  const [newest] = await channels();
  assert.equal(newest.mode, 'desktop_auth');
  assert.equal(link, `lumvo://p?c=${newest.channel_id}`);
  assert.equal(
    await app.run(label, 'return document.getElementById("pairing-qr-instruction").textContent;'),
    'If your phone is signed in, scan to pair and sign in.',
  );

  await phone.run('approve', link);

  const session = await waitUntil(async () => {
    const stored = await storedSession(app);
    return stored?.user?.email === account.email ? stored : null;
  }, 'the session from the pairing', 20000);
  assert.equal(session.user.id, account.userId);
  await app.waitForNoWindow(label, 15000);
  // The session lives in the keyring, not in the store file.
  assert.ok(await desktop.secret('desktop_session'), 'the session is in the keyring');
  assert.equal(JSON.stringify(desktop.readStoreFile() ?? {}).includes(session.refresh_token), false);
  await desktop.waitForNotification((n) => n.body === 'Signed in and paired successfully!', 'the sign-in toast');
  // The popover left its guest layout.
  await app.waitIn('main', 'return document.getElementById("sign-in-btn") === null;', 20000);
});

test('signed in: the phone adds this desktop, the paired card shows and the popover reloads its list', async () => {
  await openPairingWindow();
  const link = await scanQrCode('qr-add-device');
  const [newest] = await channels();
  assert.equal(newest.mode, 'add_device');
  assert.equal(link, `lumvo://p?c=${newest.channel_id}`);

  const since = await lastSeq();
  await phone.run('approve', link);
  await app.waitIn(label, 'return document.querySelector(".pairing-qr-paired-card") !== null;', 10000);
  await app.screenshot(label, 'paired-card');
  const view = await app.run(
    label,
    `return {
       title: document.querySelector('.pairing-qr-paired-title').textContent,
       panel: document.getElementById('pairing-qr-white').className,
       instructionHidden: document.getElementById('pairing-qr-instruction').hidden,
       status: document.getElementById('pairing-network-status').textContent,
     };`,
  );
  assert.deepEqual(view, { title: 'Device paired', panel: 'pairing-qr-white pairing-qr-white--paired', instructionHidden: true, status: '' });
  // "lumvo-devices-refresh" reached the popover: it registered this desktop again and
  // loaded the device list after the approval.
  await waitUntil(async () => {
    const log = await backend.requests(since);
    return (
      log.some((entry) => entry.method === 'POST' && entry.path === '/api/devices/register-desktop') &&
      log.some((entry) => entry.method === 'GET' && entry.path === '/api/devices')
    );
  }, 'the popover to reload its devices', 15000);
});

test('shown after its channel ended, the window shows a fresh code', async () => {
  const first = await pressRefresh();
  await app.invoke('main', 'plugin:window|hide', { label });
  await backend.admin('POST', '/admin/pairing/end', { channel_id: first, status: 410 });
  // The backend lists the new channel before the window has drawn its code: scan only once
  // the old drawing has been replaced, or a busy machine reads the ended code.
  await app.run(label, 'document.querySelector("#qr-code svg")?.setAttribute("data-previous", "");');
  await openPairingWindow();
  await waitUntil(async () => (await channels())[0].channel_id !== first, 'a channel started on show', 15000);
  await app.waitIn(label, 'return document.querySelector("#qr-code svg:not([data-previous]) path") !== null;', 15000);
  const link = await scanQrCode('qr-renewed');
  const [newest] = await channels();
  assert.notEqual(newest.channel_id, first);
  assert.equal(link, `lumvo://p?c=${newest.channel_id}`);
});

test('an ended channel stops the checks and says so, keeping its view', async () => {
  const channelId = await pressRefresh();
  await backend.admin('POST', '/admin/pairing/end', { channel_id: channelId, status: 410 });
  await waitUntil(async () => (await statusLine()) === 'This pairing channel has ended.', 'the ended text', pollMs + 10_000);
  await app.screenshot(label, 'channel-ended');
  const since = await lastSeq();
  await new Promise((resolve) => setTimeout(resolve, pollMs + 2_000));
  assert.deepEqual(await statusRequestsFor(channelId, since), [], 'no status check after the channel ended');
  assert.ok(await app.run(label, 'return document.querySelector("#qr-code svg") !== null;'), 'the old view stays');
});

test('with the wake-up join refused, the window still pairs through its status checks', async () => {
  await backend.realtime({ refuse_join: 'realtime:pair:' });
  try {
    const since = await lastSeq();
    const channelId = await pressRefresh();
    // The first check goes out as soon as the join has failed, not a poll later.
    await waitUntil(async () => (await statusRequestsFor(channelId, since)).length > 0, 'the first status check', 15000);
    await phone.run('approve', `lumvo://p?c=${channelId}`);
    await app.waitIn(label, 'return document.querySelector(".pairing-qr-paired-card") !== null;', pollMs + 10_000);
  } finally {
    await backend.realtime({ refuse_join: null });
  }
});
