// Files a case leaves for people to look at (screenshots), under
// build/e2e-artifacts/<case>/, which git ignores. <case> is the case file's name without
// ".test.mjs"; LUMVO_E2E_ARTIFACTS moves the folder.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { repositoryRoot } from './settings.mjs';

export function caseName() {
  return path.basename(process.argv[1] ?? 'e2e', '.test.mjs');
}

export function artifactsFolder() {
  const root = process.env.LUMVO_E2E_ARTIFACTS ?? path.join(repositoryRoot, 'build/e2e-artifacts');
  const folder = path.join(root, caseName());
  mkdirSync(folder, { recursive: true });
  return folder;
}

// Writes `base64Png` as <name>.png and returns its path.
export function savePng(name, base64Png) {
  const file = path.join(artifactsFolder(), `${name.replace(/[^A-Za-z0-9_.-]+/g, '-')}.png`);
  writeFileSync(file, Buffer.from(base64Png, 'base64'));
  return file;
}
