// lumvo-backend for end-to-end cases: on the port the front end was built for, with a
// throw-away data folder, its admin interface (request log, fault switches, realtime
// switches, token expiry) at hand, and accounts made through its auth service.
//
// The built port is one per checkout, so only one case may hold it at a time: CMake gives
// every e2e case the RESOURCE_LOCK "lumvo_backend_port" (tests/e2e/CMakeLists.txt).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { stopChild } from './processes.mjs';
import { buildSettings, builtBackendPort, repositoryRoot } from './settings.mjs';

export const backendBinary = process.env.LUMVO_BACKEND ?? path.join(repositoryRoot, 'build/bin/lumvo-backend');

let accounts = 0;

function portIsFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

export class Backend {
  #child = null;
  #args;
  #exitText = '';

  constructor({ port, dataDir, settings, args }) {
    this.port = port;
    this.dataDir = dataDir;
    this.settings = settings;
    this.origin = `https://localhost:${port}`;
    this.anonKey = settings.SUPABASE_ANON_KEY;
    this.adminToken = '';
    this.#args = args;
  }

  // Options: tokenLifetime and refreshReuseGrace (seconds), and any further arguments.
  static async start({ tokenLifetime, refreshReuseGrace, args = [] } = {}) {
    const settings = buildSettings();
    const port = builtBackendPort(settings);
    const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumvo-e2e-backend-'));
    const extra = [...args];
    if (tokenLifetime !== undefined) extra.push('--token-lifetime', String(tokenLifetime));
    if (refreshReuseGrace !== undefined) extra.push('--refresh-reuse-grace', String(refreshReuseGrace));
    const backend = new Backend({ port, dataDir, settings, args: extra });
    try {
      await backend.#launch();
    } catch (error) {
      rmSync(dataDir, { recursive: true, force: true });
      throw error;
    }
    return backend;
  }

  async #launch() {
    if (!(await portIsFree(this.port))) {
      throw new Error(
        `port ${this.port} (from SUPABASE_URL) is taken: another lumvo-backend runs there; stop it, or build with another port`,
      );
    }
    const s = this.settings;
    const child = spawn(
      backendBinary,
      [
        '--port', String(this.port), '--data-dir', this.dataDir, '--anon-key', s.SUPABASE_ANON_KEY,
        '--s3-region', s.BUCKET_REGION, '--s3-access-key', s.BUCKET_ACCESS_KEY, '--s3-secret-key', s.BUCKET_SECRET_KEY,
        '--threads', '2', ...this.#args,
      ],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    this.#child = child;
    let err = '';
    child.stderr.on('data', (chunk) => {
      err += chunk;
      this.#exitText = err.slice(-4000);
    });
    const line = await new Promise((resolve, reject) => {
      let out = '';
      const timer = setTimeout(() => reject(new Error(`lumvo-backend did not start: ${err}`)), 10000);
      child.stdout.on('data', (chunk) => {
        out += chunk;
        const newline = out.indexOf('\n');
        if (newline >= 0) {
          clearTimeout(timer);
          resolve(out.slice(0, newline));
        }
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`lumvo-backend exited with ${code}: ${err}`));
      });
    });
    const match = /admin token (\S+)$/.exec(line);
    if (!match) throw new Error(`unexpected start line of lumvo-backend: ${line}`);
    this.adminToken = match[1];
  }

  get running() {
    return this.#child !== null && this.#child.exitCode === null && this.#child.signalCode === null;
  }

  // Stops the server and keeps its data folder (an outage); `start` brings it back.
  async pause() {
    const child = this.#child;
    this.#child = null;
    await stopChild(child);
  }

  // Starts the server again on the same port and data folder (after `pause`).
  async resume() {
    await this.#launch();
  }

  // Stops the server and removes its data folder.
  async stop() {
    await this.pause();
    rmSync(this.dataDir, { recursive: true, force: true });
  }

  // A call of the admin interface; resolves to the parsed JSON answer (or null).
  async admin(method, route, body) {
    const res = await fetch(this.origin + route, {
      method,
      headers: { Authorization: `Bearer ${this.adminToken}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`admin ${method} ${route}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  // The request log after sequence number `since`: {method, path, query, headers, body,
  // seq, kind...} per entry (see backend/README.md).
  async requests(since = 0) {
    const answer = await this.admin('GET', `/admin/requests?since=${since}`);
    return Array.isArray(answer) ? answer : (answer.requests ?? []);
  }

  clearRequests() {
    return this.admin('DELETE', '/admin/requests');
  }

  // A fault rule {method?, path, count?, status?, body?, content_type?, delay_ms?, drop?}.
  fault(rule) {
    return this.admin('POST', '/admin/faults', rule);
  }

  clearFaults() {
    return this.admin('DELETE', '/admin/faults');
  }

  // Realtime switches: refuse_join, unanswered_join, mismatch_bindings, heartbeats,
  // binary_broadcasts, drop_connections (see backend/README.md).
  realtime(switches) {
    return this.admin('POST', '/admin/realtime', switches);
  }

  realtimeState() {
    return this.admin('GET', '/admin/realtime');
  }

  // Access tokens issued so far answer 401; with revoke_refresh every session ends.
  expireTokens(email, { revokeRefresh = false } = {}) {
    return this.admin('POST', '/admin/users/expire-tokens', { email, revoke_refresh: revokeRefresh });
  }

  // Spends `refreshToken` as another window of the desktop would; resolves to the session
  // record the desktop stores under desktop_session.
  async refresh(refreshToken) {
    const res = await fetch(`${this.origin}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST',
      headers: { apikey: this.anonKey, 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: refreshToken }),
    });
    if (res.status !== 200) throw new Error(`refresh failed: ${res.status} ${await res.text()}`);
    const session = await res.json();
    return {
      access_token: session.access_token,
      refresh_token: session.refresh_token,
      user: { id: session.user.id, email: session.user.email ?? null },
    };
  }

  // A new account through the auth service: {email, password, userId, accessToken, refreshToken}.
  async createAccount({ email, password = 'correct horse battery' } = {}) {
    const address = email ?? `e2e-${process.pid}-${Date.now()}-${accounts++}@example.test`;
    const res = await fetch(`${this.origin}/auth/v1/signup`, {
      method: 'POST',
      headers: { apikey: this.anonKey, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: address, password }),
    });
    if (res.status !== 200) throw new Error(`sign-up failed: ${res.status} ${await res.text()}`);
    const session = await res.json();
    return {
      email: address,
      password,
      userId: session.user.id,
      accessToken: session.access_token,
      refreshToken: session.refresh_token,
      // The record the desktop stores under desktop_session.
      desktopSession: {
        access_token: session.access_token,
        refresh_token: session.refresh_token,
        user: { id: session.user.id, email: session.user.email ?? address },
      },
    };
  }

  // Text of the server's error output so far, for failure messages.
  get log() {
    return this.#exitText;
  }
}
