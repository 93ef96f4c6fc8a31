// Shared by the history, settings and help cases: the tray menu as a panel drives it over
// D-Bus, a quit as the user does it, and a pause before screenshots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { existsSync } from 'node:fs';

import { descendants } from '../lib/processes.mjs';
import { waitUntil } from '../lib/wait.mjs';

function dbus(desktop, ...args) {
  return execFileSync('gdbus', ['call', '--session', '--timeout', '10', ...args], { env: desktop.env, encoding: 'utf8' });
}

// The bus name of the application's tray item on `desktop`'s session bus, or null.
export function trayItem(desktop) {
  const names = dbus(desktop, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames');
  return /'(org\.kde\.StatusNotifierItem-[^']+)'/.exec(names)?.[1] ?? null;
}

// Clicks the tray menu's entry labelled `label`.
export function clickTrayMenu(desktop, label) {
  const item = trayItem(desktop);
  assert.ok(item, 'no tray item on the bus');
  const layout = dbus(desktop, '--dest', item, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.GetLayout',
    '--', '0', '-1', '@as []');
  const id = new RegExp(`\\((\\d+), \\{[^}]*'label': <'${label.replace(/[.]/g, '\\.')}'>`).exec(layout)?.[1];
  assert.ok(id, `no menu entry ${label} in ${layout}`);
  dbus(desktop, '--dest', item, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event', id, 'clicked', '<0>', '0');
}

// Quits as a user does, through the tray menu, and waits until the application and every
// process it started have ended: the webview's storage process writes what a page put in
// web storage in its last moments on its way out, and ending the WebDriver session would
// kill it first.
export async function quitFromTray(app, desktop) {
  const started = descendants(app.driver.driverPid).slice(1);
  clickTrayMenu(desktop, 'Quit');
  await waitUntil(() => started.every((pid) => !existsSync(`/proc/${pid}`)), 'the application to quit', 15000);
  await app.quit();
}

// Lets a freshly shown or redrawn window (and a switch's slide) paint before a screenshot.
export async function settled(app, label) {
  await app.runAsync(label, `await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await new Promise((resolve) => setTimeout(resolve, 400));`);
}
