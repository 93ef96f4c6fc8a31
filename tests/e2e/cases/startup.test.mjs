// The application as it starts: its windows, their pages, and the page bridge.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';

const configured = ['main', 'receive', 'settings', 'qr-pairing', 'transfer-history', 'help', 'send'];
let app;

before(async () => {
  app = await App.start();
});

after(async () => {
  await app?.quit();
});

test('exactly the seven configured windows exist, in table order, only main visible', async () => {
  assert.deepEqual([...app.labels()].sort(), [...configured].sort());
  const all = await app.invoke('main', 'plugin:window|get_all_windows');
  assert.deepEqual(all, { value: configured });
  for (const label of configured) {
    const visible = await app.invoke('main', 'plugin:window|is_visible', { label });
    assert.deepEqual(visible, { value: label === 'main' }, label);
  }
});

test('every page comes from the executable with its scripts and stylesheets', async () => {
  for (const label of configured) {
    // Module scripts run before the document completes, so "complete" means the entry ran.
    const page = await app.waitIn(
      label,
      `if (document.readyState !== 'complete') return null;
       return {
         href: location.href,
         scripts: [...document.querySelectorAll('script[src]')].map((s) => s.src),
         styles: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => ({ href: l.href, applied: !!l.sheet })),
       };`,
    );
    assert.match(page.href, /^lumvo-app:\/\/localhost\//, label);
    assert.ok(page.scripts.length > 0, `${label} has scripts`);
    for (const style of page.styles) {
      assert.match(style.href, /^lumvo-app:\/\/localhost\/assets\//, label);
      assert.ok(style.applied, `${label} applied ${style.href}`);
    }
    for (const url of [...page.scripts, ...page.styles.map((s) => s.href)]) {
      assert.match(url, /^lumvo-app:\/\/localhost\/assets\//, label);
      const served = await app.runAsync(
        label,
        'const res = await fetch(args[0]); return { status: res.status, type: res.headers.get("Content-Type") };',
        [url],
      );
      assert.equal(served.value.status, 200, url);
      assert.match(served.value.type, url.endsWith('.css') ? /^text\/css/ : /javascript/, url);
    }
  }
});

test('the page is served with its content-security policy, which the webview enforces', async () => {
  const served = await app.runAsync(
    'settings',
    `const res = await fetch(location.href);
     return res.headers.get('Content-Security-Policy');`,
  );
  assert.match(served.value, /default-src 'self'/);
  assert.match(served.value, /script-src 'self'/);
  assert.match(served.value, /connect-src 'self' https: http:\/\/localhost:\* http:\/\/127\.0\.0\.1:\* wss:/);
  const blocked = await app.run('settings', `try { eval('1'); return 'ran'; } catch (e) { return e.name; }`);
  assert.equal(blocked, 'EvalError');
});

test('every window knows its label and an unknown command is answered not found', async () => {
  for (const label of configured) {
    assert.equal(await app.run(label, 'return window.__BRIDGE__.label;'), label);
  }
  assert.deepEqual(await app.invoke('help', 'nope'), { error: 'Command nope not found' });
});

test('emit reaches every window, the sender included; emit_to reaches one label only', async () => {
  for (const label of configured) {
    await app.runAsync(
      label,
      `window.__e2e = { all: [], one: [] };
       await window.__BRIDGE__.listen('e2e-all', (m) => window.__e2e.all.push(m.payload));
       await window.__BRIDGE__.listen('e2e-one', (m) => window.__e2e.one.push(m.payload));`,
    );
  }
  assert.deepEqual(await app.invoke('send', 'plugin:event|emit', { event: 'e2e-all', payload: { n: 1 } }), { value: null });
  assert.deepEqual(
    await app.invoke('send', 'plugin:event|emit_to', { target: 'help', event: 'e2e-one', payload: 'only' }),
    { value: null },
  );
  for (const label of configured) {
    const all = await app.waitIn(label, 'return window.__e2e.all.length ? window.__e2e.all : null;');
    assert.deepEqual(all, [{ n: 1 }], label);
  }
  await app.waitIn('help', 'return window.__e2e.one.length > 0;');
  // Give stray deliveries a moment to arrive before checking nobody else got one.
  await new Promise((resolve) => setTimeout(resolve, 300));
  for (const label of configured) {
    const one = await app.run(label, 'return window.__e2e.one;');
    assert.deepEqual(one, label === 'help' ? ['only'] : [], label);
  }
});

test('a window created from a page is answered exactly once and then exists', async () => {
  const answers = await app.runAsync(
    'main',
    `const outcomes = [];
     await window.__BRIDGE__
       .invoke('plugin:webview|create_webview_window', { options: { label: 'e2e-made', url: '/', visible: false, width: 300, height: 200 } })
       .then(() => outcomes.push('created'), (e) => outcomes.push('error: ' + e));
     await new Promise((r) => setTimeout(r, 300));
     return outcomes;`,
  );
  assert.deepEqual(answers, { value: ['created'] });
  const all = await app.invoke('main', 'plugin:window|get_all_windows');
  assert.deepEqual(all, { value: [...configured, 'e2e-made'] });
  const again = await app.invoke('main', 'plugin:webview|create_webview_window', { options: { label: 'e2e-made' } });
  assert.deepEqual(again, { error: 'a window with label `e2e-made` already exists' });
});
