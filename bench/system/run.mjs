// The whole system in one run: desktops A and B at once against one lumvo-backend (the
// end-to-end harness's two desktop sessions) and lumvo-phone. Prints figures beside their
// floor or target; asserts nothing.
//
//   tests/with-session.sh node bench/system/run.mjs     # TEXTS=9 FILES=3 IDLE_SECONDS=30
//
// - Text, Send on A to the text on B: from the click's wall-clock time in A's send window to
//   the "transfer-receive:open" mark in B's receive window (its performance.timeOrigin plus
//   the mark), that is the moment the text is decrypted and ready. The receive window's
//   fixed 1.2 s decrypting view starts with the transfer and ends after the mark, so it is
//   not counted; the figure beside it is when the decrypting view appeared on B (the
//   transfer's arrival).
// - 50 MB file, Send on A to the decrypted bytes on B: the same two clocks. Floor: the same
//   work in C (lumvo-phone: libsodium and libcurl) against the same backend, one phone
//   sending the file to another and the other fetching and opening it.
// - Idle: CPU of each desktop's whole process tree over IDLE_SECONDS with presence running
//   (windows hidden), as a share of one core, and its PSS at the end.
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { descendants } from '../../tests/e2e/lib/processes.mjs';
import { Phone } from '../../tests/e2e/lib/phone.mjs';
import { signInQuickly } from '../../tests/e2e/lib/sign-in.mjs';
import { answerFileDialog, chooseReceivers, quickSend, startSystem, typeIntoSend } from '../../tests/e2e/lib/system.mjs';
import { waitUntil } from '../../tests/e2e/lib/wait.mjs';
import { cpuTicks, median, pssKb } from '../lib/figures.mjs';

const texts = Number(process.env.TEXTS ?? 9);
const fileRuns = Number(process.env.FILES ?? 3);
const idleSeconds = Number(process.env.IDLE_SECONDS ?? 30);
const size = 50 * 1024 * 1024;
const ticksPerSecond = 100; // USER_HZ on Linux
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const fmt = (value) => `${Math.round(value)} ms`;

