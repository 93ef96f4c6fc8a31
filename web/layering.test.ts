// The front end's layers, read from the source: pure modules (foundation/) import neither
// the bridge nor the DOM, and only native/ reaches framework/js.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const srcDir = resolve(dirname(fileURLToPath(import.meta.url)), 'src');
const repoRoot = resolve(srcDir, '../..');
const frameworkJs = resolve(repoRoot, 'framework/js');

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.ts$/.test(name) && !/\.test\.ts$/.test(name) && !name.endsWith('.d.ts') ? [path] : [];
  });
}

// Every module a file imports (static, dynamic and type-only), resolved to a path or kept
// as a package name.
function importsOf(file: string): string[] {
  const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const specifiers: string[] = [];
  const visit = (node: ts.Node): void => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      specifiers.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword && node.arguments[0] && ts.isStringLiteral(node.arguments[0])) {
      specifiers.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return specifiers.map((spec) => (spec.startsWith('.') ? resolve(dirname(file), spec) : spec));
}

const inside = (path: string, dir: string): boolean => !relative(dir, path).startsWith('..');

describe('front-end layering', () => {
  const files = sourceFiles(srcDir);

  it('finds the modules it checks', () => {
    expect(files.some((file) => inside(file, join(srcDir, 'foundation')))).toBe(true);
    expect(files.some((file) => inside(file, join(srcDir, 'native')))).toBe(true);
  });

  it('lets only native/ import framework/js', () => {
    const offenders = files.filter(
      (file) => !inside(file, join(srcDir, 'native')) && importsOf(file).some((target) => inside(target, frameworkJs)),
    );
    expect(offenders.map((file) => relative(srcDir, file))).toEqual([]);
  });

  it('keeps foundation/ free of every other layer of the front end', () => {
    const foundation = files.filter((file) => inside(file, join(srcDir, 'foundation')));
    const offenders = foundation.flatMap((file) =>
      importsOf(file)
        .filter((target) => target.startsWith('/') && !inside(target, join(srcDir, 'foundation')))
        .map((target) => `${relative(srcDir, file)} -> ${relative(srcDir, target)}`),
    );
    expect(offenders).toEqual([]);
  });

  it('compiles foundation/ without the DOM', () => {
    const foundation = files.filter((file) => inside(file, join(srcDir, 'foundation')));
    // The language and the few web-platform functions every script context has, but no
    // document, window or elements.
    const shim = join(srcDir, 'foundation-globals.d.ts');
    const host = ts.createCompilerHost({});
    const readFile = host.readFile.bind(host);
    host.readFile = (name) =>
      name === shim
        ? `declare function atob(data: string): string;
           declare function setTimeout(handler: () => void, ms?: number): number;
           declare function clearTimeout(id: number | undefined): void;
           declare function setInterval(handler: () => void, ms?: number): number;
           declare function clearInterval(id: number | undefined): void;
           declare class TextDecoder { constructor(label?: string, options?: { fatal?: boolean }); decode(input?: Uint8Array): string; }
           declare class URL { constructor(url: string, base?: string); readonly protocol: string; readonly searchParams: { get(name: string): string | null }; }
           declare const console: { info(...data: unknown[]): void; warn(...data: unknown[]): void; error(...data: unknown[]): void };`
        : readFile(name);
    const fileExists = host.fileExists.bind(host);
    host.fileExists = (name) => name === shim || fileExists(name);
    const program = ts.createProgram(
      [...foundation, shim],
      { strict: true, noEmit: true, target: ts.ScriptTarget.ES2022, lib: ['lib.es2022.d.ts'], types: [], allowImportingTsExtensions: true, moduleResolution: ts.ModuleResolutionKind.Bundler, module: ts.ModuleKind.ESNext },
      host,
    );
    const problems = ts
      .getPreEmitDiagnostics(program)
      .map((d) => `${d.file ? relative(srcDir, d.file.fileName) : ''}: ${ts.flattenDiagnosticMessageText(d.messageText, '\n')}`);
    expect(problems).toEqual([]);
  });
});
