// The transfer engine in the real application: libsodium on WebAssembly under the page's
// policy, and transfers from lumvo-phone opened by the receive window through the receive
// pipeline (text, and a 50 MB file whose bytes are compared after the window writes them).
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { Backend } from '../lib/backend.mjs';
import { phoneOf, phoneSend, signInDesktop, signOutDesktop } from '../helpers/transfer-account.mjs';
import { waitUntil } from '../lib/wait.mjs';

const artifacts = path.resolve(import.meta.dirname, '../../../build/e2e-artifacts');

let app;
let backend;
let desktop;
let phone;

before(async () => {
  backend = await Backend.start();
  app = await App.start();
  desktop = await signInDesktop(backend, app);
  phone = await phoneOf(desktop, 'Pixel E2E');
});

after(async () => {
  if (app) await signOutDesktop(app).catch(() => undefined);
  await app?.quit();
  phone?.dispose();
  await backend?.stop();
});

function screenshot(name) {
  try {
    mkdirSync(artifacts, { recursive: true });
    execFileSync('import', ['-window', 'root', path.join(artifacts, `${name}.png`)]);
  } catch {
    // A missing screenshot tool costs the picture, not the test.
  }
}

async function deliver(transferId) {
  const shown = await app.invoke('main', 'plugin:window|show', { label: 'receive' });
  assert.deepEqual(shown, { value: null });
  const sent = await app.invoke('main', 'plugin:event|emit_to', {
    target: 'receive',
    event: 'transfer-incoming',
    payload: { transferId },
  });
  assert.deepEqual(sent, { value: null });
}

const pageText = "return document.getElementById('app')?.innerText ?? '';";

test('pages may compile WebAssembly, and eval stays refused', async () => {
  for (const label of ['main', 'receive', 'send']) {
    const verdict = await app.run(
      label,
      `let wasm; try { new WebAssembly.Module(new Uint8Array([0,97,115,109,1,0,0,0])); wasm = 'compiled'; } catch (e) { wasm = e.name; }
       let evaluated; try { eval('1'); evaluated = 'ran'; } catch (e) { evaluated = e.name; }
       return { wasm, evaluated };`,
    );
    assert.deepEqual(verdict, { wasm: 'compiled', evaluated: 'EvalError' }, label);
  }
});

test('a text from lumvo-phone opens in the receive window with the sender named', async () => {
  const transferId = await phoneSend(phone, desktop.deviceRowId, '--text', 'Hello from the phone ✓');
  await deliver(transferId);
  const text = await app.waitIn('receive', `const t = ${pageText.slice(7)} return t.includes('Hello from the phone ✓') ? t : null;`, 20000);
  assert.match(text, /Pixel E2E/);
  screenshot('transfer-engine-text');
});

test('a 50 MB file from lumvo-phone is decrypted in the page and written byte for byte', async () => {
  const bytes = randomBytes(50 * 1024 * 1024);
  const source = path.join(tmpdir(), `e2e-50mb-${process.pid}.bin`);
  writeFileSync(source, bytes);
  try {
    const transferId = await phoneSend(phone, desktop.deviceRowId, '--file', source);
    await app.run('receive', 'performance.clearMarks();');
    await deliver(transferId);
    await app.waitIn('receive', `return document.getElementById('receive-open-btn') ? true : null;`, 60000);
    const marks = await app.run('receive', `return performance.getEntriesByType('mark').map((m) => m.name);`);
    assert.deepEqual(
      marks.filter((name) => name.startsWith('transfer-receive:')),
      ['transfer-receive:start', 'transfer-receive:row', 'transfer-receive:download', 'transfer-receive:open'],
    );
    screenshot('transfer-engine-file');

    const downloads = (await app.invoke('receive', 'plugin:path|resolve_directory', { directory: 7, path: null })).value;
    mkdirSync(downloads, { recursive: true });
    const before = new Set(readdirSync(downloads));
    await app.run('receive', `document.getElementById('receive-open-btn').click();`);
    const written = await waitUntil(
      () => readdirSync(downloads)
        .filter((name) => !before.has(name) && name.endsWith('.bin'))
        .map((name) => path.join(downloads, name))
        .find((file) => statSync(file).size === bytes.length),
      'the receive window to write the file',
      60000,
    );
    assert.equal(createHash('sha256').update(readFileSync(written)).digest('hex'), createHash('sha256').update(bytes).digest('hex'));
    rmSync(written, { force: true });
  } finally {
    rmSync(source, { force: true });
  }
});
