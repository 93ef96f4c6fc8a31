// Closing a window from the window manager: the page may refuse and hide instead.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { waitUntil } from '../lib/wait.mjs';

let app;

before(async () => {
  app = await App.start();
});

after(async () => {
  await app?.quit();
});

// Shows and focuses `label`, then asks the window manager to close the active window
// (Alt+F4 in openbox), as a user closing it from its title bar does.
async function closeFromWindowManager(label) {
  assert.deepEqual(await app.invoke('main', 'plugin:window|show', { label }), { value: null });
  assert.deepEqual(await app.invoke('main', 'plugin:window|set_focus', { label }), { value: null });
  await app.waitIn(label, 'return document.hasFocus();');
  execFileSync('xdotool', ['key', 'alt+F4']);
}

test('a page that refuses the close request hides its window and keeps its state', async () => {
  await app.runAsync(
    'settings',
    `window.__e2eState = 'kept';
     window.__e2eCloseRequests = 0;
     await window.__BRIDGE__.listen('framework://close-requested', async () => {
       window.__e2eCloseRequests += 1;
       await window.__BRIDGE__.invoke('plugin:window|hide', { label: 'settings' });
     });`,
  );
  await closeFromWindowManager('settings');
  await waitUntil(async () => (await app.run('settings', 'return window.__e2eCloseRequests;')) === 1);
  await waitUntil(async () => (await app.invoke('main', 'plugin:window|is_visible', { label: 'settings' })).value === false);
  const all = await app.invoke('main', 'plugin:window|get_all_windows');
  assert.ok(all.value.includes('settings'));
  assert.equal(await app.run('settings', 'return window.__e2eState;'), 'kept');
});

test('a window nobody keeps is destroyed by a close request', async () => {
  const created = await app.invoke('main', 'plugin:webview|create_webview_window', {
    options: { label: 'e2e-closable', url: '/', title: 'Closable', visible: false, width: 300, height: 200 },
  });
  assert.deepEqual(created, { value: null });
  await app.refreshWindows();
  await closeFromWindowManager('e2e-closable');
  await waitUntil(async () => !(await app.invoke('main', 'plugin:window|get_all_windows')).value.includes('e2e-closable'));
  const gone = await app.invoke('main', 'plugin:window|show', { label: 'e2e-closable' });
  assert.deepEqual(gone, { error: 'window not found: e2e-closable' });
});
