// The plugins in the real application: the store shared by every window with its secrets
// in the keyring, whole files through the fs plugin, GTK dialogs answered by keys typed
// into them, and deep links from a second start and from a page's navigation.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { App, desktopBinary } from '../lib/app.mjs';
import { Desktop } from '../lib/desktop.mjs';

const run = promisify(execFile);

// A desktop session of the case's own: the session it stores stays in its keyring and
// store file instead of greeting the next case of the run.
let desktop;
let app;
let identifier;

before(async () => {
  desktop = await Desktop.create();
  app = await App.start([], { desktop });
  identifier = (await app.invoke('main', 'plugin:app|identifier')).value;
  // Every window's listener of new deep links writes what it got into its page.
  for (const label of ['main', 'settings']) {
    await app.runAsync(label, `window.__links = [];
      await window.__BRIDGE__.listen('deep-link://new-url', (e) => window.__links.push(e.payload));`);
  }
});

after(async () => {
  await app?.quit();
  await desktop?.close();
});

// Types xdotool `steps` into the window titled `title` once it shows.
async function answerDialog(title, steps) {
  let id = '';
  for (let i = 0; i < 200 && !id; i++) {
    id = (await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => ({ stdout: '' }))).stdout.trim().split('\n')[0];
    if (!id) await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(id, `no dialog titled ${title}`);
  for (const step of steps) {
    await new Promise((r) => setTimeout(r, 300));
    await run('xdotool', ['windowactivate', '--sync', id, ...step]);
  }
}

test('a value stored in one window is what another window reads at once; secrets stay out of the file', async () => {
  const session = { access_token: 'a.b.c', refresh_token: 'refresh-secret-r1', user: { id: 'u1', email: null } };
  const wrote = await app.runAsync('main', `const b = window.__BRIDGE__;
    const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json' });
    await b.invoke('plugin:store|set', { rid, key: 'desktop_device_row_id', value: 'row-1' });
    await b.invoke('plugin:store|set', { rid, key: 'desktop_session', value: args[0] });
    await b.invoke('plugin:store|save', { rid });`, [session]);
  assert.deepEqual(wrote, { value: null });

  const read = await app.runAsync('settings', `const b = window.__BRIDGE__;
    const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json' });
    return [await b.invoke('plugin:store|get', { rid, key: 'desktop_device_row_id' }),
            await b.invoke('plugin:store|get', { rid, key: 'desktop_session' })];`);
  assert.deepEqual(read.value, [['row-1', true], [session, true]]);

  const file = path.join(desktop.env.XDG_DATA_HOME, identifier, 'lumvo-auth.store.json');
  // The popover adds keys of its own (the installation id) to the same file; what matters
  // here is that the row id is there and the session, by key or by value, is not.
  const text = readFileSync(file, 'utf8');
  const stored = JSON.parse(text);
  assert.equal(stored.desktop_device_row_id, 'row-1');
  assert.ok(!('desktop_session' in stored), text);
  assert.ok(!text.includes(session.refresh_token), text);
  const { stdout } = await run('secret-tool', ['lookup', 'service', identifier, 'account', 'desktop_session'], { env: desktop.env });
  assert.deepEqual(JSON.parse(stdout), session);
});

test('every configured window reaches the store, fs, os and deep-link commands its pages call', async () => {
  for (const label of ['main', 'receive', 'send', 'settings', 'qr-pairing', 'transfer-history', 'help']) {
    const result = await app.runAsync(label, `const b = window.__BRIDGE__;
      const rid = await b.invoke('plugin:store|load', { path: 'lumvo-auth.store.json' });
      await b.invoke('plugin:store|set', { rid, key: 'from_' + args[0], value: args[0] });
      const got = await b.invoke('plugin:store|get', { rid, key: 'from_' + args[0] });
      const removed = await b.invoke('plugin:store|delete', { rid, key: 'from_' + args[0] });
      await b.invoke('plugin:store|save', { rid });
      const folder = await b.invoke('plugin:path|resolve_directory', { directory: 7 });
      const file = await b.invoke('plugin:path|join', { paths: [folder, args[0] + '.txt'] });
      await b.invoke('plugin:fs|write_text_file', { path: file, options: {} }, { body: new TextEncoder().encode(args[0]) });
      const text = new TextDecoder().decode(await b.invoke('plugin:fs|read_file', { path: file }));
      return [got, removed, text, await b.invoke('plugin:os|platform'), await b.invoke('plugin:deep-link|get_current')];`,
      [label]);
    assert.deepEqual(result, { value: [[label, true], true, label, 'linux', null] }, label);
  }
});

