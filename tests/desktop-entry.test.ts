import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, expect, it } from 'vitest';

const root = resolve(__dirname, '..');
let home: string;

afterEach(() => rmSync(home, { recursive: true, force: true }));

it('the installed desktop entry is valid and is the default handler of lumvo: links', () => {
  home = mkdtempSync(join(tmpdir(), 'desktop-entry-'));
  const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config') };
  execFileSync(join(root, 'scripts/install-desktop-entry.sh'), { env });

  const entry = join(home, 'data/applications/lumvo-desktop.desktop');
  execFileSync('desktop-file-validate', [entry]);
  const text = readFileSync(entry, 'utf8');
  expect(text).toContain('MimeType=x-scheme-handler/lumvo;\n');
  expect(text).toContain(`Exec="${join(root, 'build/bin/lumvo-desktop')}" %u\n`);
  const handler = execFileSync('xdg-mime', ['query', 'default', 'x-scheme-handler/lumvo'], { env, encoding: 'utf8' });
  expect(handler.trim()).toBe('lumvo-desktop.desktop');
});
