// The blob store client: encrypted file bytes as objects of the S3-compatible store, one
// path-style request per operation, signed with AWS Signature Version 4 (aws4fetch) and
// repeated by the signer on 429 and 5xx answers. This module is a chunk of its own
// ("transfer-blob-s3", after the file name) that the pipelines load on demand, so windows
// that never touch a blob never load the signer.

import { AwsClient } from 'aws4fetch';

import { isAllowedTransferBucket } from '../../foundation/envelope.ts';
import { requireBuildSetting } from '../build-settings.ts';

export interface BlobStoreSettings {
  endpoint: string;
  region: string;
  accessKeyId: string;
  secretAccessKey: string;
}

export interface BlobStoreClient {
  endpoint: string;
  client: AwsClient;
}

// The four settings in this order; the first empty one fails with its name.
export function readBlobStoreSettings(): BlobStoreSettings {
  return {
    endpoint: requireBuildSetting('BUCKET_ENDPOINT').trim(),
    region: requireBuildSetting('BUCKET_REGION').trim(),
    accessKeyId: requireBuildSetting('BUCKET_ACCESS_KEY').trim(),
    secretAccessKey: requireBuildSetting('BUCKET_SECRET_KEY').trim(),
  };
}

export function makeBlobStoreClient(settings: BlobStoreSettings): BlobStoreClient {
  return {
    endpoint: settings.endpoint.endsWith('/') ? settings.endpoint.slice(0, -1) : settings.endpoint,
    client: new AwsClient({
      accessKeyId: settings.accessKeyId,
      secretAccessKey: settings.secretAccessKey,
      service: 's3',
      region: settings.region,
      retries: 10,
      initRetryMs: 50,
    }),
  };
}

let windowClient: BlobStoreClient | null = null;

export function getBlobStoreClient(): BlobStoreClient {
  windowClient ??= makeBlobStoreClient(readBlobStoreSettings());
  return windowClient;
}

// Tests only: forget the window's client so the next call reads the settings again.
export function resetBlobStoreClientForTests(): void {
  windowClient = null;
}

export function transferObjectUrl(endpoint: string, bucket: string, objectKey: string): string {
  const encodedKey = objectKey.split('/').map(encodeURIComponent).join('/');
  return `${endpoint}/${bucket}/${encodedKey}`;
}

type Operation = 'upload' | 'download' | 'delete';

async function failureText(operation: Operation, response: Response): Promise<string> {
  let text = '';
  try {
    text = await response.text();
  } catch {
    text = '';
  }
  if (/\S/.test(text)) return text;
  return `Storage ${operation} failed (HTTP ${response.status}).`;
}

function objectRequestTarget(bucket: string, objectKey: string) {
  if (!isAllowedTransferBucket(bucket)) {
    throw new Error('Unsupported storage bucket for this transfer.');
  }
  const store = getBlobStoreClient();
  return { store, url: transferObjectUrl(store.endpoint, bucket, objectKey) };
}

export async function uploadTransferCipher(
  bucket: string,
  objectKey: string,
  bytes: Uint8Array,
): Promise<void> {
  const { store, url } = objectRequestTarget(bucket, objectKey);
  const response = await store.client.fetch(url, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/octet-stream' },
    body: bytes as Uint8Array<ArrayBuffer>,
  });
  if (!response.ok) throw new Error(await failureText('upload', response));
}

export async function downloadTransferCipher(
  bucket: string,
  objectKey: string,
): Promise<Uint8Array> {
  const { store, url } = objectRequestTarget(bucket, objectKey);
  const response = await store.client.fetch(url, { method: 'GET' });
  if (!response.ok) throw new Error(await failureText('download', response));
  return new Uint8Array(await response.arrayBuffer());
}

export async function deleteTransferCipher(bucket: string, objectKey: string): Promise<void> {
  const { store, url } = objectRequestTarget(bucket, objectKey);
  const response = await store.client.fetch(url, { method: 'DELETE' });
  if (!response.ok && response.status !== 404) throw new Error(await failureText('delete', response));
}

// Before any download: the key must lie in the signed-in account's folder. Plain,
// case-sensitive comparisons on the key exactly as given.
export function assertTransferObjectPathInScope(objectKey: string, userId: string): void {
  if (objectKey.includes('..') || objectKey.startsWith('/') || objectKey.includes('\\')) {
    throw new Error('Invalid storage object path.');
  }
  if (!objectKey.startsWith(`${userId}/`)) {
    throw new Error('Storage object is not in your account scope.');
  }
}
