// A lumvo-backend on the port the front end was built for, an account signed in on the
// desktop under test (session, device row and transfer key in its store) and lumvo-phone
// devices of the same account. Shared by the transfer end-to-end case and bench/transfer.
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import sodium from 'libsodium-wrappers';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const run = promisify(execFile);

// The settings the front end was built with: the environment first, then the settings file.
export function buildSettings() {
  const file = readFileSync(path.join(root, 'config/build-settings.env'), 'utf8');
  const settings = {};
  for (const line of file.split('\n')) {
    const match = /^([A-Z_]+)=(.*)$/.exec(line.trim());
    if (match) settings[match[1]] = process.env[match[1]] ?? match[2];
  }
  return settings;
}

export async function startBackend() {
  const settings = buildSettings();
  const port = new URL(settings.SUPABASE_URL).port;
  const dataDir = mkdtempSync(path.join(tmpdir(), 'lumvo-transfer-e2e-'));
  const child = spawn(path.join(root, 'build/bin/lumvo-backend'), ['--port', port, '--data-dir', dataDir], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const adminToken = await new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`lumvo-backend did not start: ${err}`)), 15000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /admin token (\S+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.stderr.on('data', (chunk) => (err += chunk));
    child.on('exit', (code) => reject(new Error(`lumvo-backend exited with ${code}: ${err}`)));
  });
  const origin = settings.SUPABASE_URL.replace(/\/$/, '');
  return {
    origin,
    settings,
    dataDir,
    admin: (route, init = {}) =>
      fetch(origin + route, {
        ...init,
        headers: { Authorization: `Bearer ${adminToken}`, 'Content-Type': 'application/json', ...init.headers },
      }),
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

async function json(res) {
  const text = await res.text();
  if (!res.ok) throw new Error(`${res.status} ${text}`);
  return JSON.parse(text);
}

// A new account, and the desktop of `app` signed in to it with a transfer key pair that
// the test knows too.
export async function signInDesktop(backend, app) {
  const email = `desk${Date.now()}@example.test`;
  const password = 'correct horse battery';
  const session = await json(
    await fetch(`${backend.origin}/auth/v1/signup`, {
      method: 'POST',
      headers: { apikey: backend.settings.SUPABASE_ANON_KEY, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, password }),
    }),
  );
  await sodium.ready;
  const pair = sodium.crypto_box_keypair();
  const publicKey = Buffer.from(pair.publicKey).toString('base64');
  const registered = await json(
    await fetch(`${backend.origin}/api/devices/register-desktop`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${session.access_token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({
        installation_id: `e2e-${Date.now()}`,
        name: 'E2E Desktop',
        platform: 'Linux',
        device_fingerprint: 'e2e',
        transfer_public_key: publicKey,
      }),
    }),
  );
  const store = await app.invoke('main', 'plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
  if (store.error) throw new Error(store.error);
  const values = {
    desktop_session: { access_token: session.access_token, refresh_token: session.refresh_token, user: { id: session.user.id, email } },
    desktop_device_row_id: registered.device.id,
    desktop_transfer_nacl_secret_b64: Buffer.from(pair.privateKey).toString('base64'),
  };
  for (const [key, value] of Object.entries(values)) {
    const set = await app.invoke('main', 'plugin:store|set', { rid: store.value, key, value });
    if (set.error) throw new Error(set.error);
  }
  await app.invoke('main', 'plugin:store|save', { rid: store.value });
  return { email, password, session, deviceRowId: registered.device.id, publicKey };
}

// Signs the desktop of `app` out again: the store keys live in the session's keyring,
// which later cases of the same run share, and they expect to start signed out.
export async function signOutDesktop(app) {
  const store = await app.invoke('main', 'plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
  if (store.error) return;
  for (const key of ['desktop_session', 'desktop_device_row_id', 'desktop_transfer_nacl_secret_b64']) {
    await app.invoke('main', 'plugin:store|delete', { rid: store.value, key });
  }
  await app.invoke('main', 'plugin:store|save', { rid: store.value });
}

export class Phone {
  constructor(backend, state) {
    this.backend = backend;
    this.state = state;
  }

  static async signIn(backend, account, name) {
    const phone = new Phone(backend, mkdtempSync(path.join(tmpdir(), 'lumvo-phone-')));
    await phone.run('signin', '--email', account.email, '--password', account.password);
    const [registered] = await phone.run('register', '--name', name);
    phone.deviceId = registered.device_id;
    return phone;
  }

  async run(...args) {
    const env = { ...process.env, ...this.backend.settings };
    const { stdout } = await run(path.join(root, 'build/bin/lumvo-phone'), ['--state', this.state, ...args], {
      env,
      maxBuffer: 64 << 20,
    });
    return stdout
      .split('\n')
      .filter((line) => line.trim() !== '')
      .map((line) => JSON.parse(line));
  }

  // Sends to `deviceRowId`; resolves with the transfer id.
  async send(deviceRowId, ...payload) {
    const [sent] = await this.run('send', '--to', deviceRowId, ...payload);
    return sent.reply.transfer.id;
  }

  remove() {
    rmSync(this.state, { recursive: true, force: true });
  }
}
