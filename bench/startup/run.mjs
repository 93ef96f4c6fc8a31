// Start-up benchmark: over several runs, the time from the start of the lumvo-desktop
// process until every one of its seven pages has run its entry script, and the memory of
// the whole application (the native process and its web processes) as PSS while idle.
//
//   tests/with-session.sh node bench/startup/run.mjs [runs]
//
// The pages' own clocks give the moment each entry script had run (module scripts run
// before DOMContentLoaded); the kernel gives the moment the process started. WebDriver
// only reads these figures, so its own overhead is not part of them.
import { readFileSync } from 'node:fs';

import { App } from '../../tests/e2e/lib/app.mjs';
import { median, pssKb } from '../lib/figures.mjs';
import { comm, descendants, stat } from '../../tests/e2e/lib/processes.mjs';

const runs = Number(process.argv[2] ?? 5);
const idleMs = 3000;
const ticksPerSecond = 100; // USER_HZ on Linux

// The wall-clock moment a process started. Its start time is kept in clock ticks since boot
// (CLOCK_BOOTTIME); /proc/uptime reads that same clock now, so the difference is how long ago
// it started, to a tick (10 ms). (/proc/stat's btime counts whole seconds and put every figure
// up to a second too high.)
function processStartMs(pid) {
  const startTicks = stat(pid).startTicks;
  const wallNow = Date.now();
  const sinceBootMs = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  return wallNow - (sinceBootMs - (startTicks / ticksPerSecond) * 1000);
}

const startups = [];
const memories = [];
for (let run = 1; run <= runs; run++) {
  const app = await App.start();
  try {
    const pid = app.pid;
    const startedAt = processStartMs(pid);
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
