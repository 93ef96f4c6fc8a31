import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vitest/config';

// Paths are taken from this file's folder, so vitest runs the same from any working folder.
const repositoryRoot = fileURLToPath(new URL('.', import.meta.url));
const devCaDirScript = fileURLToPath(new URL('./scripts/dev-ca-dir.sh', import.meta.url));

// lumvo-backend serves HTTPS only, with the local authority made by scripts/dev-certs.sh.
// Test workers are forked from this process, so they inherit the variable and Node trusts
// that authority from their start.
process.env.NODE_EXTRA_CA_CERTS ??= `${execFileSync(devCaDirScript, { encoding: 'utf8' }).trim()}/ca.crt`;

// Front-end units sit beside their code; backend integration tests live in backend/tests
// and start their own lumvo-backend on free ports.
export default defineConfig({
  test: {
    root: repositoryRoot,
    include: ['web/**/*.test.ts', 'framework/**/*.test.ts', 'backend/**/*.test.ts', 'tests/**/*.test.ts', 'tools/**/*.test.ts'],
    exclude: ['node_modules/**', 'build/**', 'dist/**'],
  },
});
