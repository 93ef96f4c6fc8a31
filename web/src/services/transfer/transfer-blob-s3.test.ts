/// <reference types="node" />
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import {
  assertTransferObjectPathInScope,
  deleteTransferCipher,
  downloadTransferCipher,
  getBlobStoreClient,
  readBlobStoreSettings,
  resetBlobStoreClientForTests,
  transferObjectUrl,
  uploadTransferCipher,
} from './transfer-blob-s3.ts';

const settings = {
  BUCKET_ENDPOINT: 'https://store.test/storage/v1/s3',
  BUCKET_REGION: 'ap-southeast-2',
  BUCKET_ACCESS_KEY: '0123456789abcdef0123456789abcdef',
  BUCKET_SECRET_KEY: 'f'.repeat(64),
};

interface Seen {
  method: string;
  url: string;
  headers: Headers;
  body: Uint8Array;
}

let seen: Seen[];
let answers: Array<Response | Error>;

function stubSettings(values: Partial<typeof settings>) {
  for (const [name, value] of Object.entries({ ...settings, ...values })) vi.stubEnv(name, value);
}

beforeEach(() => {
  seen = [];
  answers = [];
  resetBlobStoreClientForTests();
  stubSettings({});
  // Repeats wait a random share of their back-off; zero keeps the tests quick.
  vi.spyOn(Math, 'random').mockReturnValue(0);
  vi.stubGlobal('fetch', async (request: Request) => {
    seen.push({
      method: request.method,
      url: request.url,
      headers: request.headers,
      body: new Uint8Array(await request.arrayBuffer()),
    });
    const answer = answers.shift() ?? new Response(null, { status: 200 });
    if (answer instanceof Error) throw answer;
    return answer;
  });
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('settings', () => {
  test.each([
    ['BUCKET_ENDPOINT', { BUCKET_ENDPOINT: '  ' }],
    ['BUCKET_REGION', { BUCKET_REGION: '', BUCKET_SECRET_KEY: '' }],
    ['BUCKET_ACCESS_KEY', { BUCKET_ACCESS_KEY: '' }],
    ['BUCKET_SECRET_KEY', { BUCKET_SECRET_KEY: '\t' }],
  ])('the first empty one is named: %s', (name, values) => {
    stubSettings(values);
    expect(() => readBlobStoreSettings()).toThrow(`${name} is not set`);
  });

  test('a failed first call keeps nothing; values are trimmed and one trailing "/" dropped', () => {
    stubSettings({ BUCKET_REGION: '' });
    expect(() => getBlobStoreClient()).toThrow('BUCKET_REGION is not set');
    stubSettings({ BUCKET_ENDPOINT: ' https://store.test/s3// ', BUCKET_REGION: ' ap-southeast-2 ' });
    expect(getBlobStoreClient().endpoint).toBe('https://store.test/s3/');
    expect(getBlobStoreClient()).toBe(getBlobStoreClient());
  });
});

test.each([
  ['u/x.enc', 'https://e/transfers/u/x.enc'],
  ['u/a b.enc', 'https://e/transfers/u/a%20b.enc'],
  ['u/café.enc', 'https://e/transfers/u/caf%C3%A9.enc'],
  ["u/-_.!~*'()&=+?#%.enc", "https://e/transfers/u/-_.!~*'()%26%3D%2B%3F%23%25.enc"],
  ['u//x.enc', 'https://e/transfers/u//x.enc'],
])('transferObjectUrl encodes each segment of %j once', (key, url) => {
  expect(transferObjectUrl('https://e', 'transfers', key)).toBe(url);
});

describe('object requests', () => {
  test('upload is one signed PUT of the exact bytes with UNSIGNED-PAYLOAD', async () => {
    const body = Uint8Array.from([0, 1, 2, 255]);
    await uploadTransferCipher('transfers', 'u/a b.enc', body);
    expect(seen).toHaveLength(1);
    const [put] = seen;
    expect(put!.method).toBe('PUT');
    expect(put!.url).toBe('https://store.test/storage/v1/s3/transfers/u/a%20b.enc');
    expect(put!.body).toEqual(body);
    expect(put!.headers.get('content-type')).toBe('application/octet-stream');
    expect(put!.headers.get('x-amz-content-sha256')).toBe('UNSIGNED-PAYLOAD');
    expect(put!.headers.get('authorization')).toMatch(
      /^AWS4-HMAC-SHA256 Credential=0123456789abcdef0123456789abcdef\/\d{8}\/ap-southeast-2\/s3\/aws4_request, SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=[0-9a-f]{64}$/,
    );
  });

  test('download resolves with the whole body; delete takes 404 as done', async () => {
    answers.push(new Response(Uint8Array.from([9, 8, 7]), { status: 200 }));
    expect(await downloadTransferCipher('transfer-blobs', 'u/x.enc')).toEqual(Uint8Array.from([9, 8, 7]));
    answers.push(new Response('<Error/>', { status: 404 }));
    await expect(deleteTransferCipher('transfers', 'u/x.enc')).resolves.toBeUndefined();
    expect(seen.map((s) => s.method)).toEqual(['GET', 'DELETE']);
  });

  test('an unsupported bucket is refused before the settings are read and nothing is sent', async () => {
    stubSettings({ BUCKET_ENDPOINT: '' });
    for (const call of [
      uploadTransferCipher('Transfers', 'u/x.enc', new Uint8Array(1)),
      downloadTransferCipher('other', 'u/x.enc'),
      deleteTransferCipher('', 'u/x.enc'),
    ]) {
      await expect(call).rejects.toThrow('Unsupported storage bucket for this transfer.');
    }
    expect(seen).toHaveLength(0);
  });

  test.each<[string, () => Promise<unknown>, Response, string]>([
    ['download 403 without body', () => downloadTransferCipher('transfers', 'u/x'), new Response(null, { status: 403 }), 'Storage download failed (HTTP 403).'],
    ['upload 400 with spaces', () => uploadTransferCipher('transfers', 'u/x', new Uint8Array(1)), new Response('  \n ', { status: 400 }), 'Storage upload failed (HTTP 400).'],
    ['delete 403 without body', () => deleteTransferCipher('transfers', 'u/x'), new Response('', { status: 403 }), 'Storage delete failed (HTTP 403).'],
    ['body text kept as received', () => downloadTransferCipher('transfers', 'u/x'), new Response('  <Error>NoSuchKey</Error>\n', { status: 404 }), '  <Error>NoSuchKey</Error>\n'],
  ])('%s', async (_name, call, answer, message) => {
    answers.push(answer);
    const error = await call().then(() => null, (e: Error) => e);
    expect(error?.message).toBe(message);
    expect(seen).toHaveLength(1);
  });

  test('429 and 5xx are repeated up to ten times, each signed again; the eleventh answer decides', async () => {
    answers.push(new Response(null, { status: 429 }), new Response(null, { status: 500 }), new Response(null, { status: 201 }));
    await uploadTransferCipher('transfers', 'u/x', Uint8Array.from([1, 2, 3]));
    expect(seen).toHaveLength(3);
    for (const request of seen) expect(request.body).toEqual(Uint8Array.from([1, 2, 3]));

    seen = [];
    for (let i = 0; i < 10; i += 1) answers.push(new Response(null, { status: 503 }));
    answers.push(new Response('busy', { status: 503 }));
    await expect(downloadTransferCipher('transfers', 'u/x')).rejects.toThrow(/^busy$/);
    expect(seen).toHaveLength(11);
  });

  test('a request without an answer fails with its own error and is not repeated', async () => {
    const dropped = new TypeError('Load failed');
    answers.push(dropped);
    await expect(uploadTransferCipher('transfers', 'u/x', new Uint8Array(1))).rejects.toBe(dropped);
    expect(seen).toHaveLength(1);
  });
});

describe('assertTransferObjectPathInScope', () => {
  const user = 'U1';
  test.each([
    ['U1/x.enc', null],
    ['U1/sub/x.enc', null],
    ['U1x/y.enc', 'Storage object is not in your account scope.'],
    ['u1/x.enc', 'Storage object is not in your account scope.'],
    ['U1/a..b.enc', 'Invalid storage object path.'],
    ['/U1/x.enc', 'Invalid storage object path.'],
    ['U1\\x.enc', 'Invalid storage object path.'],
    ['U1/../U2/x.enc', 'Invalid storage object path.'],
  ])('%j', (key, message) => {
    if (message === null) expect(() => assertTransferObjectPathInScope(key, user)).not.toThrow();
    else expect(() => assertTransferObjectPathInScope(key, user)).toThrow(message);
  });

  test('with an empty user id every well-formed key is out of scope', () => {
    expect(() => assertTransferObjectPathInScope('x/y.enc', '')).toThrow('Storage object is not in your account scope.');
  });
});
