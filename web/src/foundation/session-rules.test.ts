import { describe, expect, it } from 'vitest';

import { base64Url, unsignedToken as token } from '../test-support/tokens.ts';
import { decodeJwtPayload, isAccessTokenExpiring, readDesktopSession, toDesktopSession } from './session-rules.ts';

const now = 1_800_000_000_000;
const nowSeconds = now / 1000;

describe('decodeJwtPayload', () => {
  it.each([
    ['a payload with base64url characters and no padding', token({ sub: 'ü?>', exp: 5 }), { sub: 'ü?>', exp: 5 }],
    ['two pieces', 'abc.def', null],
    ['four pieces', 'a.b.c.d', null],
    ['a middle piece that is not base64', 'a.!!!.c', null],
    ['a middle piece that is not JSON', `a.${base64Url('not json')}.c`, null],
  ])('%s', (_, input, expected) => {
    expect(decodeJwtPayload(input)).toEqual(expected);
  });
});

describe('isAccessTokenExpiring', () => {
  it.each([
    ['120 seconds left', token({ exp: nowSeconds + 120 }), false],
    ['119 seconds left', token({ exp: nowSeconds + 119 }), true],
    ['an expiry in the past', token({ exp: nowSeconds - 5 }), true],
    ['no exp', token({ sub: 'x' }), true],
    ['exp given as text', token({ exp: String(nowSeconds + 3600) }), true],
    ['a token that does not decode', 'opaque', true],
    ['a payload that is not an object', `a.${base64Url('7')}.c`, true],
  ])('%s', (_, input, expected) => {
    expect(isAccessTokenExpiring(input, 120, now)).toBe(expected);
  });

  it('rounds the current time down to whole seconds', () => {
    expect(isAccessTokenExpiring(token({ exp: nowSeconds + 120 }), 120, now + 999)).toBe(false);
  });
});

describe('readDesktopSession', () => {
  const user = { id: 'u1', email: null };
  it.each([
    ['empty token texts', { access_token: '', refresh_token: '', user }, true],
    ['further members, kept as stored', { access_token: 'a', refresh_token: 'r', user, extra: 1 }, true],
    ['a user id that is a number', { access_token: 'a', refresh_token: 'r', user: { id: 7 } }, false],
    ['no user', { access_token: 'a', refresh_token: 'r' }, false],
    ['a missing refresh token', { access_token: 'a', user }, false],
    ['no value', undefined, false],
    ['a text', 'session', false],
  ])('%s', (_, value, isSession) => {
    const read = readDesktopSession(value);
    expect(read !== null).toBe(isSession);
    if (isSession) expect(read).toBe(value);
  });
});

describe('toDesktopSession', () => {
  it('keeps the tokens and the user id, with a missing e-mail as null', () => {
    expect(toDesktopSession({ access_token: 'a', refresh_token: 'r', user: { id: 'u', email: undefined } })).toEqual({
      access_token: 'a',
      refresh_token: 'r',
      user: { id: 'u', email: null },
    });
  });
});
