import { describe, expect, it } from 'vitest';

import { findAuthCode } from './deep-link-code.ts';

describe('findAuthCode', () => {
  it.each([
    ['any host and path', ['lumvo://auth/callback?code=abc'], 'abc'],
    ['a scheme in capitals', ['LUMVO://x?code=abc'], 'abc'],
    ['percent-encoding and "+"', ['lumvo://x?code=a%2Fb+c'], 'a/b c'],
    ['the first occurrence of code', ['lumvo://x?code=one&code=two'], 'one'],
    ['an empty code, then a code', ['lumvo://x?code=', 'lumvo://y?code=second'], 'second'],
    ['two codes: only the first', ['lumvo://x?code=first', 'lumvo://y?code=second'], 'first'],
    ['another scheme with a code', ['https://evil.test/?code=abc'], null],
    ['a text that is not a URL, then a good one', ['not a url', 'lumvo://x?code=ok'], 'ok'],
    ['no code', ['lumvo://auth/callback'], null],
    ['no URL at all', [], null],
    ['values that are not texts', [null, 42], null],
  ])('%s', (_, urls, expected) => {
    expect(findAuthCode(urls)).toBe(expected);
  });
});
