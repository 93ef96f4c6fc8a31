// This desktop's identity and the rules every window applies to the account's device list.
// Pure: no DOM, no bridge, no network, so the windows and the tests share one definition.

// A device whose last heartbeat is younger than this counts as online.
export const lastSeenOnlineWindowMs = 600_000;
// A presence pulse younger than this makes its device online, whatever its last heartbeat.
export const pulseOnlineWindowMs = 5_000;

// One device of the account as the web API lists it.
export interface DeviceRow {
  id: string;
  name: string;
  type: string;
  platform: string;
  last_seen: string | null;
  is_active: boolean;
  public_key: string | null;
}

// The popover keeps only what it draws.
export interface DeviceListItem {
  id: string;
  name: string;
  type: string;
  platform: string;
  lastSeen: string | null;
}

export interface DeviceLabels {
  deviceName: string;
  platformLabel: string;
}

// The native device record, read defensively: the bridge hands over whatever JSON it got.
export interface DeviceInfoLike {
  name?: unknown;
  platform?: unknown;
  version?: unknown;
}

const fallbackLabel = 'Desktop';

function trimmedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

export function labelsFromDeviceInfo(info: DeviceInfoLike | null | undefined): DeviceLabels {
  const name = trimmedText(info?.name);
  const parts = [trimmedText(info?.platform), trimmedText(info?.version)].filter((part) => part !== '');
  return {
    deviceName: name === '' ? fallbackLabel : name,
    platformLabel: parts.length === 0 ? fallbackLabel : parts.join(' · '),
  };
}

// A stored installation id is taken as it stands once it has 8 characters; anything else is
// replaced by a fresh one.
export function isUsableInstallationId(value: unknown): value is string {
  return typeof value === 'string' && value.length >= 8;
}

export function newInstallationId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The text the fingerprint is derived from: the device name and the installation id.
export function fingerprintSource(deviceName: string, installationId: string): string {
  const id = installationId.trim();
  return `${deviceName}|${id === '' ? 'unknown' : id}`;
}

function base64Alphanumerics(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/[^A-Za-z0-9]/g, '');
}

// Up to 32 letters and digits; short texts are lengthened with their SHA-256 digest so the
// fingerprint never collapses to a few characters.
export async function deriveDeviceFingerprint(text: string): Promise<string> {
  const bytes = new TextEncoder().encode(text.trim());
  const direct = base64Alphanumerics(bytes);
  if (direct.length >= 32) return direct.slice(0, 32);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return (direct + base64Alphanumerics(digest)).slice(0, 32);
}

// Milliseconds since the epoch, or null for a missing or unreadable time.
export function parseTime(value: unknown): number | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

// A time in the future counts as recent: clocks of other devices may run ahead.
export function isLastSeenRecent(value: unknown, now: number = Date.now()): boolean {
  const ms = parseTime(value);
  return ms !== null && now - ms < lastSeenOnlineWindowMs;
}

export type PulseMap = ReadonlyMap<string, number>;

export function deviceRowOnline(item: Pick<DeviceListItem, 'id' | 'lastSeen'>, pulses: PulseMap, now: number = Date.now()): boolean {
  const pulseAt = pulses.get(item.id);
  if (pulseAt !== undefined && now - pulseAt < pulseOnlineWindowMs) return true;
  return isLastSeenRecent(item.lastSeen, now);
}

// The age of an offline device. A device that never reported has no age: counting one from
// 1970 would claim it was seen decades ago.
export function formatLastSeen(value: unknown, now: number = Date.now()): string {
  const ms = parseTime(value);
  if (ms === null) return 'Never';
  const age = now - ms;
  const minutes = Math.floor(age / 60_000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(age / 3_600_000);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(age / 86_400_000)}d ago`;
}

// The status line: a count when the layout is drawn, "connected" after each in-place update.
export function deviceCountText(count: number, connected: boolean): string {
  const noun = count === 1 ? '1 device' : `${count} devices`;
  return connected ? `${noun} connected` : noun;
}

export function toDeviceListItem(row: DeviceRow): DeviceListItem {
  return { id: row.id, name: row.name, type: row.type, platform: row.platform, lastSeen: row.last_seen };
}

const iconAttributes =
  'class="device-type-icon-svg" width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"';

const deviceIcons = {
  mobile: `<svg ${iconAttributes}><rect x="5" y="2" width="14" height="20" rx="2" ry="2"/><line x1="12" y1="18" x2="12.01" y2="18"/></svg>`,
  desktop: `<svg ${iconAttributes}><rect x="2" y="3" width="20" height="14" rx="2" ry="2"/><line x1="8" y1="21" x2="16" y2="21"/><line x1="12" y1="17" x2="12" y2="21"/></svg>`,
  web: `<svg ${iconAttributes}><circle cx="12" cy="12" r="10"/><line x1="2" y1="12" x2="22" y2="12"/><path d="M12 2a15.3 15.3 0 0 1 4 10 15.3 15.3 0 0 1-4 10 15.3 15.3 0 0 1-4-10 15.3 15.3 0 0 1 4-10z"/></svg>`,
} as const;

export type DeviceIconKind = keyof typeof deviceIcons;

// Unknown or missing types are drawn as a desktop.
export function deviceIconKind(type: unknown): DeviceIconKind {
  return type === 'mobile' || type === 'web' ? type : 'desktop';
}

// Fixed markup only: nothing from the row is inserted.
export function getDeviceIcon(type: unknown): string {
  return deviceIcons[deviceIconKind(type)];
}
