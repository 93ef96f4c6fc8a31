// 50 MB through the transfer engine in the real application against lumvo-backend, stage by
// stage, beside the floor: the same work in C (lumvo-phone's libsodium) and curl against
// the same backend. Prints figures; asserts nothing.
//
//   tests/with-session.sh node bench/transfer/run.mjs      # RUNS=3 by default
import { execFile, spawnSync } from 'node:child_process';
import { promisify } from 'node:util';
import { randomBytes, randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { AwsClient } from 'aws4fetch';

import { App } from '../../tests/e2e/lib/app.mjs';
import { comm, descendants } from '../../tests/e2e/lib/processes.mjs';
import { Backend } from '../../tests/e2e/lib/backend.mjs';
import { phoneOf, phoneSend, signInDesktop, signOutDesktop } from '../../tests/e2e/helpers/transfer-account.mjs';
import { waitUntil } from '../../tests/e2e/lib/wait.mjs';

const exec = promisify(execFile);

const runs = Number(process.env.RUNS ?? 3);
const size = 50 * 1024 * 1024;
const work = path.join(tmpdir(), `lumvo-transfer-bench-${process.pid}`);
mkdirSync(work, { recursive: true });

const backend = await Backend.start();
const app = await App.start();
const desktop = await signInDesktop(backend, app);
const phone = await phoneOf(desktop, 'Bench phone');
const s = backend.settings;
const signer = new AwsClient({ accessKeyId: s.BUCKET_ACCESS_KEY, secretAccessKey: s.BUCKET_SECRET_KEY, service: 's3', region: s.BUCKET_REGION });

const source = path.join(work, 'payload.bin');
writeFileSync(source, randomBytes(size));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => (value === undefined ? '   -' : `${Math.round(value)}`.padStart(5));

function webProcessPids() {
  return descendants(app.pid).filter((pid) => /WebKitWebProces/.test(comm(pid)));
}

function rssKb(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

// Samples the web process's resident size while `work` runs; resolves with the peak's
// growth over the size before it (MB).
async function peakRss(work) {
  const pids = webProcessPids();
  const before = Math.max(0, ...pids.map(rssKb));
  let peak = before;
  const timer = setInterval(() => {
    for (const pid of pids) peak = Math.max(peak, rssKb(pid));
  }, 10);
  try {
    await work();
  } finally {
    clearInterval(timer);
  }
  return (peak - before) / 1024;
}

async function marks(label) {
  return app.run(label, `return Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]));`);
}

// Receive: "transfer-incoming" to the decrypted bytes in the receive window. The popover's
// inbox brings the transfer in, as it does for a user.
async function receiveInApp() {
  await app.run('receive', 'performance.clearMarks();');
  let m;
  const peak = await peakRss(async () => {
    await phoneSend(phone, desktop.deviceRowId, '--file', source);
    await app.waitIn('receive', `return performance.getEntriesByName('transfer-receive:open').length > 0;`, 60000);
    m = await marks('receive');
  });
  const start = m['transfer-receive:start'];
  return {
    'row read': m['transfer-receive:row'] - start,
    download: m['transfer-receive:download'] - m['transfer-receive:row'],
    open: m['transfer-receive:open'] - m['transfer-receive:download'],
    total: m['transfer-receive:open'] - start,
    peakMb: peak,
  };
}

// Send, in the page the send window's pipeline runs in: the file read through the bridge,
// the upload as the pipeline hands it to fetch (one PUT, the bytes as the body, signed
// headers from the same signer) and the transfer creation. The secret box itself runs
// where the receive figures measured its opening.
async function sendInApp() {
  const downloads = (await app.invoke('main', 'plugin:path|resolve_directory', { directory: 7, path: null })).value;
  mkdirSync(downloads, { recursive: true });
  const inScope = path.join(downloads, 'bench-send.bin');
  writeFileSync(inScope, readFileSync(source));
  const key = `${desktop.session.user.id}/${randomUUID()}.enc`;
  const url = `${s.BUCKET_ENDPOINT}/transfers/${key}`;
  const signed = await signer.sign(url, { method: 'PUT', headers: { 'Content-Type': 'application/octet-stream' } });
  const headers = Object.fromEntries(signed.headers.entries());
  const [sealed] = await phone.run('seal', '--to-key', desktop.publicKey, '--text', 'bench');
  const body = JSON.stringify({
    receiver_device_id: phone.deviceId,
    sender_device_id: desktop.deviceRowId,
    transfer_type: 'file',
    encrypted_payload: sealed.envelope,
    file_name: 'bench.bin',
    send_batch_id: randomUUID(),
    storage_path: key,
    file_size: size + 16,
  });
  let result;
  const peak = await peakRss(async () => {
    result = await app.runAsync(
      'send',
      `const [path, url, headers, origin, token, body] = args;
       const t0 = performance.now();
       const bytes = new Uint8Array(await window.__BRIDGE__.invoke('plugin:fs|read_file', { path }));
       const t1 = performance.now();
       const put = await fetch(url, { method: 'PUT', headers, body: bytes });
       if (!put.ok) throw new Error('PUT ' + put.status + ' ' + await put.text());
       const t2 = performance.now();
       const created = await fetch(origin + '/api/transfers', { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token }, body });
       await created.text();
       if (!created.ok) throw new Error('POST ' + created.status);
       const t3 = performance.now();
       return { read: t1 - t0, upload: t2 - t1, create: t3 - t2, length: bytes.length };`,
      [inScope, url, headers, backend.origin, desktop.session.access_token, body],
    );
  });
  rmSync(inScope, { force: true });
  if (result.error) throw new Error(result.error);
  return { 'file read': result.value.read, upload: result.value.upload, create: result.value.create, peakMb: peak };
}

// The visible top-level windows titled exactly `title`.
async function windowsTitled(title) {
  const found = await exec('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => ({ stdout: '' }));
  return found.stdout.trim().split('\n').filter((id) => id !== '');
}

// Picks `file` in the send window's real GTK open dialog: the path typed into its location
// bar, then Return (again while the dialog stays: a completion popup can take the first).
async function pickFile(file) {
  await app.run('send', `document.getElementById('send-upload-file').click();`);
  const dialog = await waitUntil(async () => (await windowsTitled('Open File'))[0] ?? null, 'the open dialog', 15000);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await exec('xdotool', ['windowactivate', '--sync', dialog, 'key', 'ctrl+l']);
  await exec('xdotool', ['windowactivate', '--sync', dialog, 'type', '--delay', '15', file]);
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    if (!(await windowsTitled('Open File')).includes(dialog)) return;
    await exec('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']).catch(() => {});
  }
}

// The real send window and its pipeline: a 50 MB file picked in the open dialog, sent to
// the phone with the Send button, timed by the pipeline's stage marks from the press to
// the last transfer created.
async function sendThroughWindow() {
  await app.invoke('main', 'plugin:window|show', { label: 'send' });
  await app.invoke('main', 'plugin:event|emit_to', { target: 'send', event: 'send-open', payload: { contentType: 'file' } });
  // The window keeps its payload after a send: the file is picked once.
  const picked = await app.run('send', `return document.querySelector('.send-file-card-name')?.textContent ?? null;`);
  if (picked !== path.basename(source)) await pickFile(source);
  await app.waitIn('send', `return document.querySelector('.send-file-card-name') && !document.getElementById('send-submit-btn').disabled;`, 30000);
  await app.run('send', 'performance.clearMarks();');
  let m;
  const peak = await peakRss(async () => {
    await app.run('send', `document.getElementById('send-submit-btn').click();`);
    await app.waitIn('send', `return performance.getEntriesByName('transfer-send:created').length > 0;`, 60000);
    m = await marks('send');
  });
  const start = m['transfer-send:start'];
  return {
    seal: m['transfer-send:seal'] - start,
    upload: m['transfer-send:upload'] - m['transfer-send:seal'],
    create: m['transfer-send:created'] - m['transfer-send:upload'],
    total: m['transfer-send:created'] - start,
    peakMb: peak,
  };
}

function timed(command, args, env) {
  const t0 = process.hrtime.bigint();
  const out = spawnSync(command, args, { env: { ...process.env, ...env }, encoding: 'utf8', maxBuffer: 1 << 26 });
  const elapsed = Number(process.hrtime.bigint() - t0) / 1e6;
  if (out.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${out.stderr}`);
  return { elapsed, stdout: out.stdout };
}

// The floor: libsodium in C++ (lumvo-phone) and curl, one process per stage.
function floor() {
  const root = path.resolve(import.meta.dirname, '../..');
  const phoneBin = path.join(root, 'build/bin/lumvo-phone');
  const env = { ...s };
  const ca = ['--cacert', process.env.NODE_EXTRA_CA_CERTS ?? '/var/lib/lumvo-dev-ca/ca.crt'];
  const enc = path.join(work, 'floor.enc');
  const seal = timed(phoneBin, ['--state', phone.state, 'encrypt-file', '--in', source, '--out', enc], env);
  const { fileKeyB64: fileKey, fileNonceB64: nonce } = JSON.parse(seal.stdout.trim().split("\n").pop());
  const objectUrl = `${s.BUCKET_ENDPOINT}/transfers/${desktop.session.user.id}/${randomUUID()}.enc`;
  const sig = ['--aws-sigv4', `aws:amz:${s.BUCKET_REGION}:s3`, '--user', `${s.BUCKET_ACCESS_KEY}:${s.BUCKET_SECRET_KEY}`, '-H', 'x-amz-content-sha256: UNSIGNED-PAYLOAD'];
  const upload = timed('curl', ['-sSf', ...ca, ...sig, '-H', 'Content-Type: application/octet-stream', '-T', enc, objectUrl], env);
  const create = timed('curl', ['-sSf', ...ca, '-X', 'POST', '-H', 'Content-Type: application/json', '-H', `Authorization: Bearer ${desktop.session.access_token}`,
    '--data', JSON.stringify({ receiver_device_id: phone.deviceId, sender_device_id: desktop.deviceRowId, transfer_type: 'text', encrypted_payload: '{}', file_size: 1, send_batch_id: randomUUID() }),
    `${backend.origin}/api/transfers`], env);
  const row = timed('curl', ['-sSf', ...ca, '-H', `apikey: ${s.SUPABASE_ANON_KEY}`, '-H', `Authorization: Bearer ${desktop.session.access_token}`,
    `${backend.origin}/rest/v1/transfers?select=id,content&receiver_device_id=eq.${desktop.deviceRowId}&limit=1`], env);
  const got = path.join(work, 'floor.got');
  const download = timed('curl', ['-sSf', ...ca, ...sig, '-o', got, objectUrl], env);
  const open = timed(phoneBin, ['--state', phone.state, 'decrypt-file', '--in', got, '--out', path.join(work, 'floor.out'), '--key', fileKey, '--nonce', nonce], env);
  return { seal: seal.elapsed, upload: upload.elapsed, create: create.elapsed, 'row read': row.elapsed, download: download.elapsed, open: open.elapsed };
}

try {
  // The popover registers this desktop under its own installation id once it sees the
  // session; the phone sends to that row.
  await app.invoke('main', 'plugin:event|emit', { event: 'lumvo-devices-refresh', payload: null });
  const storeRid = (await app.invoke('main', 'plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } })).value;
  const signedInRow = desktop.deviceRowId;
  desktop.deviceRowId = await waitUntil(async () => {
    const [rowId] = (await app.invoke('main', 'plugin:store|get', { rid: storeRid, key: 'desktop_device_row_id' })).value ?? [];
    return rowId && rowId !== signedInRow ? rowId : null;
  }, 'the popover to register this desktop', 20000);
  // The inbox subscribes a moment after the registration.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const received = [];
  const sent = [];
  const viaWindow = [];
  const floors = [];
  for (let i = 0; i < runs; i += 1) {
    received.push(await receiveInApp());
    sent.push(await sendInApp());
    try {
      viaWindow.push(await sendThroughWindow());
    } catch (error) {
      console.error('send through the send window failed:', error.message);
    }
    floors.push(floor());
  }
  const pick = (list, key) => median(list.map((r) => r[key]));
  const appSeal = pick(received, 'open');
  const sendStages = ['file read', 'seal', 'upload', 'create'];
  const windowed = viaWindow.length > 0;
  const sendApp = windowed
    ? { 'file read': pick(sent, 'file read'), seal: pick(viaWindow, 'seal'), upload: pick(viaWindow, 'upload'), create: pick(viaWindow, 'create') }
    : { 'file read': pick(sent, 'file read'), seal: appSeal, upload: pick(sent, 'upload'), create: pick(sent, 'create') };
  const recvStages = ['row read', 'download', 'open'];
  const recvApp = Object.fromEntries(recvStages.map((k) => [k, pick(received, k)]));
  const floorOf = Object.fromEntries(['seal', 'upload', 'create', 'row read', 'download', 'open'].map((k) => [k, pick(floors, k)]));

  console.log(`transfer of ${size} bytes, median of ${runs} runs (ms); floor = C libsodium + curl, one process per stage`);
  console.log('\nsend pipeline (in the send window\'s page)   app  floor');
  for (const k of sendStages) console.log(`  ${k.padEnd(40)} ${ms(sendApp[k])} ${ms(floorOf[k])}`);
  const sendTotal = sendStages.reduce((t, k) => t + sendApp[k], 0);
  const sendFloor = ['seal', 'upload', 'create'].reduce((t, k) => t + floorOf[k], 0);
  console.log(`  ${'total'.padEnd(40)} ${ms(sendTotal)} ${ms(sendFloor)}   ratio ${(sendTotal / sendFloor).toFixed(2)}`);
  console.log(windowed
    ? `  (file read: at the pick, through the bridge; seal (key, session, secret box), upload and create: the real send window's pipeline, press to last transfer ${ms(pick(viaWindow, 'total'))}; the floor's seal includes its file read)`
    : '  (seal: the WebAssembly secret box measured by the receive run\'s opening; the floor\'s seal includes its file read)');
  console.log('\nreceive pipeline ("transfer-incoming" to decrypted bytes)');
  for (const k of recvStages) console.log(`  ${k.padEnd(40)} ${ms(recvApp[k])} ${ms(floorOf[k])}`);
  const recvFloor = recvStages.reduce((t, k) => t + floorOf[k], 0);
  console.log(`  ${'total'.padEnd(40)} ${ms(pick(received, 'total'))} ${ms(recvFloor)}   ratio ${(pick(received, 'total') / recvFloor).toFixed(2)}`);
  console.log('\ngrowth of the web process\'s resident size over its size before the stage (MB; every window shares the process)');
  console.log(`  during the send stages  ${Math.round(pick(sent, 'peakMb'))}   during a receive  ${Math.round(pick(received, 'peakMb'))}   file ${Math.round(size / 1048576)} MiB`);
  if (windowed) console.log(`  during a press of Send in the send window (file already read)  ${Math.round(pick(viaWindow, 'peakMb'))}`);
} finally {
  await signOutDesktop(app).catch(() => undefined);
  await app.quit();
  phone.dispose();
  await backend.stop();
  rmSync(work, { recursive: true, force: true });
}
