/// <reference types="node" />
import { randomBytes } from 'node:crypto';

import { describe, expect, test } from 'vitest';

import { Base64DecodeError, base64ToBytes, bytesToBase64, encodeWithBtoa } from './base64.ts';

const bytes = (...values: number[]) => Uint8Array.from(values);

describe('bytesToBase64', () => {
  test.each([
    [bytes(), ''],
    [bytes(0), 'AA=='],
    [bytes(0, 1), 'AAE='],
    [bytes(0, 1, 2), 'AAEC'],
    [bytes(0xfb, 0xff, 0xbf), '+/+/'],
  ])('%o -> %s', (input, expected) => {
    expect(bytesToBase64(input)).toBe(expected);
  });

  // The fallback works in pieces; sizes around the piece length catch a seam that pads.
  test.each([3 * 8192 - 1, 3 * 8192, 3 * 8192 + 1, 5 * 3 * 8192 + 2])('%i random bytes match Node', (size) => {
    const input = new Uint8Array(randomBytes(size));
    const expected = Buffer.from(input).toString('base64');
    expect(bytesToBase64(input)).toBe(expected);
    expect(encodeWithBtoa(input)).toBe(expected);
    expect(base64ToBytes(expected)).toEqual(input);
  });
});

describe('base64ToBytes', () => {
  test.each([
    ['', bytes()],
    [' \t\r\n', bytes()],
    ['QUI=', bytes(65, 66)],
    ['QUI', bytes(65, 66)],
    ['QQ', bytes(65)],
    ['QU I=\n', bytes(65, 66)],
    ['QQ= =', bytes(65)],
    // Unicode white space and line terminators are trimmed at the ends only.
    ['\u00a0\ufeff\u2028 QUI=\u2029\u3000\u000b', bytes(65, 66)],
    // Leftover low bits are dropped unchecked.
    ['QR==', bytes(65)],
    ['QUJD\r\nREVG', bytes(65, 66, 67, 68, 69, 70)],
  ])('decodes %j', (input, expected) => {
    expect(base64ToBytes(input)).toEqual(expected);
  });

  test.each([
    ['five characters', 'QUJDR'],
    ['one "=" after two characters', 'QQ='],
    ['"=" in the middle', 'QQ==QQ=='],
    ['URL-safe minus', 'QU-='],
    ['URL-safe underscore', 'QU_='],
    ['a single character', 'Q'],
    ['no-break space inside', 'QU\u00a0I='],
    ['vertical tab inside', 'QU\u000bJD'],
    ['non-ASCII letter', 'QUé='],
    ['three "="', 'Q==='],
  ])('rejects %s', (_name, input) => {
    expect(() => base64ToBytes(input)).toThrow(Base64DecodeError);
  });
});
