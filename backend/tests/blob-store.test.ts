import { execFile } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { AwsClient, AwsV4Signer } from 'aws4fetch';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { s3, startBackend, type Backend } from './support/backend';

// The blob store against the front end's signer (aws4fetch) and a second, independent
// signer (curl --aws-sigv4).
let backend: Backend;
let endpoint: string;
let scratch: string;
const run = promisify(execFile);

// Retries as the client makes them, with short waits so the test stays quick.
const signer = (overrides: Partial<ConstructorParameters<typeof AwsClient>[0]> = {}) =>
  new AwsClient({ ...s3, service: 's3', initRetryMs: 1, ...overrides });

const put = (client: AwsClient, key: string, body: Uint8Array, bucket = 'transfers') =>
  client.fetch(`${endpoint}/${bucket}/${key}`, { method: 'PUT', headers: { 'Content-Type': 'application/octet-stream' }, body });

async function requestsTo(path: string): Promise<number> {
  const log = (await (await backend.admin('/admin/requests')).json()) as { requests: { path: string }[] };
  return log.requests.filter((r) => r.path === path).length;
}

function curlSigned(args: string[], secret = s3.secretAccessKey) {
  return run('curl', ['-s', '-o', '-', '-w', '\n%{http_code}', '--aws-sigv4', `aws:amz:${s3.region}:s3`, '--user', `${s3.accessKeyId}:${secret}`, ...args]).then(({ stdout }) => {
    const newline = stdout.lastIndexOf('\n');
    return { status: Number(stdout.slice(newline + 1)), body: stdout.slice(0, newline) };
  });
}

beforeAll(async () => {
  backend = await startBackend();
  endpoint = `${backend.origin}/storage/v1/s3`;
  scratch = mkdtempSync(join(tmpdir(), 'lumvo-blob-test-'));
});

afterAll(async () => {
  await backend.stop();
  rmSync(scratch, { recursive: true, force: true });
});

