import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, expect, it } from 'vitest';

const root = resolve(__dirname, '..');
let elsewhere: string;

afterEach(() => rmSync(elsewhere, { recursive: true, force: true }));

it('vitest finds the certificate authority and the tests when started from another folder', () => {
  elsewhere = mkdtempSync(join(tmpdir(), 'vitest-elsewhere-'));
  // A clean environment: the configuration must work out the authority's folder itself,
  // not inherit it from this run.
  const env: Record<string, string> = { PATH: process.env.PATH ?? '', HOME: process.env.HOME ?? elsewhere };
  if (process.env.LUMVO_DEV_CA_DIR) env.LUMVO_DEV_CA_DIR = process.env.LUMVO_DEV_CA_DIR;
  const listed = execFileSync(
    process.execPath,
    [join(root, 'node_modules/vitest/vitest.mjs'), 'list', '--filesOnly', '--config', join(root, 'vitest.config.ts')],
    { cwd: elsewhere, env, encoding: 'utf8' },
  );
  const files = listed
    .trim()
    .split('\n')
    .map((line) => resolve(elsewhere, line.trim()));
  expect(files).toContain(join(root, 'tests/vitest-config.test.ts'));
  expect(files).toContain(join(root, 'tests/desktop-entry.test.ts'));
});
