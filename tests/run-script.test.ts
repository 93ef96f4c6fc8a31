import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';

const root = resolve(__dirname, '..');
let tree: string;

afterEach(() => rmSync(tree, { recursive: true, force: true }));

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  await new Promise((done) => server.close(done));
  if (address === null || typeof address === 'string') throw new Error('no port');
  return address.port;
}

// A copy of scripts/run.sh in a tree of its own, beside stand-ins for the two binaries that
// write down how they were started, and a settings file naming `filePort`.
function makeTree(filePort: number): string {
  tree = mkdtempSync(join(tmpdir(), 'run-script-'));
  mkdirSync(join(tree, 'scripts'));
  mkdirSync(join(tree, 'config'));
  mkdirSync(join(tree, 'build/bin'), { recursive: true });
  copyFileSync(join(root, 'scripts/run.sh'), join(tree, 'scripts/run.sh'));
  writeFileSync(join(tree, 'config/build-settings.env'), `# settings\nSUPABASE_URL=https://localhost:${filePort}\n`);
  const backend = join(tree, 'build/bin/lumvo-backend');
  writeFileSync(
    backend,
    '#!/bin/sh\necho "$@" >"$(dirname "$0")/backend-args"\necho "lumvo-backend listening on https://127.0.0.1:$2, admin token secret"\nexec sleep 30\n',
  );
  const desktop = join(tree, 'build/bin/lumvo-desktop');
  writeFileSync(desktop, '#!/bin/sh\necho "$@" >"$(dirname "$0")/desktop-args"\n');
  chmodSync(backend, 0o755);
  chmodSync(desktop, 0o755);
  return tree;
}

function run(env: Record<string, string>): string {
  const base: Record<string, string> = { PATH: process.env.PATH ?? '', HOME: tree, XDG_STATE_HOME: join(tree, 'state') };
  return execFileSync(join(tree, 'scripts/run.sh'), ['lumvo://x'], {
    env: { ...base, ...env },
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
    timeout: 30_000,
  });
}

const backendArgs = () => join(tree, 'build/bin/backend-args');
const desktopArgs = () => readFileSync(join(tree, 'build/bin/desktop-args'), 'utf8');

describe('scripts/run.sh starts lumvo-backend where the front end was built to look', () => {
  it('on the port of the settings file when the environment sets no SUPABASE_URL', async () => {
    const filePort = await freePort();
    makeTree(filePort);
    const printed = run({});
    expect(readFileSync(backendArgs(), 'utf8')).toBe(`--port ${filePort}\n`);
    expect(printed).toBe(`lumvo-backend listening on https://127.0.0.1:${filePort}\n`);
    expect(desktopArgs()).toBe('lumvo://x\n');
  });

  it('on the port of SUPABASE_URL from the environment, which the build also prefers', async () => {
    const filePort = await freePort();
    const envPort = await freePort();
    makeTree(filePort);
    run({ SUPABASE_URL: `https://127.0.0.1:${envPort}/` });
    expect(readFileSync(backendArgs(), 'utf8')).toBe(`--port ${envPort}\n`);
    expect(desktopArgs()).toBe('lumvo://x\n');
  });

  it('not at all when SUPABASE_URL names a backend elsewhere', async () => {
    makeTree(await freePort());
    run({ SUPABASE_URL: 'https://backend.example.com' });
    expect(existsSync(backendArgs())).toBe(false);
    expect(desktopArgs()).toBe('lumvo://x\n');
  });
});
