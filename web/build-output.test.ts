import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
import { Window } from 'happy-dom';

// The native side embeds the build output and serves it under a content-security policy,
// so the page must keep its promises: scripts only from /assets/ files (no inline script,
// which the policy would block), hashed names, and the one style element carrying the
// nonce placeholder that the serving fills in.
const stylePlaceholder = '__FRAMEWORK_STYLE_NONCE__';

let outDir = '';
let files: string[] = [];
let page = '';

function parsePage(): Document {
  const window = new Window();
  return new window.DOMParser().parseFromString(page, 'text/html') as unknown as Document;
}

function walk(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [path];
  });
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'lumvo-dist-'));
  await build({ configFile: 'vite.config.ts', logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  files = walk(outDir).map((path) => '/' + relative(outDir, path));
  page = readFileSync(join(outDir, 'index.html'), 'utf8');
}, 60_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe('front-end build output', () => {
  it('has the page and the logo at its root and only content-hashed names under /assets/', () => {
    expect(files).toContain('/index.html');
    expect(files).toContain('/logo.png');
    const assets = files.filter((file) => file.startsWith('/assets/'));
    expect(assets.some((file) => /^\/assets\/index-[A-Za-z0-9_-]{8}\.js$/.test(file))).toBe(true);
    expect(assets.some((file) => /^\/assets\/index-[A-Za-z0-9_-]{8}\.css$/.test(file))).toBe(true);
    for (const file of assets) {
      expect(file).toMatch(/^\/assets\/[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(js|css)$/);
    }
    expect(files.filter((file) => !file.startsWith('/assets/')).sort()).toEqual(['/index.html', '/logo.png']);
  });

  it('serves the logo byte for byte as committed', () => {
    expect(readFileSync(join(outDir, 'logo.png')).equals(readFileSync('web/public/logo.png'))).toBe(true);
  });

  it('loads its script and stylesheet by absolute path and has no inline script', () => {
    const doc = parsePage();
    const scripts = [...doc.querySelectorAll('script')];
    expect(scripts).toHaveLength(1);
    expect(scripts[0].getAttribute('type')).toBe('module');
    expect(scripts[0].textContent).toBe('');
    expect(files).toContain(scripts[0].getAttribute('src'));
    const sheets = [...doc.querySelectorAll('link[rel="stylesheet"]')];
    expect(sheets).toHaveLength(1);
    expect(files).toContain(sheets[0].getAttribute('href'));
  });

  it('has one style element, carrying the nonce placeholder, and an empty root in the body', () => {
    const doc = parsePage();
    const styles = [...doc.querySelectorAll('style')];
    expect(styles).toHaveLength(1);
    expect(styles[0].getAttribute('nonce')).toBe(stylePlaceholder);
    expect(page.split(stylePlaceholder)).toHaveLength(2);
    expect(doc.documentElement.lang).toBe('en');
    expect(doc.title).toBe('Lumvo');
    expect([...doc.body.children].map((element) => element.outerHTML)).toEqual(['<div id="app"></div>']);
  });
});
