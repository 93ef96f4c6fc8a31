// The stored sign-in under `desktop_session`. Every write is followed by a save.
import { readDesktopSession, type DesktopSession } from '../foundation/session-rules.ts';
import { getAuthStore, storeKeys } from '../native/store.ts';

export async function loadStoredSession(): Promise<DesktopSession | null> {
  const store = await getAuthStore();
  return readDesktopSession(await store.get(storeKeys.session));
}

// Stores `session`. When it belongs to another user than the stored one, the old
// account's device row id goes too: it names a row of that account, which the new one
// can neither stamp nor receive on.
export async function saveStoredSession(session: DesktopSession): Promise<void> {
  const store = await getAuthStore();
  const previous = readDesktopSession(await store.get(storeKeys.session));
  await store.set(storeKeys.session, session);
  if (previous?.user.id !== session.user.id) {
    await store.delete(storeKeys.deviceRowId);
  }
  await store.save();
}

// Removes the sign-in and this device's row id, then saves once; the installation id, the
// transfer key and the tray-only flag stay.
export async function deleteStoredSession(): Promise<void> {
  const store = await getAuthStore();
  await store.delete(storeKeys.session);
  await store.delete(storeKeys.deviceRowId);
  await store.save();
}
