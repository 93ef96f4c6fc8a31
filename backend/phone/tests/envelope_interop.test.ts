// The phone's envelopes and file encryption against libsodium-wrappers, the library the
// desktop's front end seals and opens with: each side opens what the other sealed.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import sodium from 'libsodium-wrappers';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PhoneCli } from './phone_cli';

const b64 = (bytes: Uint8Array) => sodium.to_base64(bytes, sodium.base64_variants.ORIGINAL);
const unb64 = (text: string) => sodium.from_base64(text, sodium.base64_variants.ORIGINAL);

// The envelope exactly as the front end writes it.
function sealInScript(plaintext: string, receiverKey: Uint8Array, sender: sodium.KeyPair): string {
  const nonce = sodium.randombytes_buf(sodium.crypto_box_NONCEBYTES);
  const boxed = sodium.crypto_box_easy(sodium.from_string(plaintext), nonce, receiverKey, sender.privateKey);
  return JSON.stringify({ v: 1, alg: 'nacl-box', nonce: b64(nonce), ciphertext: b64(boxed), senderPublicKey: b64(sender.publicKey) });
}

function openInScript(envelopeText: string, secretKey: Uint8Array): string {
  const envelope = JSON.parse(envelopeText) as Record<string, unknown>;
  expect(Object.keys(envelope)).toEqual(['v', 'alg', 'nonce', 'ciphertext', 'senderPublicKey']);
  expect(envelope.v).toBe(1);
  expect(envelope.alg).toBe('nacl-box');
  expect((envelope.nonce as string).length).toBe(32);
  expect((envelope.senderPublicKey as string).length).toBe(44);
  const opened = sodium.crypto_box_open_easy(
    unb64(envelope.ciphertext as string),
    unb64(envelope.nonce as string),
    unb64(envelope.senderPublicKey as string),
    secretKey,
  );
  return sodium.to_string(opened);
}

describe('envelope interoperability', () => {
  const phone = new PhoneCli();
  let phoneKey: Uint8Array;
  let script: sodium.KeyPair;
  const work = mkdtempSync(join(tmpdir(), 'lumvo-interop-'));

  afterAll(() => {
    PhoneCli.removeAll();
    rmSync(work, { recursive: true, force: true });
  });

  beforeAll(async () => {
    await sodium.ready;
    script = sodium.crypto_box_keypair();
    phoneKey = unb64((await phone.ok('identity')).public_key as string);
    expect(phoneKey.length).toBe(32);
  });

  const fileRecord = (key: Uint8Array, nonce: Uint8Array) =>
    JSON.stringify({
      kind: 'file',
      bucket: 'transfers',
      objectPath: 'user-1/5c1f3e1a-7a0c-4d8e-9b4f-0c7e1d2a3b4c.enc',
      name: 'report "final".pdf',
      mimeType: 'application/pdf',
      fileKeyB64: b64(key),
      fileNonceB64: b64(nonce),
    });

  it('the phone opens text and file records sealed by the script', async () => {
    const records = [
      JSON.stringify({ kind: 'text', body: 'héllo "wörld"\n\u2603' }),
      JSON.stringify({ kind: 'link', body: 'https://example.org/a?b=c' }),
      fileRecord(sodium.randombytes_buf(32), sodium.randombytes_buf(24)),
    ];
    for (const record of records) {
      const opened = await phone.ok('open', '--envelope', sealInScript(record, phoneKey, script));
      expect(JSON.stringify(opened)).toBe(record);
    }
  });

  it('the script opens what the phone sealed, in the same key order', async () => {
    const text = await phone.ok('seal', '--to-key', b64(script.publicKey), '--text', 'from the phone ✓');
    expect(openInScript(text.envelope as string, script.privateKey)).toBe(
      JSON.stringify({ kind: 'text', body: 'from the phone ✓' }),
    );
    const record = fileRecord(sodium.randombytes_buf(32), sodium.randombytes_buf(24));
    const file = await phone.ok('seal', '--to-key', b64(script.publicKey), '--plaintext', record);
    expect(openInScript(file.envelope as string, script.privateKey)).toBe(record);
  });

  it('file bytes encrypted on either side decrypt on the other', async () => {
    const plain = sodium.randombytes_buf(300_001);
    // Script encrypts, phone decrypts.
    const key = sodium.randombytes_buf(32);
    const nonce = sodium.randombytes_buf(24);
    writeFileSync(join(work, 'script.enc'), sodium.crypto_secretbox_easy(plain, nonce, key));
    await phone.ok('decrypt-file', '--in', join(work, 'script.enc'), '--out', join(work, 'phone.out'), '--key', b64(key), '--nonce', b64(nonce));
    expect(Buffer.compare(readFileSync(join(work, 'phone.out')), Buffer.from(plain))).toBe(0);
    // Phone encrypts, script decrypts.
    writeFileSync(join(work, 'plain.bin'), plain);
    const made = await phone.ok('encrypt-file', '--in', join(work, 'plain.bin'), '--out', join(work, 'phone.enc'));
    const blob = readFileSync(join(work, 'phone.enc'));
    expect(blob.length).toBe(plain.length + 16);
    const opened = sodium.crypto_secretbox_open_easy(blob, unb64(made.fileNonceB64 as string), unb64(made.fileKeyB64 as string));
    expect(Buffer.compare(Buffer.from(opened), Buffer.from(plain))).toBe(0);
  });

  it('the phone refuses envelopes it cannot open, with the shared codes', async () => {
    const other = sodium.crypto_box_keypair();
    const good = JSON.parse(sealInScript('{"kind":"text","body":"x"}', phoneKey, script)) as Record<string, unknown>;
    const cases: [string, string, string][] = [
      ['sealed for another key', sealInScript('{"kind":"text","body":"x"}', other.publicKey, script), 'transfer_decrypt_failed'],
      ['not JSON', '{', 'transfer_payload_not_json'],
      ['version 2', JSON.stringify({ ...good, v: 2 }), 'transfer_payload_unsupported_version'],
      ['numeric nonce', JSON.stringify({ ...good, nonce: 5 }), 'transfer_payload_invalid_envelope'],
      ['short sender key', JSON.stringify({ ...good, senderPublicKey: b64(new Uint8Array(31)) }), 'invalid_transfer_public_key_length'],
      ['wrong shape', sealInScript('{"kind":"Text","body":"x"}', phoneKey, script), 'transfer_plaintext_invalid_shape'],
    ];
    for (const [name, envelope, code] of cases) {
      const result = await phone.run('open', '--envelope', envelope);
      expect(result.code, name).not.toBe(0);
      expect(result.stderr, name).toContain(code);
    }
  });
});
