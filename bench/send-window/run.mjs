// Re-render cost of the send window while a large image is chosen: a chip click re-renders
// the whole view, and the image preview must not ride along. Prints, per case, the time of
// the click's synchronous work (the whole render) and the time until the next frame was
// drawn, beside the floor: the same clicks with no image chosen.
//
//     tests/with-session.sh node bench/send-window/run.mjs [clicks]     # default 20
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { encodePng } from '../../tests/e2e/cases/png-fixture.mjs';
import { App } from '../../tests/e2e/lib/app.mjs';
import { Backend } from '../../tests/e2e/lib/backend.mjs';
import { Desktop } from '../../tests/e2e/lib/desktop.mjs';
import { Phone } from '../../tests/e2e/lib/phone.mjs';
import { signInQuickly } from '../../tests/e2e/lib/sign-in.mjs';
import { waitUntil } from '../../tests/e2e/lib/wait.mjs';

const run = promisify(execFile);
const clicks = Number(process.argv[2] ?? 20);

// An uncompressed PNG just under the 50 MB limit: 3600 x 3600 RGBA, 51,851,573 bytes.
function bigPng(file) {
  const row = Buffer.alloc(3600 * 4);
  for (let i = 0; i < row.length; i++) row[i] = (i * 7) & 0xff;
  const png = encodePng(3600, 3600, () => row);
  writeFileSync(file, png);
  return png.length;
}

async function measure(app) {
  const result = await app.runAsync(
    'send',
    `const chip = () => document.querySelector('.send-device-chip');
     const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
     const sync = [], painted = [];
     for (let i = 0; i < args[0]; i++) {
       await frame();
       const start = performance.now();
       chip().click();
       sync.push(performance.now() - start);
       await frame();
       painted.push(performance.now() - start);
     }
     return { sync, painted };`,
    [clicks],
  );
  if (result.error) throw new Error(result.error);
  return result.value;
}

function summary(label, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`${label.padEnd(44)} median ${median.toFixed(1)} ms  min ${sorted[0].toFixed(1)}  max ${sorted.at(-1).toFixed(1)}`);
}

const backend = await Backend.start();
const desktop = await Desktop.create();
const folder = mkdtempSync(path.join(os.tmpdir(), 'lumvo-bench-send-'));
const phone = new Phone();
let app;
try {
  const account = await backend.createAccount();
  await phone.run('signin', '--email', account.email, '--password', account.password);
  await phone.run('register', '--name', 'Bench phone');
  app = await App.start([], { desktop });
  await signInQuickly(app, account);
  await app.invoke('main', 'plugin:event|emit_to', { target: 'send', event: 'send-open', payload: { contentType: 'image' } });
  await app.invoke('main', 'plugin:window|show', { label: 'send' });
  await app.waitIn('send', `return document.querySelector('.send-device-chip') !== null;`, 20000);

  const floor = await measure(app);

  const file = path.join(folder, 'big.png');
  const size = bigPng(file);
  await app.click('send', '#send-upload-image');
  const dialog = await waitUntil(
    async () => (await run('xdotool', ['search', '--onlyvisible', '--name', '^Open File$']).catch(() => ({ stdout: '' }))).stdout.trim().split('\n')[0] || null,
    'the open dialog',
    15000,
  );
  await new Promise((resolve) => setTimeout(resolve, 300));
  await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'ctrl+l']);
  await run('xdotool', ['windowactivate', '--sync', dialog, 'type', '--delay', '15', file]);
  // A completion popup of the location bar can take the first Return.
  for (let attempt = 0; attempt < 3; attempt++) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    const open = (await run('xdotool', ['search', '--onlyvisible', '--name', '^Open File$']).catch(() => ({ stdout: '' }))).stdout.trim();
    if (open === '') break;
    await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 2500));
  }
  try {
    await app.waitIn('send', `return (document.querySelector('.send-image-preview-img')?.naturalWidth ?? 0) > 0;`, 120000);
  } catch (error) {
    await run('import', ['-window', 'root', path.join(folder, '..', 'send-window-bench-failure.png')]).catch(() => {});
    throw error;
  }
  const withImage = await measure(app);

  console.log(`send window: ${clicks} chip clicks each (image ${size} bytes)`);
  summary('floor, no image: click (whole render)', floor.sync);
  summary('floor, no image: click to next frame', floor.painted);
  summary('50 MB image chosen: click (whole render)', withImage.sync);
  summary('50 MB image chosen: click to next frame', withImage.painted);
} finally {
  await app?.quit();
  phone.dispose();
  await desktop.close();
  await backend.stop();
  rmSync(folder, { recursive: true, force: true });
}