describe('blob store with aws4fetch', () => {
  it('puts, gets and deletes an object; deleting or reading it again gives 404', async () => {
    const client = signer();
    const key = 'user-1/6f1e1c1e-1d2b-4c3a-9f00-aaaaaaaaaaaa.enc';
    const bytes = randomBytes(1000);
    expect((await put(client, key, bytes)).status).toBe(200);
    const got = await client.fetch(`${endpoint}/transfers/${key}`);
    expect(got.status).toBe(200);
    expect(got.headers.get('access-control-allow-origin')).toBe('*');
    expect(Buffer.from(await got.arrayBuffer()).equals(bytes)).toBe(true);
    expect((await client.fetch(`${endpoint}/transfers/${key}`, { method: 'DELETE' })).status).toBe(204);
    const again = await client.fetch(`${endpoint}/transfers/${key}`, { method: 'DELETE' });
    expect(again.status).toBe(404);
    expect(await again.text()).toContain('<Code>NoSuchKey</Code>');
    expect((await client.fetch(`${endpoint}/transfers/${key}`)).status).toBe(404);
  });

  it('keeps the buckets apart and refuses unknown ones', async () => {
    const client = signer();
    expect((await put(client, 'u/one.enc', new Uint8Array([1]), 'transfer-blobs')).status).toBe(200);
    expect((await client.fetch(`${endpoint}/transfers/u/one.enc`)).status).toBe(404);
    const unknown = await put(client, 'u/one.enc', new Uint8Array([1]), 'other');
    expect(unknown.status).toBe(404);
    expect(await unknown.text()).toContain('NoSuchBucket');
  });

  it('stores the largest upload, 52,428,816 bytes, and gives the same bytes back', async () => {
    const client = signer();
    const bytes = randomBytes(52_428_816);
    const key = 'user-1/large.enc';
    expect((await put(client, key, bytes)).status).toBe(200);
    const got = Buffer.from(await (await client.fetch(`${endpoint}/transfers/${key}`)).arrayBuffer());
    expect(got.length).toBe(bytes.length);
    expect(createHash('sha256').update(got).digest('hex')).toBe(createHash('sha256').update(bytes).digest('hex'));
    expect(readdirSync(join(backend.dataDir, 'blobs', '.incoming'))).toEqual([]);
  }, 60_000);

  it('refuses a body one byte over the limit before reading it', async () => {
    const status = await new Promise<number>((resolve, reject) => {
      const req = request(
        `${endpoint}/transfers/user-1/too-big.enc`,
        { method: 'PUT', headers: { 'Content-Length': String(52_428_817) } },
        (res) => resolve(res.statusCode ?? 0),
      );
      req.on('error', reject);
      req.flushHeaders();
    });
    expect(status).toBe(413);
  });

  // A PUT whose header is sent and whose body is held back until `release` is called.
  async function heldUpload(key: string, size: number, secret = s3.secretAccessKey) {
    const url = `${endpoint}/transfers/${key}`;
    const signed = await new AwsV4Signer({ ...s3, secretAccessKey: secret, service: 's3', url, method: 'PUT', headers: { 'Content-Length': String(size) } }).sign();
    const headers = Object.fromEntries(signed.headers.entries());
    let chunks = 0;
    const req = request(url, { method: 'PUT', headers });
    const answered = new Promise<{ status: number; body: string; chunksBefore: number }>((resolve, reject) => {
      req.on('response', (res) => {
        const seenChunks = chunks;
        let body = '';
        res.on('data', (d: Buffer) => (body += d.toString()));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body, chunksBefore: seenChunks }));
      });
      req.on('error', reject);
    });
    req.flushHeaders();
    return {
      answered,
      send: (bytes: Buffer) => {
        chunks++;
        req.write(bytes);
      },
      release: (rest: Buffer) => req.end(rest),
    };
  }
  const incomingFiles = () => readdirSync(join(backend.dataDir, 'blobs', '.incoming')).length;

  it('refuses a wrongly signed upload from its header, before any of its body is read', async () => {
    const upload = await heldUpload('user-1/forged.enc', 52_428_816, 'f'.repeat(64));
    const answer = await upload.answered;
    expect(answer.status).toBe(403);
    expect(answer.body).toContain('<Code>SignatureDoesNotMatch</Code>');
    expect(answer.chunksBefore).toBe(0);
    expect(incomingFiles()).toBe(0);
  });

  it('writes at most eight uploads at once; the others wait their turn and then succeed', async () => {
    const size = 64 * 1024;
    const uploads = await Promise.all(Array.from({ length: 10 }, (_, i) => heldUpload(`user-1/queued-${i}.enc`, size)));
    for (const upload of uploads) upload.send(Buffer.alloc(1024, 1));
    await new Promise((r) => setTimeout(r, 500));
    expect(incomingFiles()).toBe(8);
    for (const upload of uploads) upload.release(Buffer.alloc(size - 1024, 2));
    const answers = await Promise.all(uploads.map((u) => u.answered));
    expect(answers.map((a) => a.status)).toEqual(Array(10).fill(200));
    expect(incomingFiles()).toBe(0);
  });

  it.each([
    ['429 three times', 429, 3, 200, 4],
    ['503 ten times (the eleventh send succeeds)', 503, 10, 200, 11],
    ['500 eleven times (the client gives up)', 500, 11, 500, 11],
  ])('is repeated by the signer on %s', async (_name, status, count, finalStatus, sends) => {
    const key = `user-1/retry-${status}-${count}.enc`;
    const path = `/storage/v1/s3/transfers/${key}`;
    await backend.admin('/admin/faults', { method: 'POST', body: JSON.stringify({ method: 'PUT', path, status, count, body: '' }) });
    const res = await put(signer(), key, new Uint8Array([7, 7, 7]));
    expect(res.status).toBe(finalStatus);
    expect(await requestsTo(path)).toBe(sends);
    if (finalStatus !== 200) expect(await res.text()).toBe('');
  });

  it.each([
    ['a wrong secret', { secretAccessKey: 'f'.repeat(64) }, 403, 'SignatureDoesNotMatch'],
    ['an unknown access key', { accessKeyId: 'a'.repeat(32) }, 403, 'InvalidAccessKeyId'],
    ['another region', { region: 'us-east-1' }, 400, 'AuthorizationHeaderMalformed'],
  ])('refuses %s with an S3 error document', async (_name, overrides, status, code) => {
    const res = await put(signer({ ...overrides, retries: 0 }), 'user-1/x.enc', new Uint8Array([1]));
    expect(res.status).toBe(status);
    const text = await res.text();
    expect(text).toContain(`<Code>${code}</Code>`);
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
  });

  it('refuses a stale signing time', async () => {
    const stale = new Date(Date.now() - 20 * 60_000).toISOString().replace(/[:-]|\.\d{3}/g, '');
    const signed = await new AwsV4Signer({ ...s3, service: 's3', url: `${endpoint}/transfers/user-1/x.enc`, method: 'GET', datetime: stale }).sign();
    const res = await fetch(signed.url, { method: 'GET', headers: signed.headers });
    expect(res.status).toBe(403);
    expect(await res.text()).toContain('RequestTimeTooSkewed');
  });

  it('refuses an unsigned request', async () => {
    const res = await fetch(`${endpoint}/transfers/user-1/x.enc`);
    expect(res.status).toBe(403);
    expect(await res.text()).toContain('<Code>AccessDenied</Code>');
  });
});