test('a 50 MB file written into Downloads reads back byte for byte', async () => {
  const result = await app.runAsync('receive', `const b = window.__BRIDGE__;
    const folder = await b.invoke('plugin:path|resolve_directory', { directory: 7 });
    const file = await b.invoke('plugin:path|join', { paths: [folder, 'e2e-50mb.bin'] });
    const data = new Uint8Array(50 * 1024 * 1024);
    for (let i = 0; i < data.length; i += 65536) crypto.getRandomValues(data.subarray(i, i + 65536));
    await b.invoke('plugin:fs|write_file', { path: file, options: {} }, { body: data });
    const back = new Uint8Array(await b.invoke('plugin:fs|read_file', { path: file }));
    let same = back.length === data.length;
    for (let i = 0; same && i < data.length; i++) same = back[i] === data[i];
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', data));
    return { file, same, sha256: Array.from(digest, (x) => x.toString(16).padStart(2, '0')).join('') };`);
  assert.ok(result.value, result.error);
  assert.equal(result.value.same, true);
  assert.equal(path.dirname(result.value.file), desktop.downloads);
  const onDisk = createHash('sha256').update(readFileSync(result.value.file)).digest('hex');
  assert.equal(onDisk, result.value.sha256);

  const outside = '/etc/lumvo-e2e.txt';
  assert.deepEqual(await app.invoke('receive', 'plugin:fs|write_text_file', { path: outside }), {
    error: `forbidden path: ${outside}`,
  });
});

// A body above the bridge's part size goes ahead in parts; sizes at and around the part
// boundary, and a view into a larger buffer, must arrive whole and unpadded.
test('binary bodies of every size around the part size arrive whole', async () => {
  const result = await app.runAsync('receive', `const b = window.__BRIDGE__;
    const folder = await b.invoke('plugin:path|resolve_directory', { directory: 7 });
    const file = await b.invoke('plugin:path|join', { paths: [folder, 'e2e-parts.bin'] });
    const part = 8 * 1024 * 1024;
    const source = new Uint8Array(2 * part + 64);
    for (let i = 0; i < source.length; i += 65536) crypto.getRandomValues(source.subarray(i, i + 65536));
    const cases = [[0, 0], [0, 1], [0, part - 1], [0, part], [0, part + 1], [3, 2 * part + 5]];
    const wrong = [];
    for (const [offset, size] of cases) {
      const data = source.subarray(offset, offset + size);
      await b.invoke('plugin:fs|write_file', { path: file, options: {} }, { body: data });
      const back = new Uint8Array(await b.invoke('plugin:fs|read_file', { path: file }));
      let same = back.length === data.length;
      for (let i = 0; same && i < data.length; i++) same = back[i] === data[i];
      if (!same) wrong.push([offset, size, back.length]);
    }
    await b.invoke('plugin:fs|remove', { path: file });
    return wrong;`);
  assert.deepEqual(result, { value: [] });
});

