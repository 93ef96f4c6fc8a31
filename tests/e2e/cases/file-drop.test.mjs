// Files dragged from another application onto a window: the framework takes them and
// reports them to that window's page as its own events, while the page's own drop
// handling never sees them; a window whose configuration turns drag and drop off leaves
// the drop to the page.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { waitUntil } from '../lib/wait.mjs';

const dragSourceBinary = process.env.LUMVO_FILE_DRAG_SOURCE;
let app;
let source;
let sourceWindow;
let files;
let folder;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) => execFileSync('xdotool', args.map(String)).toString().trim();

// The window of process `pid` titled `title`, once it is shown. A search can fail while
// other windows (a drag's icon) come and go; it is simply repeated.
function lookUp(pid, title) {
  return waitUntil(() => {
    try {
      return xdotool('search', '--all', '--onlyvisible', '--pid', pid, '--name', `^${title}$`).split('\n')[0];
    } catch {
      return null;
    }
  }, `the window ${title}`);
}

// Places the window at (x, y) and returns its box as xdotool sees it.
async function placeWindow(id, x, y) {
  xdotool('windowmove', '--sync', id, x, y);
  await sleep(200);
  const shell = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', id)
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

// Presses on the drag source, moves the pointer in small steps to each point of `path`
// in turn and releases the button at the last one.
async function drag(from, path) {
  xdotool('mousemove', from.x, from.y);
  xdotool('mousedown', 1);
  let at = from;
  for (const to of path) {
    for (let step = 1; step <= 8; step++) {
      xdotool('mousemove', Math.round(at.x + ((to.x - at.x) * step) / 8), Math.round(at.y + ((to.y - at.y) * step) / 8));
      await sleep(40);
    }
    at = to;
  }
  await sleep(300);
  xdotool('mouseup', 1);
}

// Records, in window `label`, every drop the page's own drop handling receives (it accepts
// any drag, as a page with a drop zone would) and, with `frameworkEvents`, every framework
// drag event.
async function record(label, { frameworkEvents }) {
  const answer = await app.runAsync(
    label,
    `window.__e2eDrags = [];
     window.__e2eDomDrops = [];
     if (args[0]) {
       for (const name of ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave']) {
         await window.__BRIDGE__.listen('framework://' + name, (message) =>
           window.__e2eDrags.push({ event: name, payload: message.payload }));
       }
     }
     document.addEventListener('dragover', (event) => event.preventDefault());
     document.addEventListener('drop', (event) => {
       event.preventDefault();
       window.__e2eDomDrops.push(Array.from(event.dataTransfer.files, (file) => file.name));
     });
     return true;`,
    [frameworkEvents],
  );
  assert.deepEqual(answer, { value: true });
}

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'lumvo-drop-'));
  files = ['first file.txt', 'second.png'].map((name) => path.join(folder, name));
  for (const file of files) {
    writeFileSync(file, 'dropped');
  }
  app = await App.start();
  source = spawn(dragSourceBinary, files, { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  source.stdout.on('data', (chunk) => (output += chunk));
  await waitUntil(() => output.includes('ready'), 'the drag source');
  sourceWindow = await lookUp(source.pid, 'file-drag-source');
  // The popover stays above other windows; it is out of the way while files are dragged.
  assert.deepEqual(await app.invoke('main', 'plugin:window|hide', { label: 'main' }), { value: null });
});

after(async () => {
  source?.kill();
  await app?.quit();
  rmSync(folder, { recursive: true, force: true });
});

async function sourcePoint() {
  const box = await placeWindow(sourceWindow, 1500, 800);
  return { x: box.x + Math.floor(box.width / 2), y: box.y + Math.floor(box.height / 2) };
}

// Shows window `label` with its top-left corner near (x, y); returns where its content then
// is, as the framework reports it: drop positions are relative to that point.
async function showAt(label, title, x, y) {
  assert.deepEqual(await app.invoke('main', 'plugin:window|show', { label }), { value: null });
  await placeWindow(await lookUp(app.pid, title), x, y);
  const inner = await app.invoke('main', 'plugin:window|inner_position', { label });
  return inner.value;
}

test('files dropped on a window reach its page as enter, over and drop, with their paths', async () => {
  await record('settings', { frameworkEvents: true });
  const window = await showAt('settings', 'Settings', 100, 100);
  const target = { x: window.x + 200, y: window.y + 150 };
  const from = await sourcePoint();
  await drag(from, [target, { x: target.x + 10, y: target.y + 5 }]);

  const drags = await waitUntil(async () => {
    const seen = await app.run('settings', 'return window.__e2eDrags;');
    return seen.some((d) => d.event === 'drag-drop') && seen;
  }, 'the drop');
  assert.deepEqual(drags[0], { event: 'drag-enter', payload: { paths: files, position: drags[0].payload.position } });
  // The pointer came in on the straight way from the source to the drop point, so that is
  // where it was when the enter was reported (relative to the window's content).
  const entered = drags[0].payload.position;
  for (const axis of ['x', 'y']) {
    const [low, high] = [target[axis] - window[axis], from[axis] - window[axis]].sort((a, b) => a - b);
    assert.ok(entered[axis] >= low - 1 && entered[axis] <= high + 1, `enter at ${JSON.stringify(entered)}`);
  }
  assert.ok(drags.some((d) => d.event === 'drag-over'), JSON.stringify(drags));
  assert.deepEqual(drags.at(-1), { event: 'drag-drop', payload: { paths: files, position: { x: 210, y: 155 } } });
  assert.ok(!drags.some((d) => d.event === 'drag-leave'), 'a drop is not also a leave');
  await sleep(300);
  assert.deepEqual(await app.run('settings', 'return window.__e2eDomDrops;'), []);
});

test('files dragged over a window and away again end with a leave and no drop', async () => {
  await record('settings', { frameworkEvents: true });
  const window = await showAt('settings', 'Settings', 100, 100);
  const from = await sourcePoint();
  await drag(from, [{ x: window.x + 300, y: window.y + 200 }, from]);

  const drags = await waitUntil(async () => {
    const seen = await app.run('settings', 'return window.__e2eDrags;');
    return seen.some((d) => d.event === 'drag-leave') && seen;
  }, 'the leave');
  assert.equal(drags[0].event, 'drag-enter');
  assert.deepEqual(drags.at(-1), { event: 'drag-leave', payload: null });
  assert.ok(!drags.some((d) => d.event === 'drag-drop'), JSON.stringify(drags));
});

test('a window created with drag and drop off leaves the files to the page', async () => {
  const created = await app.invoke('main', 'plugin:webview|create_webview_window', {
    options: { label: 'e2e-no-drop', url: '/', title: 'No drop', width: 400, height: 300, dragDropEnabled: false },
  });
  assert.deepEqual(created, { value: null });
  await app.refreshWindows();
  // Its label has no access to the event commands; the page's own drop shows the files
  // went to the page and not to the framework.
  await record('e2e-no-drop', { frameworkEvents: false });
  const window = await showAt('e2e-no-drop', 'No drop', 100, 100);
  await drag(await sourcePoint(), [{ x: window.x + 150, y: window.y + 100 }]);

  const domDrops = await waitUntil(async () => {
    const seen = await app.run('e2e-no-drop', 'return window.__e2eDomDrops;');
    return seen.length > 0 && seen;
  }, "the page's own drop");
  // Which of the files WebKit lets the page read is WebKit's business; the drop reached it.
  assert.equal(domDrops.length, 1);
});
