// The 50 MB whole-file round trip as a page sees it: write_file then read_file of the
// same bytes in the Downloads folder, timed in the page, several runs, printed.
// Run: tests/with-session.sh node bench/fs_roundtrip/run.mjs   (RUNS=5 by default)
import { App } from '../../tests/e2e/lib/app.mjs';

const runs = Number(process.env.RUNS ?? 5);
const app = await App.start();
try {
  const result = await app.runAsync(
    'main',
    `const [runs] = args;
     const bridge = window.__BRIDGE__;
     const folder = await bridge.invoke('plugin:path|resolve_directory', { directory: 7 });
     const path = await bridge.invoke('plugin:path|join', { paths: [folder, 'fs-roundtrip-bench.bin'] });
     const size = 50 * 1024 * 1024;
     const data = new Uint8Array(size);
     for (let i = 0; i < size; i += 65536) crypto.getRandomValues(data.subarray(i, i + 65536));
     const timings = [];
     for (let run = 0; run < runs; run++) {
       const t0 = performance.now();
       await bridge.invoke('plugin:fs|write_file', { path, options: {} }, { body: data });
       const t1 = performance.now();
       const back = new Uint8Array(await bridge.invoke('plugin:fs|read_file', { path }));
       const t2 = performance.now();
       let same = back.length === data.length;
       for (let i = 0; same && i < size; i++) same = back[i] === data[i];
       timings.push({ write: t1 - t0, read: t2 - t1, same });
     }
     await bridge.invoke('plugin:fs|remove', { path });
     return { size, timings };`,
    [runs],
  );
  if (result.error) throw new Error(result.error);
  const { size, timings } = result.value;
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(`fs round trip of ${size} bytes in Downloads, ${runs} runs, timed in the page`);
  for (const [i, t] of timings.entries()) {
    console.log(`  run ${i + 1}: write_file ${t.write.toFixed(1)} ms, read_file ${t.read.toFixed(1)} ms, identical: ${t.same}`);
  }
  console.log(`median: write_file ${median(timings.map((t) => t.write)).toFixed(1)} ms, ` +
    `read_file ${median(timings.map((t) => t.read)).toFixed(1)} ms`);
} finally {
  await app.quit();
}
