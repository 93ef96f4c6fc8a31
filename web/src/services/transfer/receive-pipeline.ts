// The receive pipeline: from the id of an incoming transfer to the decrypted payload the
// receive window shows, with the decrypting view up for at least 1,200 ms.

import { base64ToBytes, bytesToBase64 } from '../../foundation/base64.ts';
import { isAllowedTransferBucket, isTextPlaintext, type TransferPlaintext } from '../../foundation/envelope.ts';
import type { DesktopSession } from '../../foundation/session-rules.ts';
import { receivePipelineServices } from './engine-services.ts';
import { decryptFileBytes } from './file-crypto.ts';
import type { TransferKeyPair } from './keys.ts';
import { openTransferEnvelope } from './seal.ts';
import { markStage } from './stage-marks.ts';

export const decryptingViewMinMs = 1_200;
export const fallbackSenderName = 'Sender device';
export const transferRowColumns = 'id, content, receiver_device_id, sender_device_id, encryption_key';

export type ReceivedPayload =
  | { kind: 'text' | 'link'; body: string }
  | { kind: 'image'; mime: string; name: string; bytes: Uint8Array; dataUrl: string }
  | { kind: 'file'; mime: string; name: string; bytes: Uint8Array };

export interface ReceivedTransfer {
  senderName: string;
  payload: ReceivedPayload;
}

export type ReceiveSession = DesktopSession;

interface BackendError {
  message: string;
  // The HTTP status behind an auth error (401: the server refused the access token).
  status?: number;
}

// The part of a backend (Supabase) client that a run uses.
export interface ReceiveClient {
  auth: {
    setSession(tokens: { access_token: string; refresh_token: string }): PromiseLike<{ error: BackendError | null }>;
    getUser(): PromiseLike<{ data: { user: { id?: unknown } | null }; error: BackendError | null }>;
  };
  from(table: string): {
    select(columns: string): {
      eq(column: string, value: string): {
        maybeSingle(): PromiseLike<{ data: unknown; error: BackendError | null }>;
      };
    };
  };
}

export interface ReceiveBlobStore {
  downloadTransferCipher(bucket: string, objectKey: string): Promise<Uint8Array>;
  assertTransferObjectPathInScope(objectKey: string, userId: string): void;
}

export interface ReceivePipelineServices {
  loadStoredSession(): Promise<ReceiveSession | null>;
  ensureFreshSession(session: ReceiveSession): Promise<ReceiveSession>;
  // A new session after the server refused the current access token (401).
  renewRefusedSession(session: ReceiveSession): Promise<ReceiveSession>;
  loadDeviceRowId(): Promise<string | null>;
  loadOrCreateTransferKeyPair(): Promise<TransferKeyPair>;
  // A new client per run: session kept in memory only, no background refresh.
  createRunClient(): ReceiveClient;
  // Drops the run's client when the run ends, without signing out.
  disposeRunClient(client: ReceiveClient): void;
  loadBlobStore(): Promise<ReceiveBlobStore>;
  errorMessageOf(error: unknown): string;
}

function fail(message: string): never {
  throw new Error(message);
}

// The auth service refused the run's access token before its `exp` (issued tokens revoked).
class RefusedTokenError extends Error {}

