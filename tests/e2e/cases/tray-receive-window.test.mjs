// The shell's own close handler on the receive window: a close request from the window
// manager hides the window without asking its page, and the page lives on.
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

const isVisible = async (label) => (await app.invoke('main', 'plugin:window|is_visible', { label })).value;

test('closing the receive window hides it and keeps its page, which a later show presents', async () => {
  // State a user would lose if the page were reloaded: a script value and typed text.
  await app.run(
    'receive',
    `window.__e2eState = 'kept';
     const field = document.createElement('input');
     field.id = 'e2e-field';
     document.body.append(field);
     field.value = 'typed before closing';`,
  );
  assert.deepEqual(await app.invoke('main', 'plugin:window|show', { label: 'receive' }), { value: null });
  assert.deepEqual(await app.invoke('main', 'plugin:window|set_focus', { label: 'receive' }), { value: null });
  await app.waitIn('receive', 'return document.hasFocus();');

  execFileSync('xdotool', ['key', 'alt+F4']); // openbox: close the active window
  await waitUntil(async () => (await isVisible('receive')) === false, 'the receive window to hide');
  assert.ok((await app.invoke('main', 'plugin:window|get_all_windows')).value.includes('receive'));

  assert.deepEqual(await app.invoke('main', 'plugin:window|show', { label: 'receive' }), { value: null });
  await waitUntil(async () => (await isVisible('receive')) === true, 'the receive window to show');
  const page = await app.run(
    'receive',
    `return { state: window.__e2eState, field: document.getElementById('e2e-field')?.value };`,
  );
  assert.deepEqual(page, { state: 'kept', field: 'typed before closing' });
});
