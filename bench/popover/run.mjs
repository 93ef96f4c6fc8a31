// Popover benchmark: the idle cost of the signed-in application with presence running, and
// the time from a tray click to the popover showing its device list.
//
//   tests/with-session.sh node bench/popover/run.mjs [idle seconds] [clicks]   # 60, 10
//
// Starts its own lumvo-backend (on the port the front end was built for) and a simulated
// phone, signs the desktop in and lets the popover register and run its presence. Then:
// - CPU: utime + stime of the whole process tree (lumvo-desktop, its web processes and its
//   network process) over the idle period, as a share of one core; the popover is hidden,
//   the heartbeat runs every 2.5 s and the device list is polled every 45 s;
// - PSS: the sum of Pss over the same processes at the end of the idle period;
// - tray click: a StatusNotifierItem host (status-notifier-test-watcher) is on the bus and
//   the click is its Activate call over D-Bus, as a panel makes it; the time runs from just
//   before that call until the popover's page has painted a frame with its device rows after
//   gaining the focus (the page's own clock; same machine). The gdbus process start is part
//   of the figure, so it overstates the application's share.
// Figures are printed beside their targets, never asserted.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { App } from '../../tests/e2e/lib/app.mjs';
import { Backend } from '../../tests/e2e/lib/backend.mjs';
import { Phone } from '../../tests/e2e/lib/phone.mjs';
import { signInQuickly } from '../../tests/e2e/lib/sign-in.mjs';
import { countRequests } from '../../tests/e2e/cases/popover-support.mjs';
import { descendants } from '../../tests/e2e/lib/processes.mjs';
import { cpuTicks, median, pssKb } from '../lib/figures.mjs';

const idleSeconds = Number(process.argv[2] ?? 60);
const clicks = Number(process.argv[3] ?? 10);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ticksPerSecond = 100; // USER_HZ on Linux
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const watcher = spawn(path.join(root, 'build/bin/status-notifier-test-watcher'), [], { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise((resolve) => watcher.stdout.on('data', (chunk) => String(chunk).includes('watching') && resolve()));
const backend = await Backend.start();
const phone = new Phone();
let app;
try {
  const account = await backend.createAccount({ email: 'bench@example.test', password: 'a long bench password' });
  await phone.signInAndRegister(account);
  app = await App.start();
  await app.waitIn('main', "return document.getElementById('sign-in-btn') !== null", 15_000);
  await signInQuickly(app, account);
  await app.waitIn('main', "return document.querySelectorAll('#device-list .device-item').length === 2", 15_000);
  const pid = app.pid;
  const item = `org.kde.StatusNotifierItem-${pid}-1`;
  const activate = () =>
    execFileSync('gdbus', ['call', '--session', '--timeout', '10', '--dest', item, '--object-path', '/StatusNotifierItem', '--method', 'org.kde.StatusNotifierItem.Activate', '1500', '10']);
  const visible = async () => (await app.invoke('main', 'plugin:window|is_visible', { label: 'main' })).value;

  // Idle, hidden, presence running. Under WebDriver every console line of a page travels to
  // the driver, which a user's application never pays for; BENCH_QUIET_CONSOLE=1 silences
  // the pages' console during the measurement to show that share.
  if (process.env.BENCH_QUIET_CONSOLE === '1') {
    for (const label of app.labels()) await app.run(label, 'for (const k of ["log", "info", "warn", "debug"]) console[k] = () => {}; return true;');
  }
  if (await visible()) activate();
  await sleep(5_000);
  const processes = descendants(pid);
  const beforeEach = processes.map(cpuTicks);
  const before = beforeEach.reduce((sum, t) => sum + t, 0);
  const started = Date.now();
  await sleep(idleSeconds * 1000);
  const elapsed = (Date.now() - started) / 1000;
  const used = (processes.reduce((sum, p) => sum + cpuTicks(p), 0) - before) / ticksPerSecond;
  const perProcess = processes.map((p, i) => `${readFileSync(`/proc/${p}/comm`, 'utf8').trim()} ${((cpuTicks(p) - beforeEach[i]) / ticksPerSecond).toFixed(2)} s`);
  const pss = descendants(pid).reduce((sum, p) => sum + pssKb(p), 0) / 1024;
  const beats = countRequests(await backend.requests(), 'PATCH', '/rest/v1/devices');

  // Tray click to device list.
  // The framework's focus event of the window (what the popover itself listens to); the
  // first frame painted afterwards with device rows is what the user sees, and the frame
  // after the refresh that focus starts has redrawn the card tells when the list is current.
  await app.runAsync(
    'main',
    `window.__shownAt = 0;
     window.__redrawnAt = 0;
     const app = document.getElementById('app');
     new MutationObserver(() => {
       if (window.__focused && !window.__redrawnAt) requestAnimationFrame(() => (window.__redrawnAt ||= Date.now()));
     }).observe(app, { childList: true });
     await window.__BRIDGE__.listen('framework://focus', () => {
       window.__focused = true;
       const painted = () => document.querySelectorAll('#device-list .device-item').length > 0
         ? (window.__shownAt = Date.now()) : requestAnimationFrame(painted);
       requestAnimationFrame(painted);
     });
     return true;`,
  );
  const latencies = [];
  const redraws = [];
  for (let i = 0; i < clicks; i++) {
    await app.run('main', 'window.__shownAt = 0; window.__redrawnAt = 0; window.__focused = false; return true;');
    await sleep(700); // past the shell's guard period of the previous click
    const t0 = Date.now();
    activate();
    const shownAt = await app.waitIn('main', 'return window.__shownAt || null', 5_000);
    const redrawnAt = await app.waitIn('main', 'return window.__redrawnAt || null', 5_000);
    latencies.push(shownAt - t0);
    redraws.push(redrawnAt - t0);
    await sleep(700);
    activate(); // hide again
    await sleep(300);
  }

  console.log(`idle CPU of ${processes.length} processes over ${elapsed.toFixed(0)} s: ${((used / elapsed) * 100).toFixed(2)} % of one core (target < 1 %); ${beats} heartbeats so far`);
  console.log(`  idle CPU by process: ${perProcess.join(', ')}`);
  console.log(`idle PSS of the whole application: ${pss.toFixed(1)} MB (target < 350 MB)`);
  console.log(
    `tray click to device list: median ${median(latencies).toFixed(0)} ms, min ${Math.min(...latencies)} ms, max ${Math.max(...latencies)} ms over ${clicks} clicks (target < 100 ms)`,
  );
  console.log(
    `tray click to the card redrawn by the refresh that focus starts: median ${median(redraws).toFixed(0)} ms, max ${Math.max(...redraws)} ms`,
  );
} finally {
  await app?.quit();
  await backend.stop();
  phone.dispose();
  watcher.kill();
}
