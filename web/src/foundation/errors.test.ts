import { describe, expect, it } from 'vitest';

import { errorMessageOf } from './errors.ts';

const selfReferring: Record<string, unknown> = { name: 'loop' };
selfReferring.self = selfReferring;

describe('errorMessageOf', () => {
  it.each([
    ['an error', new Error('boom'), 'boom'],
    ['a text', 'window not found: x', 'window not found: x'],
    ['a notification whose payload is a text', { payload: 'label exists' }, 'label exists'],
    ['a notification whose payload is an error', { payload: new Error('inner') }, 'inner'],
    ['a record with a text message', { message: 'denied', code: 3 }, 'denied'],
    ['a record whose message is not text', { message: 42 }, '{"message":42}'],
    ['a number', 502, '502'],
    ['null', null, 'null'],
    ['undefined, which has no JSON form', undefined, ''],
    ['an object that refers to itself', selfReferring, '[object Object]'],
  ])('gives the text of %s', (_, value, expected) => {
    expect(errorMessageOf(value)).toBe(expected);
  });
});
