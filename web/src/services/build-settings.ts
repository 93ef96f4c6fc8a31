// The endpoints and keys the front end was built with. A setting is tested each time it is
// used, not at start-up: an empty one fails the operation that needs it, before anything
// is sent, with the setting's name.

export type BuildSettingName =
  | 'SUPABASE_URL'
  | 'SUPABASE_ANON_KEY'
  | 'LUMVO_WEB_ORIGIN'
  | 'BUCKET_ENDPOINT'
  | 'BUCKET_REGION'
  | 'BUCKET_ACCESS_KEY'
  | 'BUCKET_SECRET_KEY';

// Each name is spelled out so that the build replaces it by its value; a test run reads
// the environment of the test instead.
function rawSetting(name: BuildSettingName): string | undefined {
  const settings: Record<BuildSettingName, string | undefined> = {
    SUPABASE_URL: import.meta.env.SUPABASE_URL,
    SUPABASE_ANON_KEY: import.meta.env.SUPABASE_ANON_KEY,
    LUMVO_WEB_ORIGIN: import.meta.env.LUMVO_WEB_ORIGIN,
    BUCKET_ENDPOINT: import.meta.env.BUCKET_ENDPOINT,
    BUCKET_REGION: import.meta.env.BUCKET_REGION,
    BUCKET_ACCESS_KEY: import.meta.env.BUCKET_ACCESS_KEY,
    BUCKET_SECRET_KEY: import.meta.env.BUCKET_SECRET_KEY,
  };
  return settings[name];
}

// The setting as configured; fails with "<NAME> is not set" when it is empty or blank.
export function requireBuildSetting(name: BuildSettingName): string {
  const value = rawSetting(name);
  if (typeof value !== 'string' || value.trim() === '') {
    throw new Error(`${name} is not set`);
  }
  return value;
}

export interface BackendConfig {
  url: string;
  anonKey: string;
}

// The URL is tested before the key.
export function getBackendConfig(): BackendConfig {
  const url = requireBuildSetting('SUPABASE_URL').trim();
  const anonKey = requireBuildSetting('SUPABASE_ANON_KEY').trim();
  return { url, anonKey };
}

// The product's web origin, less one trailing "/".
export function getWebOrigin(): string {
  const origin = requireBuildSetting('LUMVO_WEB_ORIGIN');
  return origin.endsWith('/') ? origin.slice(0, -1) : origin;
}
