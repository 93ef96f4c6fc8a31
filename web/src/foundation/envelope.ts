// The sealed transfer envelope and the plaintext record inside it: their shapes, their
// compact JSON forms and the checks that need no cryptography. Every device of an account
// (phones and browsers too) reads and writes these forms byte for byte, so key order and
// the failure codes are part of the wire format.

import { base64ToBytes } from './base64.ts';

export const transferKeyBytes = 32;
export const transferNonceBytes = 24;
export const fileKeyBytes = 32;
export const fileNonceBytes = 24;

export const defaultTransferBucket = 'transfers';
export const allowedTransferBuckets = ['transfers', 'transfer-blobs'] as const;

export type TransferTextKind = 'text' | 'link';
export type TransferFileKind = 'image' | 'file';

export interface TransferTextPlaintext {
  kind: TransferTextKind;
  body: string;
}

export interface TransferFilePlaintext {
  kind: TransferFileKind;
  bucket: string;
  objectPath: string;
  name: string;
  mimeType: string;
  fileKeyB64: string;
  fileNonceB64: string;
}

export type TransferPlaintext = TransferTextPlaintext | TransferFilePlaintext;

// The envelope as it travels: JSON text, keys in this order.
export interface TransferEnvelope {
  v: 1;
  alg: 'nacl-box';
  nonce: string;
  ciphertext: string;
  senderPublicKey: string;
}

// An envelope whose fields have been decoded, ready for the box to be opened.
export interface DecodedTransferEnvelope {
  nonce: Uint8Array;
  ciphertext: Uint8Array;
  senderPublicKey: Uint8Array;
}

export function isTextPlaintext(plaintext: TransferPlaintext): plaintext is TransferTextPlaintext {
  return plaintext.kind === 'text' || plaintext.kind === 'link';
}

export function isAllowedTransferBucket(bucket: string): boolean {
  return (allowedTransferBuckets as readonly string[]).includes(bucket);
}

function codeError(code: string): Error {
  return new Error(code);
}

export function decodeTransferPublicKey(text: string): Uint8Array {
  const bytes = base64ToBytes(text);
  if (bytes.length !== transferKeyBytes) throw codeError('invalid_transfer_public_key_length');
  return bytes;
}

export function decodeTransferSecretKey(text: string): Uint8Array {
  const bytes = base64ToBytes(text);
  if (bytes.length !== transferKeyBytes) throw codeError('invalid_transfer_secret_key_length');
  return bytes;
}

// Keys that earlier app versions registered (a "lumvo-desktop:" marker, a 64-digit hex
// fingerprint) or that are damaged cannot take a sealed transfer.
export function isReceiverKeyNotE2eCapable(publicKey: string): boolean {
  const key = publicKey.trim();
  if (key === '') return true;
  if (key.startsWith('lumvo-desktop:')) return true;
  if (/^[0-9a-fA-F]{64}$/.test(key)) return true;
  try {
    return base64ToBytes(key).length !== transferKeyBytes;
  } catch {
    return true;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function validateTransferPlaintext(value: unknown): TransferPlaintext {
  const invalid = () => codeError('transfer_plaintext_invalid_shape');
  if (!isRecord(value)) throw invalid();
  const kind = value.kind;
  if (kind === 'text' || kind === 'link') {
    if (typeof value.body !== 'string') throw invalid();
    return { kind, body: value.body };
  }
  if (kind === 'image' || kind === 'file') {
    const { bucket, objectPath, name, mimeType, fileKeyB64, fileNonceB64 } = value;
    if (
      typeof bucket !== 'string' ||
      typeof objectPath !== 'string' ||
      typeof name !== 'string' ||
      typeof mimeType !== 'string' ||
      typeof fileKeyB64 !== 'string' ||
      typeof fileNonceB64 !== 'string' ||
      bucket === '' ||
      objectPath === ''
    ) {
      throw invalid();
    }
    return { kind, bucket, objectPath, name, mimeType, fileKeyB64, fileNonceB64 };
  }
  throw invalid();
}

// Compact JSON with the keys in the order of the record's shape, whatever order the
// caller's object literal used.
export function transferPlaintextJson(plaintext: TransferPlaintext): string {
  if (isTextPlaintext(plaintext)) {
    return JSON.stringify({ kind: plaintext.kind, body: plaintext.body });
  }
  return fileRecordJson(plaintext);
}

function fileRecordJson(plaintext: TransferFilePlaintext): string {
  const { kind, bucket, objectPath, name, mimeType, fileKeyB64, fileNonceB64 } = plaintext;
  return JSON.stringify({ kind, bucket, objectPath, name, mimeType, fileKeyB64, fileNonceB64 });
}

export function transferEnvelopeJson(nonceB64: string, ciphertextB64: string, senderPublicKeyB64: string): string {
  const envelope: TransferEnvelope = {
    v: 1,
    alg: 'nacl-box',
    nonce: nonceB64,
    ciphertext: ciphertextB64,
    senderPublicKey: senderPublicKeyB64,
  };
  return JSON.stringify(envelope);
}

// Everything of opening an envelope before the box itself, in the order the failures must
// be told apart: JSON, version, field types, then decoding.
export function decodeTransferEnvelope(text: string): DecodedTransferEnvelope {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw codeError('transfer_payload_not_json');
  }
  if (!isRecord(parsed) || parsed.v !== 1 || parsed.alg !== 'nacl-box') {
    throw codeError('transfer_payload_unsupported_version');
  }
  const { nonce, ciphertext, senderPublicKey } = parsed;
  if (typeof nonce !== 'string' || typeof ciphertext !== 'string' || typeof senderPublicKey !== 'string') {
    throw codeError('transfer_payload_invalid_envelope');
  }
  const nonceBytes = base64ToBytes(nonce);
  const ciphertextBytes = base64ToBytes(ciphertext);
  const senderKey = decodeTransferPublicKey(senderPublicKey);
  if (nonceBytes.length !== transferNonceBytes) throw codeError('invalid_transfer_nonce_length');
  return { nonce: nonceBytes, ciphertext: ciphertextBytes, senderPublicKey: senderKey };
}

// The opened box's bytes back to a record: UTF-8 with replacement characters, a leading
// byte-order mark dropped (TextDecoder's default), then JSON and the shape check.
export function parseTransferPlaintext(bytes: Uint8Array): TransferPlaintext {
  const text = new TextDecoder('utf-8').decode(bytes);
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw codeError('transfer_plaintext_not_json');
  }
  return validateTransferPlaintext(parsed);
}
