// Sealing a transfer plaintext for one receiving device, and opening what was sealed for
// this one: NaCl box (X25519 + XSalsa20-Poly1305), combined form.

import { bytesToBase64 } from '../../foundation/base64.ts';
import {
  decodeTransferEnvelope,
  decodeTransferPublicKey,
  isReceiverKeyNotE2eCapable,
  parseTransferPlaintext,
  transferEnvelopeJson,
  transferNonceBytes,
  transferPlaintextJson,
  type TransferPlaintext,
} from '../../foundation/envelope.ts';
import { loadSodium } from './sodium.ts';

const boxTagBytes = 16;

export async function sealTransferPayload(
  plaintext: TransferPlaintext,
  receiverPublicKey: string,
  senderSecretKey: Uint8Array,
  senderPublicKey: Uint8Array,
): Promise<string> {
  if (isReceiverKeyNotE2eCapable(receiverPublicKey)) {
    throw new Error('receiver_public_key_not_capable_of_e2e');
  }
  const receiverKey = decodeTransferPublicKey(receiverPublicKey.trim());
  const message = new TextEncoder().encode(transferPlaintextJson(plaintext));
  const sodium = await loadSodium();
  const nonce = sodium.randombytes_buf(transferNonceBytes);
  const boxed = sodium.crypto_box_easy(message, nonce, receiverKey, senderSecretKey);
  return transferEnvelopeJson(bytesToBase64(nonce), bytesToBase64(boxed), bytesToBase64(senderPublicKey));
}

// Result of opening: the record and the sender key the envelope named, which the receive
// pipeline compares with the key the sending device registered.
export interface OpenedTransfer {
  plaintext: TransferPlaintext;
  senderPublicKey: Uint8Array;
}

export async function openTransferEnvelope(envelopeText: string, secretKey: Uint8Array): Promise<OpenedTransfer> {
  const envelope = decodeTransferEnvelope(envelopeText);
  const sodium = await loadSodium();
  let opened: Uint8Array;
  if (envelope.ciphertext.length < boxTagBytes) throw new Error('transfer_decrypt_failed');
  try {
    opened = sodium.crypto_box_open_easy(envelope.ciphertext, envelope.nonce, envelope.senderPublicKey, secretKey);
  } catch {
    throw new Error('transfer_decrypt_failed');
  }
  return { plaintext: parseTransferPlaintext(opened), senderPublicKey: envelope.senderPublicKey };
}

export async function openTransferPayload(envelopeText: string, secretKey: Uint8Array): Promise<TransferPlaintext> {
  return (await openTransferEnvelope(envelopeText, secretKey)).plaintext;
}
