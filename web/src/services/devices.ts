// This desktop's device identity, its registration and the account's device list. The rules
// every window applies to a device (labels, fingerprint, online state, age, icon) are pure
// and live in device-rules.ts; they are re-exported here so a window imports one module.
import { getDeviceInfo } from '../native/commands.ts';
import { getAuthStore, storeKeys } from '../native/store.ts';
import type { DesktopSession } from './session.ts';
import { callWebApi, invalidPayload } from './web-api.ts';
import {
  deriveDeviceFingerprint,
  fingerprintSource,
  isUsableInstallationId,
  labelsFromDeviceInfo,
  newInstallationId,
  type DeviceLabels,
  type DeviceRow,
} from './device-rules.ts';

export * from './device-rules.ts';

export interface UserProfile {
  email?: string | null;
}

// The order of the keys is the order the web API receives them in.
export interface DesktopRegistrationRequest {
  installation_id: string;
  name: string;
  platform: string;
  device_fingerprint: string;
  transfer_public_key: string;
}

export async function getInstallationId(): Promise<string> {
  const store = await getAuthStore();
  const stored = await store.get(storeKeys.installationId);
  if (isUsableInstallationId(stored)) return stored;
  const id = newInstallationId();
  await store.set(storeKeys.installationId, id);
  await store.save();
  return id;
}

export async function loadDeviceRowId(): Promise<string | null> {
  const value = await (await getAuthStore()).get(storeKeys.deviceRowId);
  return typeof value === 'string' && value !== '' ? value : null;
}

export async function saveDeviceRowId(rowId: string): Promise<void> {
  const store = await getAuthStore();
  await store.set(storeKeys.deviceRowId, rowId);
  await store.save();
}

// Never fails: without the native record both labels read "Desktop".
export async function getDeviceLabels(): Promise<DeviceLabels> {
  try {
    return labelsFromDeviceInfo(await getDeviceInfo());
  } catch {
    return labelsFromDeviceInfo(null);
  }
}

export async function getDeviceFingerprint(): Promise<string> {
  const installationId = await getInstallationId();
  const { deviceName } = await getDeviceLabels();
  return deriveDeviceFingerprint(fingerprintSource(deviceName, installationId));
}

// Registers this desktop (with its transfer public key) in the signed-in account and
// stores the row id the web API gives it. A failed registration keeps the stored id.
export async function registerDesktopDevice(session: DesktopSession): Promise<string> {
  const installationId = await getInstallationId();
  const labels = await getDeviceLabels();
  const fingerprint = await getDeviceFingerprint();
  // The key module brings libsodium's WebAssembly: loaded only when a registration needs
  // it, so the pages that merely share this module's script do not start libsodium.
  const { loadOrCreateTransferKeyPair } = await import('./transfer/keys.ts');
  const keyPair = await loadOrCreateTransferKeyPair();
  const request: DesktopRegistrationRequest = {
    installation_id: installationId,
    name: labels.deviceName,
    platform: labels.platformLabel,
    device_fingerprint: fingerprint,
    transfer_public_key: keyPair.publicKeyB64,
  };
  const reply = await callWebApi(session, {
    method: 'POST',
    path: '/api/devices/register-desktop',
    body: request,
    errorPrefix: 'register_desktop',
  });
  const device = reply.device as { id?: unknown } | null | undefined;
  const rowId = typeof device === 'object' && device !== null ? device.id : undefined;
  if (typeof rowId !== 'string' || rowId === '') throw invalidPayload('register_desktop');
  await saveDeviceRowId(rowId);
  return rowId;
}

// The account's devices in the order the web API sends them, neither filtered nor sorted.
export async function fetchDevices(session: DesktopSession): Promise<DeviceRow[]> {
  const reply = await callWebApi(session, { method: 'GET', path: '/api/devices', errorPrefix: 'devices' });
  if (!Array.isArray(reply.devices)) throw invalidPayload('devices');
  return reply.devices as DeviceRow[];
}

export async function fetchProfile(session: DesktopSession): Promise<UserProfile | null> {
  const reply = await callWebApi(session, { method: 'GET', path: '/api/user/profile', errorPrefix: 'profile' });
  const profile = reply.profile;
  return typeof profile === 'object' && profile !== null ? (profile as UserProfile) : null;
}
