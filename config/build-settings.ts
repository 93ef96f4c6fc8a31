import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

// The seven settings the front end is built with. Values come from the environment
// when set there (a deployment's build), else from config/build-settings.env.
export const buildSettingNames = [
  'SUPABASE_URL',
  'SUPABASE_ANON_KEY',
  'LUMVO_WEB_ORIGIN',
  'BUCKET_ENDPOINT',
  'BUCKET_REGION',
  'BUCKET_ACCESS_KEY',
  'BUCKET_SECRET_KEY',
] as const;

export type BuildSettingName = (typeof buildSettingNames)[number];

export function parseSettingsFile(text: string): Map<string, string> {
  const values = new Map<string, string>();
  for (const rawLine of text.split(/\r?\n/)) {
    const line = rawLine.trim();
    if (line === '' || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    if (eq <= 0) continue;
    values.set(line.slice(0, eq).trim(), line.slice(eq + 1));
  }
  return values;
}

export function loadBuildSettings(
  env: Record<string, string | undefined> = process.env,
): Record<BuildSettingName, string> {
  const file = fileURLToPath(new URL('./build-settings.env', import.meta.url));
  const fromFile = parseSettingsFile(readFileSync(file, 'utf8'));
  const settings = {} as Record<BuildSettingName, string>;
  for (const name of buildSettingNames) {
    settings[name] = env[name] ?? fromFile.get(name) ?? '';
  }
  return settings;
}

// Vite `define` entries so the front end reads `import.meta.env.SUPABASE_URL` and so on.
export function buildSettingDefines(
  env: Record<string, string | undefined> = process.env,
): Record<string, string> {
  const settings = loadBuildSettings(env);
  const defines: Record<string, string> = {};
  for (const name of buildSettingNames) {
    defines[`import.meta.env.${name}`] = JSON.stringify(settings[name]);
  }
  return defines;
}