function failAuth(error: BackendError): never {
  if (error.status === 401) throw new RefusedTokenError(error.message);
  fail(error.message);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

function registeredKeyMatches(registered: unknown, envelopeKey: Uint8Array): boolean {
  if (typeof registered !== 'string') return false;
  try {
    return sameBytes(base64ToBytes(registered), envelopeKey);
  } catch {
    return false;
  }
}

// The sender is named only when the device the row names has registered the very key that
// sealed the envelope; anyone can put any device id beside a key of their own. A mismatch
// still opens the transfer, under the neutral name, and is logged.
export async function fetchSenderName(client: ReceiveClient, senderDeviceId: string, envelopeSenderKey: Uint8Array): Promise<string> {
  try {
    const { data, error } = await client.from('devices').select('name, public_key').eq('id', senderDeviceId).maybeSingle();
    if (error || !isRecord(data) || typeof data.name !== 'string' || data.name === '') return fallbackSenderName;
    if (!registeredKeyMatches(data.public_key, envelopeSenderKey)) {
      console.warn(`[ReceiveWindow] the envelope's sender key is not the one device ${senderDeviceId} registered`);
      return fallbackSenderName;
    }
    return data.name;
  } catch {
    return fallbackSenderName;
  }
}

async function payloadOf(
  plaintext: TransferPlaintext,
  userId: string,
  services: ReceivePipelineServices,
): Promise<ReceivedPayload> {
  if (isTextPlaintext(plaintext)) {
    markStage('transfer-receive:open');
    return { kind: plaintext.kind, body: plaintext.body };
  }
  if (!isAllowedTransferBucket(plaintext.bucket)) fail('Unsupported storage bucket for this transfer.');
  const blobStore = await services.loadBlobStore();
  blobStore.assertTransferObjectPathInScope(plaintext.objectPath, userId);
  const key = base64ToBytes(plaintext.fileKeyB64);
  const nonce = base64ToBytes(plaintext.fileNonceB64);
  const blob = await blobStore.downloadTransferCipher(plaintext.bucket, plaintext.objectPath);
  markStage('transfer-receive:download');
  const bytes = await decryptFileBytes(blob, key, nonce);
  markStage('transfer-receive:open');
  const { mimeType: mime, name } = plaintext;
  if (plaintext.kind === 'image') {
    return { kind: 'image', mime, name, bytes, dataUrl: `data:${mime};base64,${bytesToBase64(bytes)}` };
  }
  return { kind: 'file', mime, name, bytes };
}

export async function openIncomingTransfer(
  transferId: string,
  services: ReceivePipelineServices = receivePipelineServices(),
): Promise<ReceivedTransfer> {
  markStage('transfer-receive:start');
  const stored = await services.loadStoredSession();
  if (!stored) fail('Sign in to decrypt this transfer.');
  const session = await services.ensureFreshSession(stored);
  const deviceRowId = await services.loadDeviceRowId();
  if (!deviceRowId) fail('This Mac is not registered as a device yet.');
  const keyPair = await services.loadOrCreateTransferKeyPair();
  const attempt = async (current: ReceiveSession) => {
    const client = services.createRunClient();
    try {
      return await readAndOpen(client, transferId, current, deviceRowId, keyPair, services);
    } finally {
      services.disposeRunClient(client);
    }
  };
  try {
    return await attempt(session);
  } catch (error) {
    if (!(error instanceof RefusedTokenError)) throw error;
    // Once per transfer: a second refusal is the transfer's failure.
    return attempt(await services.renewRefusedSession(session));
  }
}

async function readAndOpen(
  client: ReceiveClient,
  transferId: string,
  session: ReceiveSession,
  deviceRowId: string,
  keyPair: TransferKeyPair,
  services: ReceivePipelineServices,
): Promise<ReceivedTransfer> {
  const { error: sessionError } = await client.auth.setSession({
    access_token: session.access_token,
    refresh_token: session.refresh_token,
  });
  if (sessionError) failAuth(sessionError);
  const { data: userData, error: userError } = await client.auth.getUser();
  if (userError) failAuth(userError);
  const userId = userData.user?.id;
  if (typeof userId !== 'string' || userId === '') fail('Could not resolve signed-in user for storage.');

  const { data: row, error: rowError } = await client
    .from('transfers')
    .select(transferRowColumns)
    .eq('id', transferId)
    .maybeSingle();
  if (rowError) fail(rowError.message);
  if (!isRecord(row)) fail('Transfer not found.');
  markStage('transfer-receive:row');
  if (row.receiver_device_id !== deviceRowId) fail('This transfer was not sent to this device.');
  if (typeof row.content !== 'string' || row.content === '') fail('Transfer has no content.');

  const opened = await openTransferEnvelope(row.content, keyPair.secretKey);
  const senderName = await fetchSenderName(client, String(row.sender_device_id ?? ''), opened.senderPublicKey);
  return { senderName, payload: await payloadOf(opened.plaintext, userId, services) };
}
