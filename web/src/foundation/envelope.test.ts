/// <reference types="node" />
import { describe, expect, test } from 'vitest';

import {
  decodeTransferPublicKey,
  decodeTransferSecretKey,
  isAllowedTransferBucket,
  isReceiverKeyNotE2eCapable,
  transferPlaintextJson,
  validateTransferPlaintext,
} from './envelope.ts';

const key32 = Buffer.alloc(32, 7).toString('base64');

describe('isReceiverKeyNotE2eCapable', () => {
  test.each([
    ['empty', '', true],
    ['white space alone', ' \n\t', true],
    ['desktop marker', 'lumvo-desktop:abc', true],
    ['64 lower-case hex digits', 'a'.repeat(64), true],
    ['64 upper-case hex digits', 'ABCDEF0123'.repeat(6) + 'ABCD', true],
    ['not base64', 'not base64!', true],
    ['31 bytes', Buffer.alloc(31, 1).toString('base64'), true],
    ['33 bytes', Buffer.alloc(33, 1).toString('base64'), true],
    ['a 32-byte key', key32, false],
    ['a 32-byte key with spaces and a line break around it', ` ${key32}\n`, false],
    ['a 32-byte key without its final "="', key32.slice(0, -1), false],
    // The marker is matched with its exact case only; this text then fails to decode.
    ['marker in another case', 'Lumvo-Desktop:abc', true],
  ])('%s -> %s', (_name, key, expected) => {
    expect(isReceiverKeyNotE2eCapable(key)).toBe(expected);
  });
});

test.each([
  ['transfers', true],
  ['transfer-blobs', true],
  ['Transfers', false],
  ['transfers ', false],
  ['', false],
  ['other', false],
])('isAllowedTransferBucket(%j) is %s', (bucket, expected) => {
  expect(isAllowedTransferBucket(bucket)).toBe(expected);
});

test('key decoders tell a wrong length by the key kind', () => {
  const short = Buffer.alloc(16).toString('base64');
  expect(() => decodeTransferPublicKey(short)).toThrow('invalid_transfer_public_key_length');
  expect(() => decodeTransferSecretKey(short)).toThrow('invalid_transfer_secret_key_length');
  expect(decodeTransferSecretKey(` ${key32.slice(0, -1)} `)).toHaveLength(32);
});

describe('validateTransferPlaintext', () => {
  const file = {
    kind: 'file',
    bucket: 'transfers',
    objectPath: 'u/x.enc',
    name: 'a.pdf',
    mimeType: 'application/pdf',
    fileKeyB64: 'k',
    fileNonceB64: 'n',
  };

  test.each([
    ['text with an empty body', { kind: 'text', body: '' }, { kind: 'text', body: '' }],
    ['link, extra keys dropped', { body: 'https://x', kind: 'link', extra: 1 }, { kind: 'link', body: 'https://x' }],
    ['file', { ...file, extra: true }, file],
    [
      'image with empty name, type, key and nonce',
      { ...file, kind: 'image', name: '', mimeType: '', fileKeyB64: '', fileNonceB64: '' },
      { ...file, kind: 'image', name: '', mimeType: '', fileKeyB64: '', fileNonceB64: '' },
    ],
  ])('accepts %s', (_name, value, expected) => {
    const result = validateTransferPlaintext(value);
    expect(result).toEqual(expected);
    expect(Object.keys(result)).toEqual(Object.keys(expected));
  });

  test.each([
    ['null', null],
    ['an array', [{ kind: 'text', body: '' }]],
    ['a string', 'text'],
    ['a number', 1],
    ['a boolean', true],
    ['kind in another case', { kind: 'Text', body: 'x' }],
    ['kind with a trailing space', { ...file, kind: 'image ' }],
    ['kind missing', { body: 'x' }],
    ['kind not a string', { kind: 1, body: 'x' }],
    ['numeric body', { kind: 'text', body: 5 }],
    ['body missing', { kind: 'link' }],
    ['empty bucket', { ...file, bucket: '' }],
    ['empty object path', { ...file, objectPath: '' }],
    ['name not a string', { ...file, name: null }],
    ['key missing', { ...file, fileKeyB64: undefined }],
  ])('rejects %s', (_name, value) => {
    expect(() => validateTransferPlaintext(value)).toThrow('transfer_plaintext_invalid_shape');
  });
});

test('a plaintext is written compact, keys in the order of its shape', () => {
  expect(
    transferPlaintextJson({
      fileNonceB64: 'n',
      fileKeyB64: 'k',
      mimeType: 'text/plain',
      name: 'a "b"\n.txt',
      objectPath: 'u/x.enc',
      bucket: 'transfers',
      kind: 'file',
    }),
  ).toBe(
    '{"kind":"file","bucket":"transfers","objectPath":"u/x.enc","name":"a \\"b\\"\\n.txt","mimeType":"text/plain","fileKeyB64":"k","fileNonceB64":"n"}',
  );
  expect(transferPlaintextJson({ body: 'é✓', kind: 'text' })).toBe('{"kind":"text","body":"é✓"}');
});
