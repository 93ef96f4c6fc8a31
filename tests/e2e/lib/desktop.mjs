// A desktop session of its own for one application under test: its own XDG folders
// (store file, web storage, Downloads, the deep-link socket), its own D-Bus session bus
// with an unlocked gnome-keyring (the Secret Service) and a notification sink, and a
// recording `xdg-open` first on PATH. Cases that run side by side, or two desktops in one
// case, then share nothing but the X display.
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { stopChild } from './processes.mjs';
import { repositoryRoot } from './settings.mjs';
import { waitUntil } from './wait.mjs';

const run = promisify(execFile);

export const identifier = process.env.LUMVO_IDENTIFIER ?? 'dev.lumvo.desktop';
export const notificationSinkBinary =
  process.env.LUMVO_NOTIFICATION_SINK ?? path.join(repositoryRoot, 'build/bin/notification_sink');

// Reads lines from a child's stdout until `match` accepts one; resolves to that line.
function firstLine(child, match, what, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), timeoutMs);
    const onData = (chunk) => {
      out += chunk;
      const line = out.split('\n').find((candidate) => match(candidate));
      if (line !== undefined) {
        clearTimeout(timer);
        child.stdout.off('data', onData);
        resolve(line);
      }
    };
    child.stdout.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited with ${code}`));
    });
  });
}


export class Desktop {
  #children = [];
  #notifications = [];

  static async create() {
    const desktop = new Desktop();
    try {
      await desktop.#start();
    } catch (error) {
      await desktop.close();
      throw error;
    }
    return desktop;
  }

  async #start() {
    this.dir = mkdtempSync(path.join(os.tmpdir(), 'lumvo-e2e-desktop-'));
    const folder = (name, mode) => {
      const full = path.join(this.dir, name);
      mkdirSync(full, { recursive: true, mode });
      return full;
    };
    const xdg = {
      XDG_DATA_HOME: folder('data'),
      XDG_CONFIG_HOME: folder('config'),
      XDG_CACHE_HOME: folder('cache'),
      XDG_STATE_HOME: folder('state'),
      XDG_RUNTIME_DIR: folder('runtime', 0o700),
    };
    this.downloads = folder('home/Downloads');
    writeFileSync(path.join(xdg.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${this.downloads}"\n`);
    this.openedDir = folder('opened');
    const bin = folder('bin');
    // Records every URL or path the application hands to the desktop, one file each.
    writeFileSync(
      path.join(bin, 'xdg-open'),
      `#!/bin/sh\nprintf '%s' "$1" > "${this.openedDir}/$(date +%s%N).$$"\n`,
      { mode: 0o755 },
    );

    const bus = spawn(
      'dbus-daemon',
      ['--session', '--nofork', '--print-address=1', `--address=unix:path=${path.join(this.dir, 'bus')}`],
      { stdio: ['ignore', 'pipe', 'ignore'] },
    );
    this.#children.push(bus);
    const address = (await firstLine(bus, (line) => line.startsWith('unix:'), 'dbus-daemon')).trim();

    const env = { ...process.env, ...xdg, DBUS_SESSION_BUS_ADDRESS: address, PATH: `${bin}:${process.env.PATH}` };
    delete env.GNOME_KEYRING_CONTROL;
    delete env.SSH_AUTH_SOCK;
    env.LUMVO_TEST_DOWNLOADS = this.downloads;
    this.env = env;

    const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env,
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    this.#children.push(keyring);
    keyring.stdin.end('lumvo-e2e-desktop');
    await waitUntil(() => this.#busHasOwner('org.freedesktop.secrets'), 'the keyring on the desktop bus', 10000);

    const sink = spawn(notificationSinkBinary, [], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    this.#children.push(sink);
    await firstLine(sink, (line) => line === 'ready', 'the notification sink');
    let pending = '';
    sink.stdout.on('data', (chunk) => {
      pending += chunk;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) {
        if (line.startsWith('{')) this.#notifications.push(JSON.parse(line));
      }
    });
  }

  async #busHasOwner(name) {
    try {
      const { stdout } = await run(
        'gdbus',
        ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
          '--method', 'org.freedesktop.DBus.NameHasOwner', name],
        { env: this.env },
      );
      return stdout.includes('true');
    } catch {
      return false;
    }
  }

  // Every notification shown so far: {app, title, body}.
  notifications() {
    return [...this.#notifications];
  }

  // Waits for a notification that `match` accepts and returns it.
  waitForNotification(match, what = 'a notification', timeoutMs = 15000) {
    return waitUntil(() => this.#notifications.find(match), what, timeoutMs);
  }

  // Everything handed to xdg-open so far, in order.
  opened() {
    return readdirSync(this.openedDir)
      .sort()
      .map((name) => readFileSync(path.join(this.openedDir, name), 'utf8'));
  }

  // The application's data folder and its store file.
  get dataFolder() {
    return path.join(this.env.XDG_DATA_HOME, identifier);
  }

  get storeFile() {
    return path.join(this.dataFolder, 'lumvo-auth.store.json');
  }

  // The store file's members, or null while it does not exist.
  readStoreFile() {
    try {
      return JSON.parse(readFileSync(this.storeFile, 'utf8'));
    } catch (error) {
      if (error.code === 'ENOENT') return null;
      throw error;
    }
  }

  // The value the application keeps for `key` in this desktop's keyring, or null.
  async secret(key) {
    try {
      const { stdout } = await run('secret-tool', ['lookup', 'service', identifier, 'account', key], { env: this.env });
      return stdout === '' ? null : stdout;
    } catch {
      return null;
    }
  }

  // Runs a command in this desktop session (a second start of the application, say);
  // resolves to {code, stdout, stderr}.
  exec(command, args, { timeoutMs = 30000 } = {}) {
    return new Promise((resolve) => {
      execFile(command, args, { env: this.env, timeout: timeoutMs }, (error, stdout, stderr) => {
        resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr });
      });
    });
  }

  async close() {
    for (const child of [...this.#children].reverse()) {
      await stopChild(child, 3000);
    }
    this.#children = [];
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }
}
