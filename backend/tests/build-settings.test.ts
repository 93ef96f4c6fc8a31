import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { AwsClient } from 'aws4fetch';
import { describe, expect, it } from 'vitest';

import { buildSettingDefines, loadBuildSettings, parseSettingsFile } from '../../config/build-settings';

const backendBinary = resolve(__dirname, '../../build/bin/lumvo-backend');

// Starts lumvo-backend on a free port, runs `use` with its origin, and stops it.
async function withBackend(args: string[], env: NodeJS.ProcessEnv, use: (origin: string) => Promise<void>): Promise<void> {
  const child = spawn(backendBinary, ['--port', '0', ...args], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const line = await new Promise<string>((ok) => child.stdout!.once('data', (chunk: Buffer) => ok(chunk.toString())));
    await use(`https://localhost:${/127\.0\.0\.1:(\d+)/.exec(line)![1]}`);
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
  }
}

// The front end's default build settings and lumvo-backend's defaults come from one file;
// a backend started with no key options must accept what a default front end sends.
describe('build settings', () => {
  it('reads the settings file, lets the environment override it, and defines all seven', () => {
    expect(parseSettingsFile('# note\nA=1\n  B = two=2 \n\nbad line\n')).toEqual(new Map([['A', '1'], ['B', ' two=2']]));
    const defaults = loadBuildSettings({});
    expect(defaults.SUPABASE_URL).toMatch(/^https:\/\/localhost:\d+$/);
    expect(defaults.BUCKET_ENDPOINT).toBe(`${defaults.SUPABASE_URL}/storage/v1/s3`);
    expect(defaults.BUCKET_ACCESS_KEY).toMatch(/^[0-9a-f]{32}$/);
    expect(defaults.BUCKET_SECRET_KEY).toMatch(/^[0-9a-f]{64}$/);
    expect(loadBuildSettings({ SUPABASE_URL: 'https://deploy.example' }).SUPABASE_URL).toBe('https://deploy.example');
    const defines = buildSettingDefines({});
    expect(Object.keys(defines)).toHaveLength(7);
    expect(defines['import.meta.env.LUMVO_WEB_ORIGIN']).toBe(JSON.stringify(defaults.LUMVO_WEB_ORIGIN));
  });

  it('matches the keys lumvo-backend uses when given none', async () => {
    const settings = loadBuildSettings({});
    const dataDir = mkdtempSync(join(tmpdir(), 'lumvo-settings-test-'));
    const env = { ...process.env };
    for (const name of ['SUPABASE_ANON_KEY', 'BUCKET_REGION', 'BUCKET_ACCESS_KEY', 'BUCKET_SECRET_KEY']) delete env[name];
    try {
      await withBackend(['--data-dir', dataDir], env, async (origin) => {
        const signup = await fetch(`${origin}/auth/v1/signup`, {
          method: 'POST',
          headers: { apikey: settings.SUPABASE_ANON_KEY, 'Content-Type': 'application/json' },
          body: JSON.stringify({ email: 'defaults@example.test', password: 'long enough' }),
        });
        expect(signup.status).toBe(200);
        const s3 = new AwsClient({ accessKeyId: settings.BUCKET_ACCESS_KEY, secretAccessKey: settings.BUCKET_SECRET_KEY, region: settings.BUCKET_REGION, service: 's3', retries: 0 });
        const put = await s3.fetch(`${origin}/storage/v1/s3/transfers/u/x.enc`, { method: 'PUT', headers: { 'Content-Type': 'application/octet-stream' }, body: new Uint8Array([1, 2]) });
        expect(put.status).toBe(200);
      });
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  // A relative XDG_DATA_HOME is not a base folder; the rules say to ignore it.
  it.each([
    { case: 'an absolute XDG_DATA_HOME', dataHome: (top: string) => join(top, 'data'), expected: 'data/lumvo-backend' },
    { case: 'a relative XDG_DATA_HOME', dataHome: () => 'relative/data', expected: 'home/.local/share/lumvo-backend' },
    { case: 'no XDG_DATA_HOME', dataHome: () => undefined, expected: 'home/.local/share/lumvo-backend' },
  ])('keeps its store in the user data folder with $case', async ({ dataHome, expected }) => {
    const top = mkdtempSync(join(tmpdir(), 'lumvo-data-folder-test-'));
    const env: NodeJS.ProcessEnv = { ...process.env, HOME: join(top, 'home') };
    delete env.XDG_DATA_HOME;
    const folder = dataHome(top);
    if (folder !== undefined) env.XDG_DATA_HOME = folder;
    try {
      await withBackend([], env, async () => {
        expect(existsSync(join(top, expected, 'blobs'))).toBe(true);
      });
    } finally {
      rmSync(top, { recursive: true, force: true });
    }
  });
});
