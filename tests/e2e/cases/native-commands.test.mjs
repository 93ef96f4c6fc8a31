// The seven native commands called from the application's own pages, each answered by the
// real desktop services: the X clipboard, the session bus, xdg-open (a stand-in on PATH
// that records its argument), the Downloads folder of the test session.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { waitUntil } from '../lib/wait.mjs';

let app;
let scratch;
let monitor;
let monitorOutput = '';

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'native-commands-'));
  fs.mkdirSync(path.join(scratch, 'bin'));
  const standIn = path.join(scratch, 'bin', 'xdg-open');
  fs.writeFileSync(standIn, `#!/bin/sh\nprintf '%s' "$1" > "${scratch}/opened.$$"\n`, { mode: 0o755 });
  process.env.PATH = `${path.join(scratch, 'bin')}:${process.env.PATH}`;
  monitor = spawn('dbus-monitor', ['--session', "interface='org.freedesktop.Notifications',member='Notify'"]);
  monitor.stdout.on('data', (chunk) => { monitorOutput += chunk; });
  app = await App.start();
});

after(async () => {
  await app?.quit();
  monitor?.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

function eventually(check, what) {
  return waitUntil(check, what, 10000);
}

test('get_device_info answers this machine whatever the call carries', async () => {
  const info = await app.invoke('settings', 'get_device_info');
  assert.deepEqual(Object.keys(info.value), ['name', 'platform', 'version']);
  assert.equal(info.value.name, os.hostname());
  assert.equal(info.value.platform, 'linux');
  assert.deepEqual(await app.invoke('main', 'get_device_info', { anything: 1 }), info);
});

test('text copied in one window is read in another', async () => {
  const text = '  copied from the receive window\nwith € ';
  assert.deepEqual(await app.invoke('receive', 'copy_to_clipboard', { text }), { value: null });
  assert.deepEqual(await app.invoke('send', 'read_clipboard'), { value: text });
  assert.deepEqual(await app.invoke('receive', 'copy_to_clipboard', {}), {
    error: 'invalid args `text` for command `copy_to_clipboard`: command copy_to_clipboard missing required key text',
  });
});

test('show_notification reaches the notification service on the session bus', async () => {
  const answer = await app.invoke('main', 'show_notification', { title: 'Lumvo', body: 'Sent from e2e' });
  assert.deepEqual(answer, { value: null });
  await eventually(() => monitorOutput.includes('"Sent from e2e"'), 'the Notify call');
  assert.match(monitorOutput, /string "Lumvo"\s+string "Sent from e2e"/);
});

test('generate_qr_code answers an SVG document, and too much data is refused', async () => {
  const svg = await app.invoke('qr-pairing', 'generate_qr_code', { data: 'lumvo://p?c=e2e' });
  assert.ok(svg.value.startsWith('<?xml version="1.0" standalone="yes"?><svg '), svg.value);
  assert.ok(svg.value.endsWith('</svg>'));
  assert.deepEqual(await app.invoke('qr-pairing', 'generate_qr_code', { data: 'a'.repeat(2332) }), {
    error: 'data too long',
  });
});

test('save_file writes into the Downloads folder and refuses a path', async () => {
  const downloads = process.env.LUMVO_TEST_DOWNLOADS;
  assert.ok(downloads, 'run under tests/with-session.sh');
  const saved = await app.invoke('help', 'save_file', { fileName: 'e2e-saved.bin', content: [0, 1, 255] });
  assert.deepEqual(saved, { value: path.join(downloads, 'e2e-saved.bin') });
  assert.deepEqual([...fs.readFileSync(path.join(downloads, 'e2e-saved.bin'))], [0, 1, 255]);
  fs.rmSync(path.join(downloads, 'e2e-saved.bin'));
  assert.deepEqual(await app.invoke('help', 'save_file', { fileName: '../x', content: [1] }), {
    error: 'not a bare file name: "../x"',
  });
});

test('open_file starts the launcher with the path and answers at once', async () => {
  const target = '/tmp/no such file; $HOME *.pdf';
  assert.deepEqual(await app.invoke('receive', 'open_file', { path: target }), { value: null });
  const opened = () => fs.readdirSync(scratch).filter((name) => name.startsWith('opened.'));
  await eventually(() => opened().length === 1 && fs.statSync(path.join(scratch, opened()[0])).size > 0, 'the launcher');
  assert.equal(fs.readFileSync(path.join(scratch, opened()[0]), 'utf8'), target);
});

test('a name that is not exactly a command is not found', async () => {
  assert.deepEqual(await app.invoke('main', 'save_file ', {}), { error: 'Command save_file  not found' });
  assert.deepEqual(await app.invoke('main', 'Save_file', {}), { error: 'Command Save_file not found' });
});
