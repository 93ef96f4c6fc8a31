// The inbox in the real application: once the popover runs signed in, every transfer that
// lumvo-phone sends to this desktop opens the receive window by itself, also one sent while
// the popover restarts its realtime work (as it does on every focus).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { waitUntil } from '../lib/wait.mjs';
import { Backend } from '../lib/backend.mjs';
import { phoneOf, phoneSend, signInDesktop, signOutDesktop } from '../helpers/transfer-account.mjs';

let app;
let backend;
let desktop;
let phone;
let rowId;

async function storedRowId() {
  const store = await app.invoke('main', 'plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
  const got = await app.invoke('main', 'plugin:store|get', { rid: store.value, key: 'desktop_device_row_id' });
  return got.value?.[0] ?? null;
}

const receiveText = "return document.getElementById('app')?.innerText ?? '';";
const isVisible = async () => (await app.invoke('main', 'plugin:window|is_visible', { label: 'receive' })).value;

before(async () => {
  backend = await Backend.start();
  app = await App.start();
  desktop = await signInDesktop(backend, app);
  // The popover reloads on this event: it registers this desktop (its own installation id,
  // so a new row id is stored) and starts presence and the inbox.
  await app.invoke('main', 'plugin:event|emit', { event: 'lumvo-devices-refresh', payload: null });
  await waitUntil(async () => {
    const id = await storedRowId();
    return id && id !== desktop.deviceRowId ? ((rowId = id), true) : false;
  }, 'the popover to register this desktop', 20000);
  phone = await phoneOf(desktop, 'Inbox phone');
  // Every "transfer-incoming" that reaches the receive window, by transfer id.
  await app.runAsync('receive', `window.__incoming = [];
    await window.__BRIDGE__.listen('transfer-incoming', (message) => window.__incoming.push(message.payload.transferId));`);
});

const incoming = () => app.run('receive', 'return window.__incoming;');

after(async () => {
  if (app) await signOutDesktop(app).catch(() => undefined);
  await app?.quit();
  phone?.dispose();
  await backend?.stop();
});

async function sendUntilOpened(payload, expected, timeoutMs = 30000) {
  const transferId = await phoneSend(phone, rowId, ...payload);
  await waitUntil(async () => (await incoming()).includes(transferId), 'the receive window to get the transfer', timeoutMs);
  await app.waitIn('receive', `const t = ${receiveText.slice(7)} return t.includes(${JSON.stringify(expected)});`, timeoutMs);
}

test('a text from lumvo-phone opens the receive window by itself', async () => {
  // The inbox subscribes a moment after the registration; a row inserted before its first
  // subscription of the process is, by design, not opened.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await sendUntilOpened(['--text', 'Inbox says hello'], 'Inbox says hello');
  assert.equal(await isVisible(), true);
  assert.match(await app.run('receive', receiveText), /Inbox phone/);
});

test('a 50 MB file from lumvo-phone opens by itself', async () => {
  const source = path.join(tmpdir(), `inbox-50mb-${process.pid}.bin`);
  writeFileSync(source, randomBytes(50 * 1024 * 1024));
  try {
    await sendUntilOpened(['--file', source], path.basename(source), 60000);
  } finally {
    rmSync(source, { force: true });
  }
});

test('a transfer sent while the popover restarts its realtime work still opens, each once', async () => {
  const sent = [];
  for (let i = 0; i < 3; i += 1) {
    await app.invoke('main', 'plugin:event|emit', { event: 'lumvo-devices-refresh', payload: null });
    sent.push(await phoneSend(phone, rowId, '--text', `During restart ${i}`));
  }
  await app.invoke('main', 'plugin:event|emit', { event: 'lumvo-devices-refresh', payload: null });
  await waitUntil(async () => {
    const seen = await incoming();
    return sent.every((id) => seen.includes(id));
  }, 'every transfer sent during the restarts to reach the receive window', 30000);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const seen = await incoming();
  for (const id of sent) assert.equal(seen.filter((x) => x === id).length, 1, `transfer ${id} opened once`);
});
