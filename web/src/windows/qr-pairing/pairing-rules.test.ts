import { describe, expect, it } from 'vitest';

import {
  channelIdOfStartReply,
  interpretStatusReply,
  isPairingChannelId,
  isWakeupFor,
  newPollSecret,
  pairingChannelLifetimeMs,
  pairingQrPayload,
  shouldRenewOnShow,
} from './pairing-rules.ts';

describe('pairing channel id', () => {
  it.each([
    ['3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b', true],
    ['3F2B8C1E-4A5D-4E6F-BA7B-9C0D1E2F3A4B', true],
    ['3f2b8c1e-4a5d-1e6f-9a7b-9c0d1e2f3a4b', true],
    ['00000000-0000-0000-0000-000000000000', false], // nil
    ['0190f3a2-7b1c-7d2e-8f3a-4b5c6d7e8f90', false], // version 7
    ['3f2b8c1e-4a5d-4e6f-ca7b-9c0d1e2f3a4b', false], // variant c
    [' 3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b', false],
    ['3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b\n', false],
    ['3f2b8c1e4a5d4e6f8a7b9c0d1e2f3a4b', false],
  ])('%j matches: %s', (id, expected) => {
    expect(isPairingChannelId(id)).toBe(expected);
  });

  it('puts a UUID into the QR payload unchanged and percent-encodes anything else', () => {
    expect(pairingQrPayload('3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b')).toBe('lumvo://p?c=3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b');
    expect(pairingQrPayload("a b/&c=é_.!~*'()")).toBe("lumvo://p?c=a%20b%2F%26c%3D%C3%A9_.!~*'()");
  });
});

describe('poll secret', () => {
  it('writes every byte as two lowercase hexadecimal digits, in order', () => {
    const secret = newPollSecret((bytes) => {
      bytes.forEach((_, i) => (bytes[i] = (i * 37 + 10) % 256));
      return bytes;
    });
    expect(secret).toHaveLength(64);
    expect(secret.slice(0, 8)).toBe('0a2f5479');
    expect(secret).toMatch(/^[0-9a-f]{64}$/);
  });

  it('is new for every setup', () => {
    expect(newPollSecret()).not.toBe(newPollSecret());
  });
});

describe('start reply', () => {
  it.each([
    [200, { channel_id: 'abc' }, 'abc'],
    [201, { channel_id: 'abc', message: 'ignored' }, 'abc'],
  ])('%i %j gives the channel id', (status, body, id) => {
    expect(channelIdOfStartReply(status, body)).toBe(id);
  });

  it.each([
    [200, {}, 'pairing_channel_start_failed_200'],
    [200, { channel_id: '' }, 'pairing_channel_start_failed_200'],
    [200, { channel_id: 7 }, 'pairing_channel_start_failed_200'],
    [401, {}, 'pairing_channel_start_failed_401'],
    [401, { message: 5, error: 'unauthorized' }, 'unauthorized'],
    [403, { message: 'Not your account', error: 'forbidden' }, 'Not your account'],
    [500, [], 'pairing_channel_start_failed_500'],
    [503, { channel_id: 'abc', error: 'down' }, 'down'],
  ])('%i %j fails with %j', (status, body, text) => {
    expect(() => channelIdOfStartReply(status, body)).toThrow(new Error(text));
  });
});

describe('status reply', () => {
  it.each([
    ['add_device', 200, { status: 'paired' }, { kind: 'paired' }],
    ['add_device', 200, { status: 'ready', code: 'c1' }, { kind: 'waiting' }],
    ['add_device', 200, { status: 'pending' }, { kind: 'waiting' }],
    ['desktop_auth', 200, { status: 'ready', code: 'c1' }, { kind: 'ready', code: 'c1' }],
    ['desktop_auth', 200, { status: 'ready', code: '' }, { kind: 'waiting' }],
    ['desktop_auth', 200, { status: 'ready' }, { kind: 'waiting' }],
    ['desktop_auth', 200, { status: 'paired' }, { kind: 'waiting' }],
    ['desktop_auth', 200, null, { kind: 'waiting' }],
    ['desktop_auth', 410, { error: 'gone', message: 'Pairing expired' }, { kind: 'failed', text: 'Pairing expired', ended: true }],
    ['add_device', 404, {}, { kind: 'failed', text: 'status_404', ended: true }],
    ['add_device', 401, { error: 'unauthorized' }, { kind: 'failed', text: 'unauthorized', ended: false }],
    ['desktop_auth', 403, { error: 'forbidden' }, { kind: 'failed', text: 'forbidden', ended: false }],
    ['desktop_auth', 500, {}, { kind: 'failed', text: 'status_500', ended: false }],
  ] as const)('%s %i %j', (mode, status, body, outcome) => {
    expect(interpretStatusReply(mode, status, body)).toEqual(outcome);
  });
});

describe('wake-up payloads', () => {
  it.each([
    ['desktop_auth', { e: 'ready' }, true],
    ['add_device', { e: 'paired' }, true],
    ['desktop_auth', { e: 'paired' }, false],
    ['add_device', { e: 'ready' }, false],
    ['add_device', [{ e: 'paired' }], false],
    ['add_device', null, false],
    ['add_device', 'paired', false],
  ] as const)('%s %j starts a check: %s', (mode, payload, expected) => {
    expect(isWakeupFor(mode, payload)).toBe(expected);
  });
});

describe('renewing the flow when the window is shown', () => {
  const start = 1_000_000;
  it.each([
    ['waiting', 0, false],
    ['waiting', pairingChannelLifetimeMs - 60_001, false],
    ['waiting', pairingChannelLifetimeMs - 60_000, true],
    ['waiting', 6 * 60_000, true],
    ['ended', 0, true],
    ['paired', 10 * 60_000, false],
    ['setup-failed', 10 * 60_000, false],
    ['setting-up', 10 * 60_000, false],
  ] as const)('%s after %i ms: %s', (state, age, expected) => {
    expect(shouldRenewOnShow(state, start, start + age)).toBe(expected);
  });
});
