/// <reference types="node" />
import sodium from 'libsodium-wrappers';
import { beforeAll, describe, expect, test } from 'vitest';

import { bytesToBase64 } from '../../foundation/base64.ts';
import type { TransferPlaintext } from '../../foundation/envelope.ts';
import { generateTransferKeyPair, type GeneratedTransferKeyPair } from './keys.ts';
import { openTransferPayload, sealTransferPayload } from './seal.ts';

let sender: GeneratedTransferKeyPair;
let receiver: GeneratedTransferKeyPair;
let other: GeneratedTransferKeyPair;

beforeAll(async () => {
  await sodium.ready;
  [sender, receiver, other] = await Promise.all([generateTransferKeyPair(), generateTransferKeyPair(), generateTransferKeyPair()]);
});

const text: TransferPlaintext = { kind: 'text', body: 'héllo "world"\n' };

function seal(plaintext: TransferPlaintext = text, receiverKey = receiver.publicKeyB64) {
  return sealTransferPayload(plaintext, receiverKey, sender.secretKey, sender.publicKey);
}

// An envelope as another device might write it, from raw parts.
function envelope(fields: Record<string, unknown>): string {
  return JSON.stringify(fields);
}

function boxFor(message: Uint8Array, nonce = sodium.randombytes_buf(24), to = receiver.publicKey) {
  return {
    v: 1,
    alg: 'nacl-box',
    nonce: bytesToBase64(nonce),
    ciphertext: bytesToBase64(sodium.crypto_box_easy(message, nonce, to, sender.secretKey)),
    senderPublicKey: sender.publicKeyB64,
  };
}

describe('sealTransferPayload', () => {
  test('writes the envelope keys in order and opens to the same record, fresh nonce each time', async () => {
    const first = await seal();
    const second = await seal();
    expect(Object.keys(JSON.parse(first))).toEqual(['v', 'alg', 'nonce', 'ciphertext', 'senderPublicKey']);
    expect(first).toMatch(/^\{"v":1,"alg":"nacl-box","nonce":"[A-Za-z0-9+/]{32}","ciphertext":"[^"]+","senderPublicKey":"[^"]{43}="\}$/);
    expect(JSON.parse(first).nonce).not.toBe(JSON.parse(second).nonce);
    expect(await openTransferPayload(first, receiver.secretKey)).toEqual(text);
    expect(await openTransferPayload(second, receiver.secretKey)).toEqual(text);
    // The box output is 16 bytes longer than the plaintext's UTF-8 JSON.
    const plainLength = new TextEncoder().encode(JSON.stringify(text)).length;
    expect(Buffer.from(JSON.parse(first).ciphertext, 'base64')).toHaveLength(plainLength + 16);
  });

  test('takes a receiver key with white space around it and without its padding', async () => {
    for (const key of [` ${receiver.publicKeyB64}\n`, receiver.publicKeyB64.slice(0, -1)]) {
      expect(await openTransferPayload(await seal(text, key), receiver.secretKey)).toEqual(text);
    }
  });

  test.each(['', 'lumvo-desktop:x', 'f'.repeat(64), Buffer.alloc(31).toString('base64')])(
    'refuses receiver key %j',
    async (key) => {
      await expect(seal(text, key)).rejects.toThrow('receiver_public_key_not_capable_of_e2e');
    },
  );
});

describe('openTransferPayload failures', () => {
  const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

  test.each<[string, () => string, string]>([
    ['not JSON', () => '{"v":1,', 'transfer_payload_not_json'],
    ['a JSON array', () => '[1]', 'transfer_payload_unsupported_version'],
    ['JSON null', () => 'null', 'transfer_payload_unsupported_version'],
    ['v as the string "1"', () => envelope({ ...boxFor(json(text)), v: '1' }), 'transfer_payload_unsupported_version'],
    ['v 2', () => envelope({ ...boxFor(json(text)), v: 2 }), 'transfer_payload_unsupported_version'],
    ['another alg', () => envelope({ ...boxFor(json(text)), alg: 'NaCl-box' }), 'transfer_payload_unsupported_version'],
    ['numeric nonce', () => envelope({ ...boxFor(json(text)), nonce: 5 }), 'transfer_payload_invalid_envelope'],
    ['missing sender key', () => envelope({ ...boxFor(json(text)), senderPublicKey: undefined }), 'transfer_payload_invalid_envelope'],
    ['empty nonce', () => envelope({ ...boxFor(json(text)), nonce: '' }), 'invalid_transfer_nonce_length'],
    ['nonce of 23 bytes', () => envelope({ ...boxFor(json(text)), nonce: bytesToBase64(new Uint8Array(23)) }), 'invalid_transfer_nonce_length'],
    ['nonce not base64', () => envelope({ ...boxFor(json(text)), nonce: '***' }), 'invalid_base64'],
    ['sender key of 31 bytes', () => envelope({ ...boxFor(json(text)), senderPublicKey: bytesToBase64(new Uint8Array(31)) }), 'invalid_transfer_public_key_length'],
    ['empty ciphertext', () => envelope({ ...boxFor(json(text)), ciphertext: '' }), 'transfer_decrypt_failed'],
    ['sealed for another device', () => envelope(boxFor(json(text), undefined, other.publicKey)), 'transfer_decrypt_failed'],
    ['sender key replaced', () => envelope({ ...boxFor(json(text)), senderPublicKey: other.publicKeyB64 }), 'transfer_decrypt_failed'],
    [
      'one ciphertext byte changed',
      () => {
        const fields = boxFor(json(text));
        const bytes = Buffer.from(fields.ciphertext, 'base64');
        bytes[20] ^= 1;
        return envelope({ ...fields, ciphertext: bytes.toString('base64') });
      },
      'transfer_decrypt_failed',
    ],
    ['plaintext not JSON', () => envelope(boxFor(new TextEncoder().encode('{kind'))), 'transfer_plaintext_not_json'],
    ['plaintext a JSON string', () => envelope(boxFor(json('text'))), 'transfer_plaintext_invalid_shape'],
    ['plaintext an array', () => envelope(boxFor(json([text]))), 'transfer_plaintext_invalid_shape'],
  ])('%s -> %s', async (_name, make, code) => {
    await expect(openTransferPayload(make(), receiver.secretKey)).rejects.toThrow(code);
  });

  test('accepts v written as 1.0, extra keys, a leading byte-order mark and invalid UTF-8', async () => {
    const bom = new Uint8Array([0xef, 0xbb, 0xbf, ...json({ kind: 'text', body: 'x' })]);
    const withBom = boxFor(bom);
    const text10 = `{"v":1.0,"alg":"nacl-box","nonce":"${withBom.nonce}","ciphertext":"${withBom.ciphertext}","senderPublicKey":"${withBom.senderPublicKey}","extra":[1]}`;
    expect(await openTransferPayload(text10, receiver.secretKey)).toEqual({ kind: 'text', body: 'x' });

    const invalidUtf8 = new Uint8Array([...new TextEncoder().encode('{"kind":"text","body":"a'), 0xff, ...new TextEncoder().encode('"}')]);
    expect(await openTransferPayload(envelope(boxFor(invalidUtf8)), receiver.secretKey)).toEqual({ kind: 'text', body: 'a\ufffd' });
  });
});
