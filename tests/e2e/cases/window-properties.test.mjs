// The configured windows as the X server and the window manager see them.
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

function xWindow(title) {
  const ids = execFileSync('xdotool', ['search', '--all', '--pid', String(app.pid), '--name', `^${title}$`])
    .toString()
    .trim()
    .split('\n');
  assert.equal(ids.length, 1, `one X window titled ${title}`);
  return ids[0];
}

function xprop(id, ...properties) {
  return execFileSync('xprop', ['-id', id, ...properties]).toString();
}

// GTK publishes a window's size hints when it is shown, so each window is shown briefly.
async function hintsWhileShown(label, title) {
  assert.deepEqual(await app.invoke('main', 'plugin:window|show', { label }), { value: null });
  try {
    const deadline = Date.now() + 5000;
    for (;;) {
      const hints = xprop(xWindow(title), 'WM_NORMAL_HINTS');
      if (hints.includes('minimum size') || Date.now() > deadline) {
        return hints;
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } finally {
    await app.invoke('main', 'plugin:window|hide', { label });
  }
}

function size(hints, kind) {
  const match = hints.match(new RegExp(`program specified ${kind} size: (\\d+) by (\\d+)`));
  return match ? [Number(match[1]), Number(match[2])] : null;
}

test('the popover is borderless, above other windows, out of the taskbar and of fixed size', async () => {
  const id = xWindow('Lumvo');
  const state = xprop(id, '_NET_WM_STATE');
  for (const flag of ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR']) {
    assert.ok(state.includes(flag), flag);
  }
  // Motif hints: flags, functions, decorations; decorations 0 means no frame at all.
  const motif = xprop(id, '_MOTIF_WM_HINTS').match(/= (.*)$/m)[1].split(', ').map(Number);
  assert.equal(motif[2], 0, 'no decorations');
  const hints = xprop(id, 'WM_NORMAL_HINTS');
  assert.deepEqual(size(hints, 'minimum'), [360, 645]);
  assert.deepEqual(size(hints, 'maximum'), [360, 645]);
});

test('every window carries the 32 x 32 application icon', async () => {
  for (const title of ['Lumvo', 'Settings', 'Send']) {
    const icon = xprop(xWindow(title), '_NET_WM_ICON');
    assert.match(icon, /Icon \(32 x 32\)/, title);
  }
});

test('windows keep their configured minimum sizes; the receive window cannot be resized', async () => {
  const cases = [
    { label: 'settings', title: 'Settings', min: [520, 440] },
    { label: 'transfer-history', title: 'Transfer History', min: [360, 400] },
    { label: 'help', title: 'Help Center', min: [360, 480] },
    { label: 'send', title: 'Send', min: [380, 520] },
    { label: 'receive', title: 'Received Content', min: [420, 580], max: [420, 580] },
    { label: 'qr-pairing', title: 'QR Code', min: null },
  ];
  for (const c of cases) {
    const hints = await hintsWhileShown(c.label, c.title);
    if (c.min) {
      assert.deepEqual(size(hints, 'minimum'), c.min, c.label);
    } else {
      const min = size(hints, 'minimum');
      assert.ok(min === null || (min[0] < 100 && min[1] < 100), `${c.label} has no minimum: ${hints}`);
    }
    assert.deepEqual(size(hints, 'maximum'), c.max ?? null, c.label);
  }
  // Maximise and minimise are withheld from the receive window (Motif functions).
  const motif = xprop(xWindow('Received Content'), '_MOTIF_WM_HINTS').match(/= (.*)$/m)[1].split(', ').map(Number);
  const functions = motif[1];
  assert.ok(functions & 1, 'functions listed are the ones withheld');
  for (const [bit, name] of [[2, 'resize'], [8, 'minimize'], [16, 'maximize']]) {
    assert.ok(functions & bit, `${name} withheld`);
  }
});
