#!/usr/bin/env node
// Build step: resolves the capability against the permission manifests and writes the
// access table as C++ source.
//
//   resolve-access-table.mjs --capability <file> --function <ns::name>
//       --header <out.hpp> --source <out.cpp> <manifest.json>...
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { emitHeader, emitSource } from './emit-cpp.mjs';
import { loadManifest, resolve } from './resolve.mjs';

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    throw new Error(`${file}: ${error.message}`);
  }
}

// Writes only when the text changed, so an unchanged table does not recompile.
function writeIfChanged(file, text) {
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

try {
  const { values, positionals } = parseArgs({
    options: {
      capability: { type: 'string' },
      function: { type: 'string' },
      header: { type: 'string' },
      source: { type: 'string' },
    },
    allowPositionals: true,
  });
  for (const required of ['capability', 'function', 'header', 'source']) {
    if (!values[required]) throw new Error(`--${required} is required`);
  }
  const manifests = positionals.map((file) => loadManifest(readJson(file), file));
  const table = resolve(readJson(values.capability), manifests);
  writeIfChanged(values.header, emitHeader(values.function));
  writeIfChanged(values.source, emitSource(table, values.function, path.basename(values.header)));
} catch (error) {
  console.error(`resolve-access-table: ${error.message}`);
  process.exit(1);
}
