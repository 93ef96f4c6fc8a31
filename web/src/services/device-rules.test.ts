import { describe, expect, test } from 'vitest';

import {
  deriveDeviceFingerprint,
  deviceCountText,
  deviceIconKind,
  deviceRowOnline,
  fingerprintSource,
  formatLastSeen,
  getDeviceIcon,
  isLastSeenRecent,
  isUsableInstallationId,
  labelsFromDeviceInfo,
  newInstallationId,
} from './device-rules.ts';

const now = Date.parse('2026-03-01T12:00:00.000Z');
const ago = (ms: number) => new Date(now - ms).toISOString();
const minute = 60_000;

describe('installation id', () => {
  test.each([
    ['a stored id of 8 characters', '12345678', true],
    ['an id of white space only', '        ', true],
    ['7 characters', '1234567', false],
    ['an empty text', '', false],
    ['a number', 12345678, false],
    ['nothing', undefined, false],
  ])('%s is usable: %s', (_name, value, usable) => {
    expect(isUsableInstallationId(value)).toBe(usable);
  });

  test('a new id is 32 lowercase hexadecimal digits and differs each time', () => {
    const first = newInstallationId();
    expect(first).toMatch(/^[0-9a-f]{32}$/);
    expect(newInstallationId()).not.toBe(first);
  });
});

describe('device labels', () => {
  test.each([
    ['native values', { name: ' studio ', platform: 'linux', version: '6.1' }, 'studio', 'linux · 6.1'],
    ['a name of spaces only', { name: '   ', platform: 'linux', version: '6.1' }, 'Desktop', 'linux · 6.1'],
    ['an empty version', { name: 'studio', platform: 'linux', version: '' }, 'studio', 'linux'],
    ['only a version', { name: 'studio', platform: '\u3000', version: '14.2' }, 'studio', '14.2'],
    ['neither platform nor version', { name: 'studio' }, 'studio', 'Desktop'],
    ['values that are not text', { name: 7, platform: null, version: {} }, 'Desktop', 'Desktop'],
    ['no record (the native call failed)', null, 'Desktop', 'Desktop'],
  ])('%s', (_name, info, deviceName, platformLabel) => {
    expect(labelsFromDeviceInfo(info as never)).toEqual({ deviceName, platformLabel });
  });
});

describe('fingerprint', () => {
  test.each([
    ['a short text uses its digest', 'abc', 'YWJjungWv48BzpBQUDeXa4iI7ADYaOWF'],
    ['surrounding white space is ignored', '\t abc \n', 'YWJjungWv48BzpBQUDeXa4iI7ADYaOWF'],
  ])('%s', async (_name, text, expected) => {
    expect(await deriveDeviceFingerprint(text)).toBe(expected);
  });

  test('a long text is its own base64 letters and digits, cut at 32', async () => {
    const text = 'studio|0123456789abcdef0123456789abcdef';
    const expected = btoa(text).replace(/[^A-Za-z0-9]/g, '').slice(0, 32);
    const fingerprint = await deriveDeviceFingerprint(text);
    expect(fingerprint).toBe(expected);
    expect(fingerprint).toMatch(/^[A-Za-z0-9]{32}$/);
  });

  test('non-ASCII names are encoded as UTF-8, not as Latin-1', async () => {
    // "é" is C3 A9 in UTF-8 ("w6k=" in base64); as Latin-1 it would be E9 ("6Q==").
    const fingerprint = await deriveDeviceFingerprint('é');
    expect(fingerprint.startsWith('w6k')).toBe(true);
    expect(fingerprint).toMatch(/^[A-Za-z0-9]{32}$/);
  });

  test.each([
    ['studio', ' 0123abcd ', 'studio|0123abcd'],
    ['studio', '         ', 'studio|unknown'],
    ['Desktop', '', 'Desktop|unknown'],
  ])('the source of %s and %j is %s', (name, id, source) => {
    expect(fingerprintSource(name, id)).toBe(source);
  });
});

describe('online rule', () => {
  test.each([
    ['last seen 9 minutes ago', ago(9 * minute), true],
    ['last seen 599,999 ms ago', ago(599_999), true],
    ['last seen 10 minutes ago', ago(10 * minute), false],
    ['last seen in the future', ago(-5 * minute), true],
    ['an unreadable time', 'yesterday-ish', false],
    ['no time', null, false],
  ])('%s: recent %s', (_name, lastSeen, recent) => {
    expect(isLastSeenRecent(lastSeen, now)).toBe(recent);
    expect(deviceRowOnline({ id: 'd1', lastSeen }, new Map(), now)).toBe(recent);
  });

  test.each([
    ['a pulse 4,999 ms old, last seen long ago', 4_999, ago(3 * 60 * minute), true],
    ['a pulse 5,000 ms old, last seen long ago', 5_000, ago(3 * 60 * minute), false],
    ['a pulse 5,000 ms old, last seen 9 minutes ago', 5_000, ago(9 * minute), true],
    ['a pulse from a clock ahead of ours', -2_000, null, true],
  ])('%s: online %s', (_name, pulseAge, lastSeen, online) => {
    const pulses = new Map([['d1', now - pulseAge]]);
    expect(deviceRowOnline({ id: 'd1', lastSeen }, pulses, now)).toBe(online);
  });

  test('a pulse stored under a differently written id does not count for the row', () => {
    const pulses = new Map([[' D1', now]]);
    expect(deviceRowOnline({ id: 'd1', lastSeen: ago(30 * minute) }, pulses, now)).toBe(false);
  });
});

describe('age text', () => {
  test.each([
    ['never reported', null, 'Never'],
    ['an unreadable time', 'not a time', 'Never'],
    ['in the future', ago(-minute), 'Just now'],
    ['59 seconds', ago(59_000), 'Just now'],
    ['10 minutes', ago(10 * minute), '10m ago'],
    ['59 minutes 59 seconds', ago(60 * minute - 1_000), '59m ago'],
    ['60 minutes', ago(60 * minute), '1h ago'],
    ['23 hours 59 minutes', ago(24 * 60 * minute - minute), '23h ago'],
    ['24 hours', ago(24 * 60 * minute), '1d ago'],
    ['400 days', ago(400 * 24 * 60 * minute), '400d ago'],
  ])('%s: %s', (_name, lastSeen, text) => {
    expect(formatLastSeen(lastSeen, now)).toBe(text);
  });
});

describe('status line', () => {
  test.each([
    [0, false, '0 devices'],
    [1, false, '1 device'],
    [2, false, '2 devices'],
    [0, true, '0 devices connected'],
    [1, true, '1 device connected'],
    [3, true, '3 devices connected'],
  ])('%i devices, connected %s: %s', (count, connected, text) => {
    expect(deviceCountText(count, connected)).toBe(text);
  });
});

describe('device icons', () => {
  test.each([
    ['mobile', 'mobile'],
    ['desktop', 'desktop'],
    ['web', 'web'],
    ['tablet', 'desktop'],
    ['Mobile', 'desktop'],
    [undefined, 'desktop'],
  ])('type %j is drawn as %s', (type, kind) => {
    expect(deviceIconKind(type)).toBe(kind);
  });

  test('the three icons differ and carry the shared class', () => {
    const icons = ['mobile', 'desktop', 'web'].map(getDeviceIcon);
    expect(new Set(icons).size).toBe(3);
    for (const icon of icons) expect(icon).toContain('class="device-type-icon-svg"');
  });
});
