// The send pipeline: everything that follows a press of Send in the send window, up to
// the "Sent" notification or one dialog that lists what failed.
//
// A press fixes the send at that moment: payload, kind and targets are copied before the
// first await, and the window's guard is set then too, so a second press, a typed change
// or a "send-open" while the send runs belongs to the next send.

import {
  defaultTransferBucket,
  isReceiverKeyNotE2eCapable,
  type TransferFileKind,
  type TransferPlaintext,
  type TransferTextKind,
} from '../../foundation/envelope.ts';
import { bytesToBase64 } from '../../foundation/base64.ts';
import { mimeTypeForFileName, type SendContentType } from '../../windows/send/send-payload.ts';
import type { DesktopSession } from '../../foundation/session-rules.ts';
import type { DeviceRow } from '../device-rules.ts';
import { sendPipelineServices } from './engine-services.ts';
import { encryptFileBytes } from './file-crypto.ts';
import type { TransferKeyPair } from './keys.ts';
import { sealTransferPayload } from './seal.ts';
import { markStage } from './stage-marks.ts';

export { mimeTypeForFileName };

export type SendSession = DesktopSession;

// What the pipeline reads from and asks of the send window.
export interface SendPipelineHost {
  session: SendSession | null;
  myDeviceRowId: string | null;
  contentType: SendContentType;
  textContent: string;
  urlContent: string;
  imageName: string;
  imageBytes: Uint8Array | null;
  fileName: string;
  fileBytes: Uint8Array | null;
  selectedIds: ReadonlySet<string>;
  sending: boolean;
  canSend(): boolean;
  otherDevices(): readonly DeviceRow[];
  render(): void;
}

export interface BlobStoreOperations {
  uploadTransferCipher(bucket: string, objectKey: string, bytes: Uint8Array): Promise<void>;
  deleteTransferCipher(bucket: string, objectKey: string): Promise<void>;
}

// The outside world of a press; the send window passes the real services, tests fakes.
export interface SendPipelineServices {
  loadOrCreateTransferKeyPair(): Promise<TransferKeyPair>;
  ensureFreshSession(session: SendSession): Promise<SendSession>;
  // A new session after the server refused the current access token (401).
  renewRefusedSession(session: SendSession): Promise<SendSession>;
  getWebOrigin(): string;
  loadBlobStore(): Promise<BlobStoreOperations>;
  fetch(url: string, init: RequestInit): Promise<Response>;
  showErrorDialog(message: string): Promise<void>;
  showNotification(title: string, body: string): Promise<void>;
  hideWindow(): Promise<void>;
  randomUUID(): string;
  errorMessageOf(error: unknown): string;
}

export const signInToSendMessage = 'Sign in to send.';
export const notRegisteredToSendMessage =
  'This Mac is not registered as a device yet. Sign out and sign in once to register.';
export const noTargetsMessage = 'No target devices selected.';
export const noUsableKeySuffix = ': ask them to update the app and sign in once so they can receive encrypted transfers.';

type FixedPayload =
  | { kind: TransferTextKind; body: string }
  | { kind: TransferFileKind; name: string; bytes: Uint8Array | null };

interface FixedTarget {
  id: string;
  name: string;
  publicKey: string | null;
}

// The payload and targets as they stand at the press.
function fixPayload(host: SendPipelineHost): FixedPayload {
  switch (host.contentType) {
    case 'text':
      return { kind: 'text', body: host.textContent.trim() };
    case 'url':
      return { kind: 'link', body: host.urlContent.trim() };
    case 'image':
      return { kind: 'image', name: host.imageName.trim() || 'Image', bytes: host.imageBytes };
    case 'file':
      return { kind: 'file', name: host.fileName.trim() || 'File', bytes: host.fileBytes };
  }
}

function fixTargets(host: SendPipelineHost): FixedTarget[] {
  return host
    .otherDevices()
    .filter((device) => host.selectedIds.has(device.id))
    .map((device) => ({
      id: device.id,
      name: device.name,
      publicKey: typeof device.public_key === 'string' ? device.public_key : null,
    }));
}

export function transferCreateErrorText(reply: Record<string, unknown>, bodyText: string, status: number): string {
  const fallback = /\S/.test(bodyText) ? bodyText.slice(0, 400) : `HTTP ${status}`;
  const text = typeof reply.error === 'string' ? reply.error : fallback;
  if (reply.error === 'invalid_body') {
    const message = reply.message;
    const messageText = typeof message === 'string' ? message : message == null ? '' : JSON.stringify(message);
    if (messageText !== '') return `${text}: ${messageText}`;
  }
  return text;
}

function parseReplyObject(bodyText: string): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(bodyText);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

// One press in progress per window, set synchronously at the press.
const pressesInFlight = new WeakSet<SendPipelineHost>();

export async function handleSend(
  host: SendPipelineHost,
  services: SendPipelineServices = sendPipelineServices(),
): Promise<void> {
  if (!host.canSend() || host.sending || pressesInFlight.has(host)) return;
  pressesInFlight.add(host);
  markStage('transfer-send:start');
  const payload = fixPayload(host);
  const targets = fixTargets(host);
  const storedSession = host.session;
  const senderDeviceId = host.myDeviceRowId;
  let enteredSending = false;
  try {
    if (!storedSession) {
      await services.showErrorDialog(signInToSendMessage);
      return;
    }
    if (!senderDeviceId) {
      await services.showErrorDialog(notRegisteredToSendMessage);
      return;
    }
    host.sending = true;
    enteredSending = true;
    host.render();
    try {
      await deliver(host, services, payload, targets, storedSession, senderDeviceId);
    } catch (error) {
      await services.showErrorDialog(services.errorMessageOf(error));
    }
  } finally {
    pressesInFlight.delete(host);
    if (enteredSending) {
      host.sending = false;
      host.render();
    }
  }
}