test('a file picked in the real open dialog becomes readable; a chosen save path writable', async () => {
  // The desktop's throwaway folder is under $TEMP, so inside the fs scope.
  const hidden = path.join(desktop.dir, '.hidden');
  mkdirSync(hidden, { recursive: true });
  const picked = path.join(hidden, 'picked.txt');
  writeFileSync(picked, 'picked by the user');
  assert.deepEqual(await app.invoke('send', 'plugin:fs|read_text_file', { path: picked }), {
    error: `forbidden path: ${picked}`,
  });

  await app.run('send', `window.__answer = window.__BRIDGE__.invoke('plugin:dialog|open',
    { options: { title: 'Pick for the test', multiple: false } });`);
  await answerDialog('Pick for the test', [['key', 'ctrl+l'], ['type', '--delay', '20', picked], ['key', 'Return']]);
  assert.deepEqual(await app.runAsync('send', 'return await window.__answer;'), { value: picked });
  const text = await app.runAsync('send', `return new TextDecoder().decode(
    await window.__BRIDGE__.invoke('plugin:fs|read_text_file', { path: args[0] }));`, [picked]);
  assert.deepEqual(text, { value: 'picked by the user' });

  const target = path.join(hidden, 'saved.txt');
  await app.run('receive', `window.__answer = window.__BRIDGE__.invoke('plugin:dialog|save',
    { options: { title: 'Save for the test', defaultPath: arguments[0] } });`, [target]);
  await answerDialog('Save for the test', [['key', 'Return']]);
  assert.deepEqual(await app.runAsync('receive', 'return await window.__answer;'), { value: target });
  const written = await app.runAsync('receive', `return await window.__BRIDGE__.invoke('plugin:fs|write_text_file',
    { path: args[0], options: {} }, { body: new TextEncoder().encode('saved') });`, [target]);
  assert.deepEqual(written, { value: null });
  assert.equal(readFileSync(target, 'utf8'), 'saved');
});

// The exit code of `child`, or null when it still runs after `ms` (it is then ended).
async function exitWithin(child, ms) {
  const timer = setTimeout(() => child.kill(), ms);
  const [code, signal] = await new Promise((resolve) => child.on('exit', (...end) => resolve(end)));
  clearTimeout(timer);
  return signal === null ? code : null;
}

test('a second start with a lumvo URL hands it to the running instance and exits 0', async () => {
  const code = await exitWithin(spawn(desktopBinary, ['lumvo://x?code=abc'], { stdio: 'ignore', env: desktop.env }), 15000);
  assert.equal(code, 0);
  for (const label of ['main', 'settings']) {
    const links = await app.waitIn(label, 'return window.__links.length > 0 && window.__links;', 10000);
    assert.deepEqual(links, [['lumvo://x?code=abc']]);
  }
  assert.deepEqual(await app.invoke('main', 'plugin:deep-link|get_current'), { value: null });

  // A plain second start is an instance of its own: it keeps running.
  assert.equal(await exitWithin(spawn(desktopBinary, [], { stdio: 'ignore', env: desktop.env }), 3000), null);
});

test('a remote page that navigates to a lumvo URL produces the new-URL event instead', async () => {
  const server = http.createServer((_request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>Signed in</title>
      <script>setTimeout(() => { location.href = 'lumvo://auth/desktop?code=from-the-web'; }, 100);</script>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    await app.run('main', 'window.__links = [];');
    const url = `http://127.0.0.1:${server.address().port}/done`;
    const made = await app.invoke('main', 'plugin:webview|create_webview_window', {
      options: { label: 'auth', url, visible: false, width: 480, height: 720 },
    });
    assert.deepEqual(made, { value: null });
    const links = await app.waitIn('main', 'return window.__links.length > 0 && window.__links;', 10000);
    assert.deepEqual(links, [['lumvo://auth/desktop?code=from-the-web']]);
    await app.refreshWindows();
    // The page stayed where it was: the navigation was cancelled.
    assert.equal(await app.waitIn('auth', 'return location.href;'), url);
  } finally {
    server.close();
  }
});

test('an external link click is kept from navigating the window; an Alt-click navigates as usual', async () => {
  const server = http.createServer((_request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><title>Elsewhere</title>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const elsewhere = `http://127.0.0.1:${server.address().port}/elsewhere`;
    const home = await app.run('help', 'return location.href;');
    const prevented = await app.run('help', `const link = document.createElement('a');
      link.href = arguments[0];
      link.target = '_blank';
      link.textContent = 'help centre';
      document.body.append(link);
      const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
      link.dispatchEvent(click);
      link.remove();
      return click.defaultPrevented;`, [elsewhere]);
    assert.equal(prevented, true);
    assert.equal(await app.run('help', 'return location.href;'), home);

    await app.run('help', `const link = document.createElement('a');
      link.href = arguments[0];
      document.body.append(link);
      link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, altKey: true }));`,
      [elsewhere]);
    assert.equal(await app.waitIn('help', `return location.href === '${elsewhere}' && document.readyState === 'complete';`), true);
  } finally {
    server.close();
  }
});