const work = mkdtempSync(path.join(os.tmpdir(), 'lumvo-system-bench-'));
const system = await startSystem();
const { a, b, backend } = system;
const floorPhones = [new Phone(), new Phone()];
try {
  const account = await backend.createAccount();
  for (const side of [a, b]) {
    await side.app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 15_000);
    await signInQuickly(side.app, account);
  }
  const rowB = await waitUntil(() => b.storeValue('desktop_device_row_id'), 'B to register', 30_000);
  await waitUntil(() => a.storeValue('desktop_device_row_id'), 'A to register', 30_000);
  for (const phone of floorPhones) await phone.signInAndRegister(account);
  for (const label of ['send', 'receive']) {
    for (const side of [a, b]) await side.app.run(label, 'for (const k of ["log", "info", "warn", "debug"]) console[k] = () => {}; return true;');
  }

  // Presses Send on A at a noted wall-clock time; resolves when B's receive window placed the
  // payload, with {ready, arrived} in ms after the press.
  async function sendAndTime(ready) {
    await b.app.run('receive', `performance.clearMarks('transfer-receive:open');
      window.__arrivedAt = null;
      window.__arrivalObserver?.disconnect();
      window.__arrivalObserver = new MutationObserver(() => {
        if (window.__arrivedAt === null && document.querySelector('.receive-decrypting')) window.__arrivedAt = Date.now();
      });
      window.__arrivalObserver.observe(document.getElementById('app'), { childList: true, subtree: true });`);
    await a.app.waitIn('send', `return document.getElementById('send-submit-btn').disabled === false;`, 90_000);
    const pressedAt = await a.app.run('send', `const at = Date.now(); document.getElementById('send-submit-btn').click(); return at;`);
    await b.app.waitIn('receive', ready, 120_000);
    const [openMark] = await b.app.run('receive', `return performance.getEntriesByName('transfer-receive:open').map((m) => performance.timeOrigin + m.startTime);`);
    const arrivedAt = await b.app.run('receive', 'return window.__arrivedAt;');
    await waitUntil(async () => !(await a.app.isVisible('send')), 'A\'s send window to hide', 30_000);
    return { ready: openMark - pressedAt, arrived: arrivedAt - pressedAt };
  }

  const textTimes = [];
  for (let i = 0; i < texts; i++) {
    const text = `bench text ${i} ${Date.now()}`;
    await quickSend(a.app, 'text');
    await chooseReceivers(a.app, [rowB]);
    await typeIntoSend(a.app, '#send-text-input', text);
    textTimes.push(await sendAndTime(`return document.querySelector('.receive-preview-text')?.textContent === ${JSON.stringify(text)};`));
  }

  const fileTimes = [];
  for (let i = 0; i < fileRuns; i++) {
    const name = `bench-${i}.bin`;
    const file = path.join(work, name);
    writeFileSync(file, randomBytes(size));
    await quickSend(a.app, 'file');
    await chooseReceivers(a.app, [rowB]);
    await a.app.run('send', `document.getElementById('send-remove-file')?.click();`);
    await a.app.run('send', `document.getElementById('send-upload-file').click();`);
    await answerFileDialog('Open File', file);
    await a.app.waitIn('send', `return document.querySelector('.send-file-card-name')?.textContent === ${JSON.stringify(name)};`, 90_000);
    fileTimes.push(await sendAndTime(`return document.querySelector('.receive-file-inline-name')?.textContent === ${JSON.stringify(name)};`));
    rmSync(file);
  }

  // The floor: phone 0 seals, uploads and creates the transfer; phone 1 reads, downloads
  // and opens it. Both in C with libsodium and libcurl.
  const floorTimes = [];
  const floorFile = path.join(work, 'floor.bin');
  writeFileSync(floorFile, randomBytes(size));
  const [sender, receiver] = floorPhones;
  const receiverId = (await receiver.run('identity'))[0].device_id;
  for (let i = 0; i < fileRuns; i++) {
    const started = performance.now();
    await sender.run('send', '--to', receiverId, '--file', floorFile);
    await receiver.run('receive', '--out', path.join(work, `floor-out-${i}`));
    floorTimes.push(performance.now() - started);
  }

  for (const side of [a, b]) {
    for (const label of ['send', 'receive']) await side.app.invoke('main', 'plugin:window|hide', { label });
    await side.app.invoke('main', 'plugin:window|hide', { label: 'main' });
  }
  await sleep(5_000);
  const trees = [a, b].map((side) => descendants(side.app.pid));
  const before = trees.map((pids) => pids.map(cpuTicks));
  const startedIdle = performance.now();
  await sleep(idleSeconds * 1000);
  const elapsed = (performance.now() - startedIdle) / 1000;
  const idle = trees.map((pids, i) => {
    const used = pids.reduce((sum, pid, j) => sum + cpuTicks(pid) - before[i][j], 0) / ticksPerSecond;
    return { cpu: (used / elapsed) * 100, pss: pids.reduce((sum, pid) => sum + pssKb(pid), 0) / 1024, processes: pids.length };
  });

  const textReady = median(textTimes.map((t) => t.ready));
  const fileReady = median(fileTimes.map((t) => t.ready));
  const floor = median(floorTimes);
  console.log(`text, Send on A to the text decrypted on B (median of ${texts}): ${fmt(textReady)} (target < 150 ms); arrival on B ${fmt(median(textTimes.map((t) => t.arrived)))}`);
  console.log(`  every run: ${textTimes.map((t) => Math.round(t.ready)).join(', ')} ms`);
  console.log(`50 MB file, Send on A to the decrypted bytes on B (median of ${fileRuns}): ${fmt(fileReady)} (target < 3000 ms); arrival on B ${fmt(median(fileTimes.map((t) => t.arrived)))}`);
  console.log(`  every run: ${fileTimes.map((t) => Math.round(t.ready)).join(', ')} ms`);
  console.log(`  floor, the same work in C (libsodium, libcurl) against the same backend: ${fmt(floor)}; ratio ${(fileReady / floor).toFixed(2)}x (target within 2x)`);
  idle.forEach((figures, i) => {
    console.log(`desktop ${i === 0 ? 'A' : 'B'} idle over ${elapsed.toFixed(0)} s, presence running: CPU ${figures.cpu.toFixed(2)} % of one core (target < 1 %), PSS ${figures.pss.toFixed(1)} MB over ${figures.processes} processes (target < 350 MB)`);
  });
} finally {
  for (const phone of floorPhones) phone.dispose();
  await system.stop();
  rmSync(work, { recursive: true, force: true });
}
