// The settings record every window shares through web storage. The settings window writes
// it; the receive window reads its save folder from it. Pure: no DOM, no bridge.

export const APP_SETTINGS_KEY = 'lumvo-settings';

/** "~/Downloads" stands for the user's Downloads folder; any other value is an absolute path. */
export const DEFAULT_DOWNLOAD_PATH = '~/Downloads';

export interface AppSettings {
  launchAtLogin: boolean;
  showNotifications: boolean;
  autoDownload: boolean;
  downloadPath: string;
}

export function defaultAppSettings(): AppSettings {
  return { launchAtLogin: true, showNotifications: true, autoDownload: false, downloadPath: DEFAULT_DOWNLOAD_PATH };
}

/**
 * The record stored under the settings key, field by field: a field that is missing or of the
 * wrong form takes its default, so one damaged field never costs the others. `null` (no key)
 * and text that is not a JSON object give the defaults.
 */
export function readAppSettings(text: string | null): AppSettings {
  const settings = defaultAppSettings();
  if (text === null) return settings;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return settings;
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return settings;
  const record = stored as Record<string, unknown>;
  for (const key of ['launchAtLogin', 'showNotifications', 'autoDownload'] as const) {
    if (typeof record[key] === 'boolean') settings[key] = record[key];
  }
  if (typeof record.downloadPath === 'string' && record.downloadPath !== '') settings.downloadPath = record.downloadPath;
  return settings;
}

/** The stored form: compact JSON with the keys in their fixed order, whatever order the object has. */
export function serializeAppSettings(settings: AppSettings): string {
  const { launchAtLogin, showNotifications, autoDownload, downloadPath } = settings;
  return JSON.stringify({ launchAtLogin, showNotifications, autoDownload, downloadPath });
}
