// The tray-only flag: true means the application lives only in the menu bar, with no Dock
// icon. A missing value, or one that is not a boolean, counts as true.
import { setDockVisibility } from '../native/app.ts';
import { platform } from '../native/os.ts';
import { openAuthStore, storeKeys, type KeyValueStore } from '../native/store.ts';

let handle: Promise<KeyValueStore> | null = null;

// Its own handle of the store file, opened once per window; a failed opening stays failed.
function trayOnlyStore(): Promise<KeyValueStore> {
  handle ??= openAuthStore();
  return handle;
}

export async function loadTrayOnly(): Promise<boolean> {
  const value = await (await trayOnlyStore()).get(storeKeys.trayOnly);
  return typeof value === 'boolean' ? value : true;
}

export async function saveTrayOnly(trayOnly: boolean): Promise<void> {
  const store = await trayOnlyStore();
  await store.set(storeKeys.trayOnly, trayOnly);
  await store.save();
}

// Only a platform with a Dock has anything to change.
export async function applyTrayOnly(trayOnly: boolean): Promise<void> {
  if ((await platform()) === 'macos') {
    await setDockVisibility(!trayOnly);
  }
}
