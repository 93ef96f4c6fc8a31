// The access check in the real application: a page from the web in the `auth` window is
// refused plugin and native commands alike, while the application's own pages are served.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';

let app;
let webOrigin; // a local HTTP server standing in for the product's web origin
let server;

before(async () => {
  server = http.createServer((_request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><title>Sign in</title><p>Sign in</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  webOrigin = `http://127.0.0.1:${server.address().port}`;
  app = await App.start();
});

after(async () => {
  await app?.quit();
  server?.close();
});

const refusal = (cmd) => ({ error: `Command ${cmd} not allowed by ACL` });

test('the sign-in window showing the web origin is refused every command', async () => {
  const made = await app.invoke('main', 'plugin:webview|create_webview_window', {
    options: { label: 'auth', url: `${webOrigin}/sign-in`, visible: false, width: 400, height: 600 },
  });
  assert.deepEqual(made, { value: null });
  await app.refreshWindows();
  const shown = await app.waitIn('auth', 'return document.readyState === "complete" && location.href;');
  assert.equal(shown, `${webOrigin}/sign-in`);

  const args = { path: 'lumvo-auth.store.json', event: 'x', handler: 1, label: 'auth' };
  for (const cmd of ['plugin:store|load', 'plugin:event|listen', 'plugin:window|close', 'get_device_info']) {
    assert.deepEqual(await app.invoke('auth', cmd, args), refusal(cmd), cmd);
  }
  // The window is still there: the refused close did nothing.
  const all = await app.invoke('main', 'plugin:window|get_all_windows');
  assert.ok(all.value.includes('auth'), JSON.stringify(all));
});

test("the application's own pages pass the same check", async () => {
  const info = await app.invoke('settings', 'get_device_info');
  assert.notDeepEqual(info, refusal('get_device_info'));
  assert.equal(typeof info.value, 'object', JSON.stringify(info));
  assert.notEqual(info.value, null, JSON.stringify(info));
  assert.deepEqual(Object.keys(info.value), ['name', 'platform', 'version']);
  assert.equal(info.value.platform, 'linux');
  assert.deepEqual(await app.invoke('settings', 'plugin:app|version'), { value: '0.1.0' });
  const destroyed = await app.invoke('settings', 'plugin:window|destroy', { label: 'help' });
  assert.deepEqual(destroyed, refusal('plugin:window|destroy'));
});

test('a window under a label outside the capability gets no plugin command', async () => {
  const made = await app.invoke('main', 'plugin:webview|create_webview_window', {
    options: { label: 'intruder', url: '/', visible: false, width: 300, height: 200 },
  });
  assert.deepEqual(made, { value: null });
  await app.refreshWindows();
  const emitted = await app.invoke('intruder', 'plugin:event|emit', { event: 'x' });
  assert.deepEqual(emitted, refusal('plugin:event|emit'));
  assert.deepEqual(await app.invoke('intruder', 'plugin:app|version'), refusal('plugin:app|version'));
  // The application's own commands are bound to its pages, not to the labels.
  assert.notDeepEqual(await app.invoke('intruder', 'get_device_info'), refusal('get_device_info'));
});
