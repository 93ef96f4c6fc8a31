// Bridge benchmark: what a page call costs when it carries bytes, both ways, compared with
// sending the same bytes as a JSON array of numbers.
//
//   tests/with-session.sh node bench/bridge/run.mjs
//
// Times are measured in the page (performance.now) around one invoke: the request body
// crosses to the native side and the same bytes come back as the response.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { WebDriver } from '../../tests/e2e/lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const binary = process.env.BRIDGE_BENCH_APP ?? path.join(root, 'build/bin/bridge-bench-app');
const repeats = Number(process.env.RUNS ?? 5);

const driver = await WebDriver.start(binary, ['--automation']);
try {
  const [handle] = await driver.handles();
  await driver.switchTo(handle);
  const measure = (body) =>
    driver.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async () => { ${body} })().then((v) => done(v), (e) => done({ error: String(e) }));`,
    );

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const report = (label, megabytes, times, moved, intact) => {
    const best = Math.min(...times);
    console.log(
      `${label}: median ${median(times).toFixed(1)} ms, best ${best.toFixed(1)} ms ` +
        `(${((moved * megabytes) / (best / 1000)).toFixed(0)} MB/s moved; runs ${times.map((t) => t.toFixed(0)).join(', ')} ms; intact ${intact})`,
    );
  };

  for (const megabytes of [1, 10, 50]) {
    const result = await measure(`
      const bytes = new Uint8Array(${megabytes} * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
      const times = [];
      let same = true;
      for (let i = 0; i < ${repeats}; i++) {
        const start = performance.now();
        const back = new Uint8Array(await window.__BRIDGE__.invoke('plugin:bench|echo_bytes', bytes));
        times.push(performance.now() - start);
        same = same && back.length === bytes.length && back[4096] === bytes[4096];
      }
      return { times, same };`);
    if (result.error) {
      throw new Error(result.error);
    }
    report(`binary body ${megabytes} MB there and back`, megabytes, result.times, 2, result.same);
  }

  // Each direction on its own, as write_file (bytes to the native side) and read_file
  // (bytes from it) use the bridge.
  const result = await measure(`
    const size = 50 * 1024 * 1024;
    const bytes = new Uint8Array(size);
    const there = [];
    const back = [];
    let intact = true;
    for (let i = 0; i < ${repeats}; i++) {
      let start = performance.now();
      const taken = await window.__BRIDGE__.invoke('plugin:bench|take_bytes', bytes);
      there.push(performance.now() - start);
      start = performance.now();
      const given = new Uint8Array(await window.__BRIDGE__.invoke('plugin:bench|give_bytes', { size }));
      back.push(performance.now() - start);
      intact = intact && taken === size && given.length === size && given[size - 1] === 7;
    }
    return { there, back, intact };`);
  if (result.error) {
    throw new Error(result.error);
  }
  report('binary body 50 MB to the native side only', 50, result.there, 1, result.intact);
  report('binary body 50 MB from the native side only', 50, result.back, 1, result.intact);

  for (const megabytes of [1, 5]) {
    const result = await measure(`
      const numbers = Array.from(new Uint8Array(${megabytes} * 1024 * 1024), (_, i) => i & 255);
      const start = performance.now();
      const back = await window.__BRIDGE__.invoke('plugin:bench|echo_json', { bytes: numbers });
      return { time: performance.now() - start, same: back.bytes.length === numbers.length };`);
    if (result.error) {
      throw new Error(result.error);
    }
    console.log(
      `the same as a JSON array of numbers, ${megabytes} MB there and back: ${result.time.toFixed(0)} ms ` +
        `(intact ${result.same})`,
    );
  }
} finally {
  await driver.quit();
}
