// Linux has no application menu bar: the editing shortcuts come from the webview (cut,
// copy, paste, select all) and from the framework's window key handler (undo, redo).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';

let app;

before(async () => {
  app = await App.start();
});

after(async () => {
  await app?.quit();
});

// Real key presses from the X server (xdotool), so they take the path a user's keys take:
// the focused window, its key handlers, then the webview.
function press(...keys) {
  execFileSync('xdotool', ['key', '--delay', '30', ...keys]);
  return new Promise((resolve) => setTimeout(resolve, 150));
}

test('select all, cut, copy, paste, undo and redo work with the Control shortcuts', async () => {
  await app.run(
    'main',
    `const field = document.createElement('textarea');
     field.id = 'e2e-field';
     document.body.append(field);
     field.focus();`,
  );
  assert.deepEqual(await app.invoke('main', 'plugin:window|set_focus'), { value: null });
  await app.waitIn('main', 'return document.hasFocus();');
  const value = () => app.run('main', "return document.getElementById('e2e-field').value;");
  await press('h', 'e', 'l', 'l', 'o');
  assert.equal(await value(), 'hello');
  await press('ctrl+a', 'ctrl+x');
  assert.equal(await value(), '');
  await press('ctrl+v', 'ctrl+v');
  assert.equal(await value(), 'hellohello');
  await press('ctrl+z');
  assert.equal(await value(), 'hello');
  await press('ctrl+shift+z');
  assert.equal(await value(), 'hellohello');
  await press('ctrl+a', 'ctrl+c', 'Delete');
  assert.equal(await value(), '');
  await press('ctrl+v');
  assert.equal(await value(), 'hellohello');
});
