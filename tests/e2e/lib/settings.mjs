// The build-time settings the front end was built with, read the way the build reads
// them (config/build-settings.ts): the environment first, then config/build-settings.env.
// The backend of a test must listen where the embedded front end will look for it.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repositoryRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

const names = [
  'SUPABASE_URL',
  'SUPABASE_ANON_KEY',
  'LUMVO_WEB_ORIGIN',
  'BUCKET_ENDPOINT',
  'BUCKET_REGION',
  'BUCKET_ACCESS_KEY',
  'BUCKET_SECRET_KEY',
];

function settingsFile() {
  const values = new Map();
  const text = readFileSync(path.join(repositoryRoot, 'config/build-settings.env'), 'utf8');
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    if (eq > 0) values.set(line.slice(0, eq).trim(), line.slice(eq + 1));
  }
  return values;
}

export function buildSettings(env = process.env) {
  const file = settingsFile();
  return Object.fromEntries(names.map((name) => [name, env[name] ?? file.get(name) ?? '']));
}

// The port of the backend the front end was built for. Every setting that names the
// local backend must name the same port, and the built front end in dist/ must have been
// built with these settings: a mismatch would have the application talk to nobody.
export function builtBackendPort(settings = buildSettings()) {
  const url = new URL(settings.SUPABASE_URL);
  if (url.hostname !== 'localhost' && url.hostname !== '127.0.0.1') {
    throw new Error(`SUPABASE_URL ${settings.SUPABASE_URL} is not a local lumvo-backend`);
  }
  const port = Number(url.port || 443);
  for (const name of ['LUMVO_WEB_ORIGIN', 'BUCKET_ENDPOINT']) {
    const other = new URL(settings[name]);
    if (Number(other.port || 443) !== port) {
      throw new Error(`${name} (${settings[name]}) and SUPABASE_URL (${settings.SUPABASE_URL}) name different ports`);
    }
  }
  const assets = path.join(repositoryRoot, 'dist/assets');
  let scripts = '';
  try {
    scripts = readdirSync(assets)
      .filter((name) => name.endsWith('.js'))
      .map((name) => readFileSync(path.join(assets, name), 'utf8'))
      .join('\n');
  } catch {
    // no build output to compare with
  }
  if (scripts.includes('SUPABASE_URL') && !new RegExp(`[\`'"]${escapeRegExp(settings.SUPABASE_URL)}[\`'"]`).test(scripts)) {
    throw new Error(
      `dist/ was built for another backend than SUPABASE_URL=${settings.SUPABASE_URL}; ` +
        'build the front end and the application again with the same settings (npm run build, cmake --build build)',
    );
  }
  return port;
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
