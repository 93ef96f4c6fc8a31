// What the popover cases share: a lumvo-backend of their own on the port the front end was
// built for, its admin interface, simulated phones, signing the desktop in, and
// screenshots. Not a test file itself (no ".test.").
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const binDir = process.env.LUMVO_DESKTOP ? path.dirname(process.env.LUMVO_DESKTOP) : path.join(root, 'build/bin');
export const artifactsDir = process.env.LUMVO_TEST_ARTIFACTS ?? path.join(root, 'build/e2e-artifacts');

// The front end's build-time settings: the environment first, then the settings file.
function buildSettings() {
  const values = {};
  for (const line of readFileSync(path.join(root, 'config/build-settings.env'), 'utf8').split(/\r?\n/)) {
    const trimmed = line.trim();
    const eq = trimmed.indexOf('=');
    if (trimmed === '' || trimmed.startsWith('#') || eq <= 0) continue;
    values[trimmed.slice(0, eq).trim()] = trimmed.slice(eq + 1);
  }
  for (const name of Object.keys(values)) values[name] = process.env[name] ?? values[name];
  return values;
}

export const settings = buildSettings();
const caFile = `${execFileSync(path.join(root, 'scripts/dev-ca-dir.sh'), { encoding: 'utf8' }).trim()}/ca.crt`;
const ca = readFileSync(caFile);

// One HTTPS request with the local authority; resolves to { status, body (parsed JSON or text) }.
export function request(method, url, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const req = https.request(url, { method, ca, headers: { ...(text ? { 'Content-Type': 'application/json' } : {}), ...headers } }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => (data += chunk));
      res.on('end', () => {
        let parsed = data;
        try {
          parsed = data === '' ? null : JSON.parse(data);
        } catch {}
        resolve({ status: res.statusCode, body: parsed });
      });
    });
    req.on('error', reject);
    if (text) req.write(text);
    req.end();
  });
}

export class Backend {
  #child;
  #dataDir;
  adminToken = '';
  origin = settings.SUPABASE_URL;

  static async start() {
    const backend = new Backend();
    backend.#dataDir = mkdtempSync(path.join(os.tmpdir(), 'popover-backend-'));
    const port = new URL(settings.SUPABASE_URL).port;
    backend.#child = spawn(path.join(binDir, 'lumvo-backend'), ['--port', port, '--data-dir', backend.#dataDir], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    backend.adminToken = await new Promise((resolve, reject) => {
      let out = '';
      backend.#child.stdout.on('data', (chunk) => {
        out += chunk;
        const match = /admin token (\S+)/.exec(out);
        if (match) resolve(match[1]);
      });
      backend.#child.on('exit', (code) => reject(new Error(`lumvo-backend ended with ${code} before listening`)));
    });
    return backend;
  }

  admin(method, route, body) {
    return request(method, this.origin + route, { headers: { Authorization: `Bearer ${this.adminToken}` }, body });
  }

  // Every logged request after `since` (a seq); `last` is the highest seq seen.
  async requests(since = 0) {
    const { body } = await this.admin('GET', `/admin/requests?since=${since}`);
    const entries = body.requests;
    return { entries, last: entries.reduce((max, entry) => Math.max(max, entry.seq), since) };
  }

  async realtimeConnections() {
    return (await this.admin('GET', '/admin/realtime')).body.connections;
  }

  async signIn(email, password) {
    const answer = await request('POST', `${this.origin}/auth/v1/token?grant_type=password`, {
      headers: { apikey: settings.SUPABASE_ANON_KEY },
      body: { email, password },
    });
    if (answer.status !== 200) throw new Error(`password sign-in: ${answer.status} ${JSON.stringify(answer.body)}`);
    const { access_token, refresh_token, user } = answer.body;
    return { access_token, refresh_token, user: { id: user.id, email: user.email ?? null } };
  }

  async stop() {
    if (this.#child && this.#child.exitCode === null) {
      const ended = new Promise((resolve) => this.#child.once('exit', resolve));
      this.#child.kill('SIGTERM');
      await ended;
    }
    rmSync(this.#dataDir, { recursive: true, force: true });
  }
}

// A simulated phone with a state folder of its own; each command answers JSON lines.
export class Phone {
  constructor() {
    this.state = mkdtempSync(path.join(os.tmpdir(), 'popover-phone-'));
  }

  run(...args) {
    const out = execFileSync(path.join(binDir, 'lumvo-phone'), ['--state', this.state, ...args], {
      encoding: 'utf8',
      env: { ...process.env, LUMVO_CA_FILE: caFile },
    });
    const lines = out.trim().split('\n').filter(Boolean);
    return JSON.parse(lines.at(-1));
  }

  // Starts a long command (presence) without waiting; resolves when it ends.
  start(...args) {
    const child = spawn(path.join(binDir, 'lumvo-phone'), ['--state', this.state, ...args], {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, LUMVO_CA_FILE: caFile },
    });
    return new Promise((resolve, reject) => {
      child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`lumvo-phone ${args[0]} ended with ${code}`))));
    });
  }

  remove() {
    rmSync(this.state, { recursive: true, force: true });
  }
}

// Puts `session` into the desktop's store from the popover's page and tells every window,
// as the sign-in window does once the web page hands back its code.
export async function signInDesktop(app, session) {
  const answer = await app.runAsync(
    'main',
    `const invoke = window.__BRIDGE__.invoke;
     const rid = await invoke('plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
     await invoke('plugin:store|set', { rid, key: 'desktop_session', value: args[0] });
     await invoke('plugin:store|save', { rid });
     await window.__BRIDGE__.emit('lumvo-auth-changed', {});
     return true;`,
    [session],
  );
  if (answer.error) throw new Error(answer.error);
}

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

// Saves a PNG of the current page of `label` (WebDriver's screenshot of the web view).
export async function screenshot(app, label, name) {
  // Images (the logo) decode a moment after the markup is set.
  await app.waitIn(label, 'return [...document.images].every((image) => image.complete && image.naturalWidth > 0)', 5_000);
  // And until a frame with them has been painted.
  await app.runAsync(label, 'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;');
  const png = await app.driver.screenshot();
  mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, name);
  writeFileSync(file, Buffer.from(png, 'base64'));
  return file;
}

// Watches the session bus for notifications; `bodies()` lists what was shown so far.
export function watchNotifications() {
  let output = '';
  const monitor = spawn('dbus-monitor', ['--session', "interface='org.freedesktop.Notifications',member='Notify'"]);
  monitor.stdout.setEncoding('utf8');
  monitor.stdout.on('data', (chunk) => (output += chunk));
  return {
    count: (text) => output.split(`"${text}"`).length - 1,
    // Notifications whose body starts with `prefix`.
    countStarting: (prefix) => output.split(`"${prefix}`).length - 1,
    stop: () => monitor.kill(),
  };
}
