// The key-value store file every window and the native shell share. One in-memory copy
// per process: a value set in one window is what every other window reads next. Every
// write is followed by an explicit save; the two secret keys live in the desktop's
// credential store and never reach the file.
import { Store } from '../../../framework/js/plugins/store.ts';

export const authStoreFile = 'lumvo-auth.store.json';

export const storeKeys = {
  session: 'desktop_session',
  installationId: 'desktop_installation_id',
  deviceRowId: 'desktop_device_row_id',
  transferSecretKey: 'desktop_transfer_nacl_secret_b64',
  trayOnly: 'tray_only',
} as const;

export interface KeyValueStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

// Opens a handle of the store file; the store service gives back the store that is
// already open, so every handle sees the same entries.
export async function openAuthStore(): Promise<KeyValueStore> {
  return Store.load(authStoreFile, { defaults: {} });
}

let authStore: Promise<KeyValueStore> | null = null;

// The window's handle. The first call starts the opening; every later call, also one made
// while the opening is under way, gets that one outcome, a failed one included.
export function getAuthStore(): Promise<KeyValueStore> {
  authStore ??= openAuthStore();
  return authStore;
}
