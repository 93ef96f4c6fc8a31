// The whole system on one machine: one lumvo-backend, two lumvo-desktop instances at once
// (A and B, each in a Desktop of its own: home and XDG folders, D-Bus session, unlocked
// keyring, notification sink, WebKitWebDriver session) on the one X display, and a
// lumvo-phone. Also the user's own moves that several journeys make: Quick Send and the
// send window, the GTK file dialogs (driven with xdotool), and the pairing window's QR code
// read back from the screen.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { App } from './app.mjs';
import { Backend } from './backend.mjs';
import { Desktop } from './desktop.mjs';
import { Phone } from './phone.mjs';
import { waitUntil } from './wait.mjs';

const run = promisify(execFile);

// One desktop of the system: its session, its running application (replaced by `restart`).
export class SystemDesktop {
  constructor(name, desktop, app) {
    this.name = name;
    this.desktop = desktop;
    this.app = app;
  }

  // Starts the application again in the same desktop session (store, keyring and web
  // storage kept), after `stop`.
  async start() {
    this.app = await App.start([], { desktop: this.desktop });
    return this.app;
  }

  // Ends the application through its own exit path, as Quit does.
  async stop() {
    await this.app?.exit();
    this.app = null;
  }

  // What this desktop keeps in its store file.
  storeValue(key) {
    return this.desktop.readStoreFile()?.[key] ?? null;
  }

  // The notifications this desktop showed whose body is `body`.
  countNotifications(body) {
    return this.desktop.notifications().filter((note) => note.body === body).length;
  }
}

// Starts the backend, desktops A and B with their applications, and a phone. `stop()`
// ends them all, whatever got started.
export async function startSystem({ backend: backendOptions } = {}) {
  const system = { backend: null, phone: null, a: null, b: null };
  system.stop = async () => {
    for (const side of [system.a, system.b]) {
      await side?.app?.quit().catch(() => {});
      await side?.desktop.close();
    }
    system.phone?.dispose();
    await system.backend?.stop();
  };
  try {
    system.backend = await Backend.start(backendOptions);
    for (const name of ['a', 'b']) {
      const desktop = await Desktop.create();
      system[name] = new SystemDesktop(name.toUpperCase(), desktop, null);
      await system[name].start();
    }
    system.phone = new Phone();
  } catch (error) {
    await system.stop();
    throw error;
  }
  return system;
}

// The X windows whose title is `title` exactly, on the shared display.
export async function windowsTitled(title) {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => ({ stdout: '' }));
  return found.stdout.trim().split('\n').filter(Boolean);
}

// Waits for a window titled `title` that is not among `except`; returns its id.
export function windowTitled(title, except = [], timeoutMs = 15000) {
  return waitUntil(
    async () => (await windowsTitled(title)).find((id) => !except.includes(id)),
    `a window titled ${title}`,
    timeoutMs,
  );
}

// Answers the GTK file dialog titled `title` ("Open File", "Save File") with `file`: the
// path typed into its location bar (an open dialog's, shown with Ctrl+L) or its name box,
// then Return, pressed again while the dialog stays (the location bar's completion popup
// can take the first one).
export async function answerFileDialog(title, file) {
  const dialog = await windowTitled(title);
  await new Promise((resolve) => setTimeout(resolve, 300));
  if (title === 'Open File') await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'ctrl+l']);
  await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'ctrl+a']);
  await run('xdotool', ['windowactivate', '--sync', dialog, 'type', '--delay', '10', file]);
  for (let attempt = 0; attempt < 3; attempt++) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    if (!(await windowsTitled(title)).includes(dialog)) return;
    await run('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']).catch(() => {});
    const closed = await waitUntil(async () => !(await windowsTitled(title)).includes(dialog), `the ${title} dialog to close`, 3000).catch(
      () => false,
    );
    if (closed) return;
  }
  throw new Error(`the ${title} dialog did not take ${file}`);
}

// The popover's Quick Send button of `kind` ("text", "url", "image", "file"): the send
// window shows on that tab with its device chips loaded.
export async function quickSend(app, kind) {
  await app.run('send', `window.__rootBeforeOpen = document.querySelector('.send-root');`);
  await app.invoke('main', 'plugin:window|show', { label: 'main' });
  await app.waitIn('main', `return document.getElementById('menu-qs-${kind}') !== null;`, 15000);
  await app.run('main', `document.getElementById(arguments[0]).click();`, [`menu-qs-${kind}`]);
  await waitUntil(() => app.isVisible('send'), 'the send window to show', 15000);
  await app.waitIn(
    'send',
    `return document.querySelector('.send-root') !== window.__rootBeforeOpen
      && document.querySelector('.send-type-tab-active')?.dataset.sendType === ${JSON.stringify(kind)}
      && document.querySelector('.send-device-chip') !== null;`,
    15000,
  );
}

// Leaves exactly the chips of `deviceIds` selected in the send window.
export async function chooseReceivers(app, deviceIds) {
  const chips = await app.run('send', `return [...document.querySelectorAll('.send-device-chip')].map((chip) => ({
      id: chip.dataset.deviceId, selected: chip.classList.contains('send-device-chip-selected') }));`);
  for (const chip of chips) {
    if (chip.selected !== deviceIds.includes(chip.id)) {
      await app.click('send', `.send-device-chip[data-device-id="${chip.id}"]`);
    }
  }
  await app.waitIn(
    'send',
    `const chosen = [...document.querySelectorAll('.send-device-chip-selected')].map((chip) => chip.dataset.deviceId).sort();
     return JSON.stringify(chosen) === ${JSON.stringify(JSON.stringify([...deviceIds].sort()))};`,
    5000,
  );
}

// Types `text` as key presses into the box `css` of the send window.
export async function typeIntoSend(app, css, text) {
  await app.run('send', `const box = document.querySelector(arguments[0]); box.focus(); box.select();`, [css]);
  await app.driver.performKeys([...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]));
}

// Reads the QR code of the pairing window of `app` back from a screenshot (a window made a
// moment ago may not have painted yet, so it is shot again until a code is found).
export async function scanPairingCode(app, name) {
  await app.waitIn('qr-pairing', 'return document.querySelector("#qr-code svg path") !== null;', 20000);
  return waitUntil(
    async () => {
      const file = await app.screenshot('qr-pairing', name);
      try {
        return (await run('zbarimg', ['--quiet', '--raw', file])).stdout.trim();
      } catch {
        return null;
      }
    },
    'a QR code in a screenshot of the pairing window',
    10000,
  );
}

// Lets the latest render of `label` reach the screen before a screenshot.
export async function painted(app, label) {
  await app.runAsync(label, 'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));');
}

// Opens the popover as a tray click does: shown and focused, which makes it load the
// device list again.
export async function openPopover(app) {
  await app.invoke('main', 'plugin:window|show', { label: 'main' });
  await app.invoke('main', 'plugin:window|set_focus', { label: 'main' });
}
