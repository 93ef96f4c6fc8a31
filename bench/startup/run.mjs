// Start-up benchmark: over several runs, the time from the start of the lumvo-desktop
// process until every one of its seven pages has run its entry script, and the memory of
// the whole application (the native process and its web processes) as PSS while idle.
//
//   tests/with-session.sh node bench/startup/run.mjs [runs]
//
// The pages' own clocks give the moment each entry script had run (module scripts run
// before DOMContentLoaded); the kernel gives the moment the process started. WebDriver
// only reads these figures, so its own overhead is not part of them.
import { readFileSync, readdirSync } from 'node:fs';

import { App } from '../../tests/e2e/lib/app.mjs';

const runs = Number(process.argv[2] ?? 5);
const idleMs = 3000;
const ticksPerSecond = 100; // USER_HZ on Linux

function bootTimeMs() {
  const line = readFileSync('/proc/stat', 'utf8').split('\n').find((l) => l.startsWith('btime '));
  return Number(line.split(' ')[1]) * 1000;
}

function stat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(fields[1]), startTicks: Number(fields[19]) };
}

function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

function allPids() {
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
}

function descendants(root) {
  const children = new Map();
  for (const pid of allPids()) {
    try {
      const { ppid } = stat(pid);
      children.set(ppid, [...(children.get(ppid) ?? []), pid]);
    } catch {
      // gone
    }
  }
  const found = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

function pssKb(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n').find((l) => l.startsWith('Pss:'));
    return Number(line.split(/\s+/)[1]);
  } catch {
    return 0;
  }
}

// The application that this run's WebKitWebDriver launched (other sessions on the machine
// may run their own).
function desktopPidOf(driverPid) {
  const pid = descendants(driverPid).find((p) => comm(p) === 'lumvo-desktop');
  if (!pid) {
    throw new Error('lumvo-desktop is not running under this WebKitWebDriver');
  }
  return pid;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const startups = [];
const memories = [];
for (let run = 1; run <= runs; run++) {
  const app = await App.start();
  try {
    const pid = desktopPidOf(app.driver.driverPid);
    const startedAt = bootTimeMs() + (stat(pid).startTicks / ticksPerSecond) * 1000;
    let lastEntry = 0;
    for (const label of app.labels()) {
      const ranAt = await app.waitIn(
        label,
        `const nav = performance.getEntriesByType('navigation')[0];
         return nav && nav.domContentLoadedEventStart > 0 ? performance.timeOrigin + nav.domContentLoadedEventStart : null;`,
      );
      lastEntry = Math.max(lastEntry, ranAt);
    }
    await new Promise((resolve) => setTimeout(resolve, idleMs));
    const processes = descendants(pid);
    const pss = processes.reduce((sum, p) => sum + pssKb(p), 0);
    const names = processes.map(comm).filter(Boolean);
    startups.push(lastEntry - startedAt);
    memories.push(pss / 1024);
    console.log(
      `run ${run}: ${app.labels().length} pages ran their entry script after ${(lastEntry - startedAt).toFixed(0)} ms; ` +
        `PSS ${(pss / 1024).toFixed(1)} MB over ${processes.length} processes (${names.join(', ')})`,
    );
  } finally {
    await app.quit();
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
}

console.log(
  `start-up until all pages ran their entry script: median ${median(startups).toFixed(0)} ms ` +
    `(min ${Math.min(...startups).toFixed(0)}, max ${Math.max(...startups).toFixed(0)}, ${runs} runs)`,
);
console.log(
  `idle PSS of the whole application: median ${median(memories).toFixed(1)} MB ` +
    `(min ${Math.min(...memories).toFixed(1)}, max ${Math.max(...memories).toFixed(1)})`,
);
