// What the popover cases (and bench/popover) add to the shared harness: the device rows as
// the user sees them, screenshots once the page has painted, and counts of logged
// requests. Not a test file itself (no ".test.").
import { savePng } from '../lib/artifacts.mjs';

// The popover's device rows as the user sees them.
export function deviceRows(app) {
  return app.run(
    'main',
    `return [...document.querySelectorAll('#device-list .device-item')].map((row) => ({
       id: row.dataset.deviceId,
       name: row.querySelector('.device-name').textContent,
       meta: row.querySelector('.device-meta-text').textContent,
       online: row.querySelector('.device-status').classList.contains('online'),
       icon: row.querySelector('.device-icon').innerHTML,
     }));`,
  );
}

// Saves a PNG of the page of `label` (WebDriver's screenshot of the web view) once its
// images have decoded and a frame with them has been painted.
export async function screenshot(app, label, name) {
  await app.waitIn(label, 'return [...document.images].every((image) => image.complete && image.naturalWidth > 0)', 5_000);
  await app.runAsync(label, 'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;');
  return savePng(name, await app.driver.screenshot());
}

// The highest sequence number of the backend's request log so far.
export async function lastRequestSeq(backend) {
  return (await backend.requests()).reduce((max, entry) => Math.max(max, entry.seq ?? 0), 0);
}

export function countRequests(entries, method, route) {
  return entries.filter((entry) => entry.method === method && entry.path === route).length;
}

// The requests logged while `ms` pass.
export async function requestsDuring(backend, ms) {
  const since = await lastRequestSeq(backend);
  await new Promise((resolve) => setTimeout(resolve, ms));
  return backend.requests(since);
}
