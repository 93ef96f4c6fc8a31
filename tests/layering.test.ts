import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

import { BaseDirectory } from '../framework/js/path.ts';

const root = resolve(__dirname, '..');

function trackedSources(): string[] {
  const listed = execFileSync('git', ['ls-files', '*.cpp', '*.hpp', '*.h', '*.c', '*.cc'], { cwd: root, encoding: 'utf8' });
  return listed.split('\n').filter((path) => path !== '');
}

function includesOf(path: string): string[] {
  const text = readFileSync(resolve(root, path), 'utf8');
  return [...text.matchAll(/^\s*#\s*include\s*([<"][^>"]+[>"])/gm)].map((match) => match[1]);
}

// Headers of the desktop toolkit and its web engine, GLib and the libraries built on it.
const toolkitHeader = /^[<"](gtk|gdk|gdk-pixbuf|webkit|webkit2|wpe|jsc|JavaScriptCore|glib|gio|gobject|libsecret|libdbusmenu-glib|libdbusmenu-gtk)[/.-]/;

// Returns "file: include" for every include in `files` that `forbidden` matches.
function offendingIncludes(files: Array<{ path: string; includes: string[] }>, forbidden: (path: string, include: string) => boolean): string[] {
  return files.flatMap(({ path, includes }) => includes.filter((include) => forbidden(path, include)).map((include) => `${path}: ${include}`));
}

// GTK, WebKit and GLib belong to the framework's GTK back end. Test helpers in
// tests/e2e/helpers stand in for other desktop programs and are GTK programs themselves.
function toolkitOutsideBackEnd(path: string, include: string): boolean {
  return toolkitHeader.test(include) && !path.startsWith('framework/src/platform/gtk/') && !path.startsWith('tests/e2e/helpers/');
}

// The server side (lumvo-backend and lumvo-phone) and the desktop share no code: neither
// includes the other's headers, and the server's build links no framework target.
function crossesServerDesktopLine(path: string, include: string): boolean {
  const server = path.startsWith('backend/');
  const desktop = path.startsWith('framework/') || path.startsWith('app/');
  return (server && /^[<"]framework\//.test(include)) || (desktop && /^[<"]lumvo_server\//.test(include));
}

function cmakeFilesUnder(folder: string): string[] {
  const listed = execFileSync('git', ['ls-files', `${folder}/**CMakeLists.txt`, `${folder}/CMakeLists.txt`], { cwd: root, encoding: 'utf8' });
  return listed.split('\n').filter((path) => path !== '');
}

describe('include layering', () => {
  const files = trackedSources().map((path) => ({ path, includes: includesOf(path) }));

  it('finds the sources it checks', () => {
    expect(files.some(({ path }) => path.startsWith('framework/src/platform/gtk/'))).toBe(true);
    expect(files.some(({ includes }) => includes.includes('<gtk/gtk.h>'))).toBe(true);
  });

  it('names GTK, WebKit and GLib only in the GTK back end', () => {
    expect(offendingIncludes(files, toolkitOutsideBackEnd)).toEqual([]);
  });

  it('reports a toolkit header anywhere else', () => {
    const planted = [
      { path: 'app/src/lib/run.cpp', includes: ['"framework/builder.hpp"', '<gtk/gtk.h>'] },
      { path: 'framework/src/core/app_core.cpp', includes: ['<glib.h>', '<webkit2/webkit2.h>'] },
      { path: 'framework/src/platform/gtk/gtk_window.cpp', includes: ['<gtk/gtk.h>'] },
      { path: 'framework/plugins/store/src/x.cpp', includes: ['<libsecret/secret.h>', '<gio/gio.h>'] },
    ];
    expect(offendingIncludes(planted, toolkitOutsideBackEnd)).toEqual([
      'app/src/lib/run.cpp: <gtk/gtk.h>',
      'framework/src/core/app_core.cpp: <glib.h>',
      'framework/src/core/app_core.cpp: <webkit2/webkit2.h>',
      'framework/plugins/store/src/x.cpp: <libsecret/secret.h>',
      'framework/plugins/store/src/x.cpp: <gio/gio.h>',
    ]);
  });
});

describe('server and desktop', () => {
  const files = trackedSources().map((path) => ({ path, includes: includesOf(path) }));

  it('include none of each other\'s headers', () => {
    expect(files.some(({ path, includes }) => path.startsWith('backend/') && includes.includes('<lumvo_server/result.hpp>'))).toBe(true);
    expect(offendingIncludes(files, crossesServerDesktopLine)).toEqual([]);
  });

  it('reports a header taken across the line', () => {
    const planted = [
      { path: 'backend/src/hub.hpp', includes: ['<lumvo_server/result.hpp>', '<framework/unique_fd.hpp>'] },
      { path: 'backend/phone/src/commands.hpp', includes: ['"framework/result.hpp"'] },
      { path: 'app/src/lib/run.cpp', includes: ['"framework/builder.hpp"', '<lumvo_server/unique_fd.hpp>'] },
    ];
    expect(offendingIncludes(planted, crossesServerDesktopLine)).toEqual([
      'backend/src/hub.hpp: <framework/unique_fd.hpp>',
      'backend/phone/src/commands.hpp: "framework/result.hpp"',
      'app/src/lib/run.cpp: <lumvo_server/unique_fd.hpp>',
    ]);
  });

  it('links no framework target into the server build', () => {
    const cmakeFiles = cmakeFilesUnder('backend');
    expect(cmakeFiles).toContain('backend/phone/CMakeLists.txt');
    const linking = cmakeFiles.filter((path) => /\bframework_[a-z_]+/.test(readFileSync(resolve(root, path), 'utf8')));
    expect(linking).toEqual([]);
  });
});

describe('BaseDirectory', () => {
  it('has the same names and numbers in C++ and in the page-side API', () => {
    const header = readFileSync(resolve(root, 'framework/include/framework/paths.hpp'), 'utf8');
    const body = /enum class BaseDirectory \{([^}]*)\}/.exec(header)?.[1] ?? '';
    const native: Record<string, number> = {};
    let next = 0;
    for (const entry of body.split(',').map((part) => part.trim()).filter((part) => part !== '')) {
      const [name, value] = entry.split('=').map((part) => part.trim());
      next = value === undefined ? next : Number(value);
      native[name] = next;
      next += 1;
    }
    const page = Object.fromEntries(Object.entries(BaseDirectory).filter(([, value]) => typeof value === 'number'));
    expect(Object.keys(native).length).toBeGreaterThan(20);
    expect(page).toEqual(native);
  });
});
