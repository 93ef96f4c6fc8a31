// Starts a lumvo-backend of its own for a test file, on a free port with a fresh store.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const buildDir = resolve(process.env.LUMVO_BUILD_DIR ?? 'build');
export const anonKey = process.env.SUPABASE_ANON_KEY ?? 'sb_publishable_LumvoLocalDevelopmentKey0000001';

export interface Backend {
  url: string;
  port: number;
  adminToken: string;
  // The settings a phone or client uses to reach this instance.
  env: NodeJS.ProcessEnv;
  admin(method: string, path: string, body?: unknown): Promise<unknown>;
  stop(): Promise<void>;
}

export async function startBackend(extraArgs: string[] = []): Promise<Backend> {
  const dataDir = mkdtempSync(join(tmpdir(), 'lumvo-backend-'));
  const child: ChildProcess = spawn(
    join(buildDir, 'bin', 'lumvo-backend'),
    ['--port', '0', '--data-dir', dataDir, '--threads', '2', ...extraArgs],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const line = await new Promise<string>((done, fail) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', done);
    child.once('exit', (code) => fail(new Error(`lumvo-backend exited with ${code}`)));
  });
  const match = /listening on https:\/\/127\.0\.0\.1:(\d+).*admin token (\S+)/.exec(line);
  if (!match) {
    child.kill('SIGTERM');
    throw new Error(`unexpected start line: ${line}`);
  }
  const port = Number(match[1]);
  const url = `https://localhost:${port}`;
  const adminToken = match[2];
  return {
    url,
    port,
    adminToken,
    env: {
      SUPABASE_URL: url,
      SUPABASE_ANON_KEY: anonKey,
      LUMVO_WEB_ORIGIN: url,
      BUCKET_ENDPOINT: `${url}/storage/v1/s3`,
    },
    async admin(method, path, body) {
      const response = await fetch(`${url}${path}`, {
        method,
        headers: { Authorization: `Bearer ${adminToken}`, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`admin ${method} ${path}: ${response.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    stop: () =>
      new Promise<void>((done) => {
        child.once('exit', () => {
          rmSync(dataDir, { recursive: true, force: true });
          done();
        });
        child.kill('SIGTERM');
      }),
  };
}
