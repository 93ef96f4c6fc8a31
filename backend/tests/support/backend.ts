import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

// Starts a real lumvo-backend on a free loopback port with its own data folder, and
// offers the few helpers every backend test needs.
const binary = resolve(__dirname, '../../../build/bin/lumvo-backend');

export const anonKey = 'test_publishable_key_0123456789abcdef';
export const s3 = {
  region: 'ap-southeast-2',
  accessKeyId: '0123456789abcdef0123456789abcdef',
  secretAccessKey: 'fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210',
};

export interface Backend {
  origin: string; // https://localhost:<port>
  port: number;
  adminToken: string;
  dataDir: string;
  process: ChildProcess;
  admin(path: string, init?: RequestInit): Promise<Response>;
  stop(): Promise<number | null>;
}

// `dataDir` names a data folder to start on again (a restart); by default a new one.
export async function startBackend(
  extraArgs: string[] = [],
  dataDir = mkdtempSync(join(tmpdir(), 'lumvo-backend-test-')),
): Promise<Backend> {
  const child = spawn(
    binary,
    [
      '--port', '0', '--data-dir', dataDir, '--anon-key', anonKey,
      '--s3-region', s3.region, '--s3-access-key', s3.accessKeyId,
      '--s3-secret-key', s3.secretAccessKey, '--threads', '2', ...extraArgs,
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const line = await new Promise<string>((resolveLine, reject) => {
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`lumvo-backend did not start: ${err}`)), 10_000);
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const newline = out.indexOf('\n');
      if (newline >= 0) {
        clearTimeout(timer);
        resolveLine(out.slice(0, newline));
      }
    });
    child.stderr!.on('data', (chunk: Buffer) => (err += chunk.toString()));
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`lumvo-backend exited with ${code}: ${err}`));
    });
  });
  const match = /listening on https:\/\/127\.0\.0\.1:(\d+) .*admin token (\S+)$/.exec(line);
  if (!match) throw new Error(`unexpected start line: ${line}`);
  const port = Number(match[1]);
  const adminToken = match[2]!;
  const origin = `https://localhost:${port}`;
  return {
    origin,
    port,
    adminToken,
    dataDir,
    process: child,
    admin: (path, init = {}) =>
      fetch(origin + path, {
        ...init,
        headers: { Authorization: `Bearer ${adminToken}`, 'Content-Type': 'application/json', ...init.headers },
      }),
    stop: () =>
      new Promise((resolveStop) => {
        if (child.exitCode !== null) {
          rmSync(dataDir, { recursive: true, force: true });
          resolveStop(child.exitCode);
          return;
        }
        child.once('exit', (code) => {
          rmSync(dataDir, { recursive: true, force: true });
          resolveStop(code);
        });
        child.kill('SIGTERM');
      }),
  };
}

export interface Account {
  email: string;
  password: string;
  userId: string;
  accessToken: string;
  refreshToken: string;
}

let accountCounter = 0;

// A new account through the auth service, signed in.
export async function signUp(backend: Backend, email?: string): Promise<Account> {
  const address = email ?? `user${Date.now()}-${accountCounter++}@example.test`;
  const password = 'correct horse battery';
  const res = await fetch(`${backend.origin}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: anonKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: address, password }),
  });
  if (res.status !== 200) throw new Error(`sign-up failed: ${res.status} ${await res.text()}`);
  const session = (await res.json()) as { access_token: string; refresh_token: string; user: { id: string } };
  return { email: address, password, userId: session.user.id, accessToken: session.access_token, refreshToken: session.refresh_token };
}

export function bearer(token: string): Record<string, string> {
  return { Authorization: `Bearer ${token}` };
}

// Registers a device for the account through the web API; returns its row id.
export async function registerDevice(
  backend: Backend,
  account: Account,
  body: Record<string, unknown>,
  path = '/api/devices/register-desktop',
): Promise<string> {
  const res = await fetch(backend.origin + path, {
    method: 'POST',
    headers: { ...bearer(account.accessToken), 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (res.status !== 200) throw new Error(`registration failed: ${res.status} ${await res.text()}`);
  return ((await res.json()) as { device: { id: string } }).device.id;
}

export const desktopRegistration = (installationId: string, publicKey = 'A'.repeat(43) + '=') => ({
  installation_id: installationId,
  name: 'test-host',
  platform: 'linux · 6.1',
  device_fingerprint: 'abcDEF123',
  transfer_public_key: publicKey,
});