describe('blob store with curl --aws-sigv4', () => {
  const unsigned = ['-H', 'x-amz-content-sha256: UNSIGNED-PAYLOAD'];

  it('accepts curl\'s signatures for PUT, GET and DELETE', async () => {
    const file = join(scratch, 'payload.bin');
    writeFileSync(file, 'bytes from curl');
    const url = `${endpoint}/transfers/user-2/curl.enc`;
    expect((await curlSigned([...unsigned, '-T', file, url])).status).toBe(200);
    expect(await curlSigned([...unsigned, url])).toEqual({ status: 200, body: 'bytes from curl' });
    expect((await curlSigned([...unsigned, '-X', 'DELETE', url])).status).toBe(204);
  });

  it('checks a declared payload hash against the body', async () => {
    const file = join(scratch, 'hashed.bin');
    writeFileSync(file, 'hashed body');
    const url = `${endpoint}/transfers/user-2/hashed.enc`;
    const good = createHash('sha256').update('hashed body').digest('hex');
    expect((await curlSigned(['-H', `x-amz-content-sha256: ${good}`, '-T', file, url])).status).toBe(200);
    const wrong = await curlSigned(['-H', `x-amz-content-sha256: ${'0'.repeat(64)}`, '-T', file, url]);
    expect(wrong.status).toBe(400);
    expect(wrong.body).toContain('XAmzContentSHA256Mismatch');
    expect(await curlSigned([...unsigned, url])).toEqual({ status: 200, body: 'hashed body' });
  });

  it('refuses curl\'s request signed with the wrong secret', async () => {
    const res = await curlSigned([...unsigned, `${endpoint}/transfers/user-2/curl.enc`], '0'.repeat(64));
    expect(res.status).toBe(403);
    expect(res.body).toContain('SignatureDoesNotMatch');
  });

  it.each(['user-2/../escape.enc', 'user-2/./x.enc', 'user-2//x.enc', 'user-2/a%5Cb.enc', '%2Fuser-2/x.enc', 'user-2/%00.enc'])(
    'refuses the object key %s, correctly signed',
    async (key) => {
      const res = await curlSigned([...unsigned, '--path-as-is', `${endpoint}/transfers/${key}`]);
      expect(res.status).toBe(400);
      expect(res.body).toContain('<Code>InvalidArgument</Code>');
    },
  );
});

describe('blob store after a crash', () => {
  // Starts a signed upload, sends part of its body (more than the server gathers for one
  // write) and waits until the server has begun writing it to a file in the uploads folder.
  async function halfUpload(server: Backend, key: string): Promise<string> {
    const incoming = join(server.dataDir, 'blobs', '.incoming');
    const signed = await new AwsV4Signer({ ...s3, service: 's3', url: `${server.origin}/storage/v1/s3/transfers/${key}`, method: 'PUT' }).sign();
    const req = request(signed.url, { method: 'PUT', headers: { ...Object.fromEntries(signed.headers), 'Content-Length': String(1_000_000) } });
    req.on('error', () => {});
    req.write(randomBytes(600_000));
    for (let i = 0; i < 200; i++) {
      const parts = readdirSync(incoming);
      if (parts.length === 1 && statSync(join(incoming, parts[0]!)).size > 0) return join(incoming, parts[0]!);
      await new Promise((r) => setTimeout(r, 25));
    }
    throw new Error('the upload never reached the uploads folder');
  }

  it('refuses a second server on the same data folder, which would sweep the uploads in progress', async () => {
    const server = await startBackend();
    try {
      const part = await halfUpload(server, 'user-4/in-progress.enc');
      await expect(startBackend([], server.dataDir)).rejects.toThrow(/another lumvo-backend is using/);
      expect(existsSync(part)).toBe(true);
    } finally {
      await server.stop();
    }
  });

  it('removes half-written uploads at the next start and keeps finished objects', async () => {
    let server = await startBackend();
    const client = new AwsClient({ ...s3, service: 's3', retries: 0 });
    const finished = randomBytes(5000);
    expect((await client.fetch(`${server.origin}/storage/v1/s3/transfers/user-3/kept.enc`, { method: 'PUT', body: finished })).status).toBe(200);
    const part = await halfUpload(server, 'user-3/cut-off.enc');
    // Something else in the uploads folder that is not a file is not the sweep's business.
    mkdirSync(join(server.dataDir, 'blobs', '.incoming', 'not-a-file'));

    server.process.kill('SIGKILL');
    await new Promise((r) => server.process.once('exit', r));
    expect(existsSync(part)).toBe(true);

    server = await startBackend([], server.dataDir);
    try {
      expect(readdirSync(join(server.dataDir, 'blobs', '.incoming'))).toEqual(['not-a-file']);
      const got = await client.fetch(`${server.origin}/storage/v1/s3/transfers/user-3/kept.enc`);
      expect(got.status).toBe(200);
      expect(Buffer.from(await got.arrayBuffer()).equals(finished)).toBe(true);
      expect((await client.fetch(`${server.origin}/storage/v1/s3/transfers/user-3/cut-off.enc`)).status).toBe(404);
    } finally {
      await server.stop();
    }
  });
});
