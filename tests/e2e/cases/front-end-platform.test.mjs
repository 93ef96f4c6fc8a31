// What the front end takes for granted from the webview, checked in the real application
// before anything is built on it: its pages reach lumvo-backend over https and wss under
// the application's content-security policy, web storage persists on the application's
// scheme across a restart and is shared by every window, and a hidden window's timers keep
// the presence heartbeat's 2.5 s pace.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { startFrontEnd } from '../lib/front-end.mjs';

let setup;
let backend;
let desktop;
let app;

before(async () => {
  setup = await startFrontEnd();
  ({ backend, desktop, app } = setup);
});

after(async () => {
  await setup?.stop();
});

test('a page reaches the backend over https and wss; plain ws and foreign hosts stay shut', async () => {
  await backend.clearRequests();
  const https = await app.runAsync('send', `const res = await fetch(args[0] + '/api/devices');
     return { status: res.status, body: await res.json() };`, [backend.origin]);
  assert.equal(https.value?.status, 401, JSON.stringify(https));
  const logged = await backend.requests();
  assert.ok(logged.some((entry) => entry.path === '/api/devices' && entry.method === 'GET'), 'the request reached the backend');

  const socketUrl = `wss://localhost:${backend.port}/realtime/v1/websocket?apikey=${backend.anonKey}&vsn=2.0.0`;
  const wss = await app.runAsync('send', `return await new Promise((resolve) => {
       const socket = new WebSocket(args[0]);
       const timer = setTimeout(() => resolve({ error: 'no answer' }), 10000);
       socket.onopen = () => socket.send(JSON.stringify([null, '1', 'phoenix', 'heartbeat', {}]));
       socket.onmessage = (event) => { clearTimeout(timer); socket.close(); resolve({ reply: JSON.parse(event.data) }); };
       socket.onerror = () => { clearTimeout(timer); resolve({ error: 'socket error' }); };
     });`, [socketUrl]);
  assert.deepEqual(wss.value?.reply?.slice(0, 4), [null, '1', 'phoenix', 'phx_reply'], JSON.stringify(wss));

  // The policy admits wss: but not ws:, and no host beyond https:, wss: and local http:.
  const refused = await app.runAsync('send', `const outcomes = {};
     outcomes.ws = await new Promise((resolve) => {
       try {
         const socket = new WebSocket(args[0]);
         socket.onopen = () => resolve('open');
         socket.onerror = () => resolve('refused');
       } catch (error) { resolve('refused'); }
       setTimeout(() => resolve('refused'), 5000);
     });
     outcomes.ftp = await fetch('ftp://localhost/').then(() => 'open', () => 'refused');
     return outcomes;`, [`ws://localhost:${backend.port}/realtime/v1/websocket`]);
  assert.deepEqual(refused.value, { ws: 'refused', ftp: 'refused' });
});

test('web storage is shared by every window and survives a restart of the application', async () => {
  const value = `kept-${Date.now()}`;
  await app.run('settings', 'localStorage.setItem("lumvo-e2e-check", arguments[0]);', [value]);
  for (const label of ['help', 'main', 'receive']) {
    assert.equal(await app.run(label, 'return localStorage.getItem("lumvo-e2e-check");'), value, label);
  }
  await app.exit();
  app = await App.start([], { desktop });
  setup.app = app;
  assert.equal(await app.run('transfer-history', 'return localStorage.getItem("lumvo-e2e-check");'), value);
});

test("a hidden window's timers keep a 2.5 s heartbeat's pace", async () => {
  await app.invoke('main', 'plugin:window|hide', { label: 'main' });
  for (const label of ['main', 'receive']) {
    assert.equal(await app.isVisible(label), false, label);
    const ticks = await app.runAsync(label, `return await new Promise((resolve) => {
         const at = [performance.now()];
         const timer = setInterval(() => {
           at.push(performance.now());
           if (at.length > 5) { clearInterval(timer); resolve(at); }
         }, 2500);
       });`);
    const gaps = ticks.value.slice(1).map((t, i) => t - ticks.value[i]);
    // A heartbeat every 2.5 s keeps a device online for peers that wait about twice that.
    assert.ok(gaps.every((gap) => gap < 3500), `${label}: gaps ${gaps.map(Math.round).join(', ')} ms`);
  }
});

test('a page that cannot start shows its error readably, on a background of its own', async () => {
  const made = await app.invoke('main', 'plugin:webview|create_webview_window', {
    options: { label: 'e2e-unknown', url: '/', title: 'unknown', width: 400, height: 200, transparent: true },
  });
  assert.deepEqual(made, { value: null });
  await app.waitForWindow('e2e-unknown');
  const view = await app.waitIn(
    'e2e-unknown',
    `const block = document.querySelector('pre.boot-failure');
     return block && { text: block.textContent, background: getComputedStyle(block).backgroundColor, color: getComputedStyle(block).color };`,
  );
  assert.deepEqual(view, { text: 'Error: Unknown window label: e2e-unknown', background: 'rgb(28, 28, 30)', color: 'rgb(255, 102, 102)' });
  await app.screenshot('e2e-unknown', 'failure-view');
  await app.invoke('main', 'plugin:window|close', { label: 'e2e-unknown' });
});