interface Press {
  origin: string;
  session: SendSession;
  // Set once the press has renewed its session after a 401: one renewal per press.
  renewed: boolean;
  adoptSession(session: SendSession): void;
  senderDeviceId: string;
  batchId: string;
  keyPair: TransferKeyPair;
  failures: string[];
  created: number;
}

async function deliver(
  host: SendPipelineHost,
  services: SendPipelineServices,
  payload: FixedPayload,
  targets: FixedTarget[],
  storedSession: SendSession,
  senderDeviceId: string,
): Promise<void> {
  const keyPair = await services.loadOrCreateTransferKeyPair();
  const session = await services.ensureFreshSession(storedSession);
  host.session = session;
  const origin = services.getWebOrigin();
  if (targets.length === 0) throw new Error(noTargetsMessage);
  const press: Press = {
    origin,
    session,
    renewed: false,
    adoptSession: (renewed) => {
      host.session = renewed;
    },
    senderDeviceId,
    batchId: services.randomUUID(),
    keyPair,
    failures: [],
    created: 0,
  };

  if ('body' in payload) {
    const fileSize = utf8Length(payload.body);
    for (const target of targets) {
      await sendToTarget(services, press, target, { kind: payload.kind, body: payload.body }, (envelope) => ({
        receiver_device_id: target.id,
        sender_device_id: senderDeviceId,
        transfer_type: payload.kind,
        encrypted_payload: envelope,
        file_size: fileSize,
        send_batch_id: press.batchId,
      }));
    }
  } else {
    await deliverBlob(services, press, payload, targets, session.user.id);
  }

  if (press.failures.length > 0) throw new Error(press.failures.join('\n'));
  markStage('transfer-send:created');

  // Every transfer exists now: the send has succeeded whatever the notification does, and
  // telling the user it failed would invite a duplicate resend.
  try {
    await services.showNotification('Lumvo', 'Sent');
  } catch (error) {
    console.error('[SendWindow] the "Sent" notification failed:', error);
  }
  void services.hideWindow().catch(() => undefined);
}

async function deliverBlob(
  services: SendPipelineServices,
  press: Press,
  payload: { kind: TransferFileKind; name: string; bytes: Uint8Array | null },
  targets: FixedTarget[],
  userId: string,
): Promise<void> {
  if (!payload.bytes || payload.bytes.length === 0) throw new Error('missing_file_bytes');
  const encrypted = await encryptFileBytes(payload.bytes);
  markStage('transfer-send:seal');
  const objectKey = `${userId}/${services.randomUUID()}.enc`;
  const blobStore = await services.loadBlobStore();
  let uploadStarted = false;
  try {
    uploadStarted = true;
    await blobStore.uploadTransferCipher(defaultTransferBucket, objectKey, encrypted.ciphertext);
    markStage('transfer-send:upload');
    const plaintext: TransferPlaintext = {
      kind: payload.kind,
      bucket: defaultTransferBucket,
      objectPath: objectKey,
      name: payload.name,
      mimeType: mimeTypeForFileName(payload.name),
      fileKeyB64: bytesToBase64(encrypted.key),
      fileNonceB64: bytesToBase64(encrypted.nonce),
    };
    const fileSize = encrypted.ciphertext.length;
    for (const target of targets) {
      await sendToTarget(services, press, target, plaintext, (envelope) => ({
        receiver_device_id: target.id,
        sender_device_id: press.senderDeviceId,
        transfer_type: payload.kind,
        encrypted_payload: envelope,
        file_name: payload.name,
        send_batch_id: press.batchId,
        storage_path: objectKey,
        file_size: fileSize,
      }));
    }
  } finally {
    // A blob that no transfer names would stay in the store for good: remove it whenever
    // the press created none, whether every target failed or the press ended early.
    if (uploadStarted && press.created === 0) {
      blobStore.deleteTransferCipher(defaultTransferBucket, objectKey).catch((error: unknown) => {
        console.error('[SendWindow] deleteTransferCipher:', error);
      });
    }
  }
}

async function sendToTarget(
  services: SendPipelineServices,
  press: Press,
  target: FixedTarget,
  plaintext: TransferPlaintext,
  request: (envelope: string) => Record<string, string | number>,
): Promise<void> {
  if (!target.publicKey || isReceiverKeyNotE2eCapable(target.publicKey)) {
    press.failures.push(`${target.name}${noUsableKeySuffix}`);
    return;
  }
  let envelope: string;
  try {
    envelope = await sealTransferPayload(plaintext, target.publicKey, press.keyPair.secretKey, press.keyPair.publicKey);
  } catch (error) {
    press.failures.push(`${target.name}: ${services.errorMessageOf(error)}`);
    return;
  }
  // No answer, or a body that cannot be read, ends the press here.
  const post = () =>
    services.fetch(`${press.origin}/api/transfers`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${press.session.access_token}` },
      body: JSON.stringify(request(envelope)),
    });
  let response = await post();
  // The server may refuse a token before its `exp` (issued tokens revoked): the session is
  // renewed once for the press and the request repeated; a second 401 is this target's failure.
  if (response.status === 401 && !press.renewed) {
    press.renewed = true;
    press.session = await services.renewRefusedSession(press.session);
    press.adoptSession(press.session);
    response = await post();
  }
  const bodyText = await response.text();
  if (response.status < 200 || response.status > 299) {
    press.failures.push(`${target.name}: ${transferCreateErrorText(parseReplyObject(bodyText), bodyText, response.status)}`);
    return;
  }
  press.created += 1;
}
