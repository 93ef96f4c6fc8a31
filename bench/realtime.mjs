#!/usr/bin/env node
// Realtime benchmark of lumvo-backend. Prints:
//  1. fan-out latency: from sending a transfer creation request to the INSERT notice at a
//     subscriber of the receiver's inbox channel, median and 99th percentile over 1,000;
//  2. how many idle presence connections (two devices per account, each pulsing every
//     2.5 s on its account's private channel) one lumvo-backend holds while using under
//     50% of one core.
// Usage: bench/realtime.sh [--transfers 1000] [--max-connections 20000] [--step 1000]
// Needs build/bin/lumvo-backend and build/bin/lumvo-phone, and the local certificate
// authority in the system trust store (scripts/dev-certs.sh), which the wrapper tells Node to use.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { parseArgs } from 'node:util';
import WebSocket from 'ws';

const { values: opts } = parseArgs({
  options: {
    transfers: { type: 'string', default: '1000' },
    'max-connections': { type: 'string', default: '20000' },
    step: { type: 'string', default: '1000' },
    'sample-seconds': { type: 'string', default: '10' },
  },
});
const buildDir = resolve(process.env.LUMVO_BUILD_DIR ?? 'build');
const anonKey = process.env.SUPABASE_ANON_KEY ?? 'sb_publishable_LumvoLocalDevelopmentKey0000001';
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

async function startBackend() {
  const dataDir = mkdtempSync(join(tmpdir(), 'lumvo-bench-'));
  const child = spawn(join(buildDir, 'bin', 'lumvo-backend'), ['--port', '0', '--data-dir', dataDir], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const line = await new Promise((done) => createInterface({ input: child.stdout }).once('line', done));
  const match = /127\.0\.0\.1:(\d+).*admin token (\S+)/.exec(line);
  if (!match) throw new Error(`unexpected start line: ${line}`);
  const url = `https://localhost:${match[1]}`;
  return {
    url,
    port: Number(match[1]),
    pid: child.pid,
    stop() {
      child.kill('SIGTERM');
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond; // utime + stime
}

function phone(backend, state, ...args) {
  const env = { ...process.env, SUPABASE_URL: backend.url, LUMVO_WEB_ORIGIN: backend.url, BUCKET_ENDPOINT: `${backend.url}/storage/v1/s3` };
  const out = execFileSync(join(buildDir, 'bin', 'lumvo-phone'), ['--state', state, ...args], { env }).toString();
  return JSON.parse(out.trim().split('\n').pop());
}

async function account(backend, email) {
  const response = await fetch(`${backend.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: anonKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: 'benchmark password' }),
  });
  if (!response.ok) throw new Error(`signup ${response.status}: ${await response.text()}`);
  const session = await response.json();
  return { token: session.access_token, userId: session.user.id };
}

// A raw Phoenix client, lighter than the full library, for thousands of connections.
class Connection {
  constructor(backend) {
    this.ref = 0;
    this.pending = new Map();
    this.listeners = [];
    this.ws = new WebSocket(`wss://localhost:${backend.port}/realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0`);
    this.ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      const [, ref, , event, payload] = JSON.parse(data.toString());
      if (event === 'phx_reply' && this.pending.has(ref)) {
        this.pending.get(ref)(payload);
        this.pending.delete(ref);
      }
      for (const listener of this.listeners) listener(event, payload);
    });
    this.opened = new Promise((done, fail) => {
      this.ws.once('open', done);
      this.ws.once('error', fail);
    });
  }
  request(topic, event, payload, joinRef = null) {
    const ref = String(++this.ref);
    this.ws.send(JSON.stringify([joinRef ?? ref, ref, topic, event, payload]));
    return new Promise((done) => this.pending.set(ref, done));
  }
  async join(topic, config, token) {
    const joinRef = String(this.ref + 1);
    const reply = await this.request(topic, 'phx_join', { config, access_token: token });
    if (reply.status !== 'ok') throw new Error(`join ${topic}: ${JSON.stringify(reply)}`);
    this.joinRef = joinRef;
    return reply;
  }
  broadcast(topic, event, payload) {
    const ref = String(++this.ref);
    const body = Buffer.from(JSON.stringify(payload));
    const head = Buffer.from([3, this.joinRef.length, ref.length, topic.length, event.length, 0, 1]);
    this.ws.send(Buffer.concat([head, Buffer.from(this.joinRef + ref + topic + event), body]));
  }
  heartbeat() {
    this.ws.send(JSON.stringify([null, String(++this.ref), 'phoenix', 'heartbeat', {}]));
  }
  close() {
    this.ws.terminate();
  }
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

async function fanOutLatency(backend, count) {
  const state = mkdtempSync(join(tmpdir(), 'lumvo-bench-phone-'));
  phone(backend, state, 'signup', '--email', 'sender@bench.example', '--password', 'benchmark password');
  const sender = phone(backend, state, 'register', '--name', 'Sender');
  const session = JSON.parse(readFileSync(join(state, 'session.json'), 'utf8'));
  const receiverState = mkdtempSync(join(tmpdir(), 'lumvo-bench-phone-'));
  phone(backend, receiverState, 'signin', '--email', 'sender@bench.example', '--password', 'benchmark password');
  const receiver = phone(backend, receiverState, 'register', '--name', 'Receiver', '--type', 'web');
  const envelope = phone(backend, state, 'seal', '--to-key', receiver.public_key, '--text', 'benchmark').envelope;

  const subscriber = new Connection(backend);
  await subscriber.opened;
  const topic = `realtime:transfers_rx_${receiver.device_id}`;
  await subscriber.join(topic, {
    broadcast: { ack: false, self: false },
    presence: { key: '', enabled: false },
    postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'transfers', filter: `receiver_device_id=eq.${receiver.device_id}` }],
    private: false,
  }, session.access_token);

  const latencies = [];
  for (let i = 0; i < count; i++) {
    const batch = `bench-${i}`;
    const arrived = new Promise((done) => {
      subscriber.listeners = [(event, payload) => {
        if (event === 'postgres_changes' && payload.data.record.send_batch_id === batch) done(performance.now());
      }];
    });
    const started = performance.now();
    const response = await fetch(`${backend.url}/api/transfers`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${session.access_token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ receiver_device_id: receiver.device_id, sender_device_id: sender.device_id, transfer_type: 'text', encrypted_payload: envelope, file_size: 9, send_batch_id: batch }),
    });
    if (!response.ok) throw new Error(`transfer ${response.status}: ${await response.text()}`);
    await response.arrayBuffer();
    latencies.push((await arrived) - started);
  }
  subscriber.close();
  latencies.sort((a, b) => a - b);
  return { median: percentile(latencies, 50), p99: percentile(latencies, 99) };
}

async function presenceCapacity(backend, maxConnections, step, sampleSeconds) {
  const connections = [];
  let best = 0;
  let lastCpu = 0;
  const timers = [];
  for (let target = step; target <= maxConnections; target += step) {
    // Accounts are made in parallel batches: each sign-up costs a slow password hash.
    while (connections.length < target) {
      const batch = Math.min(32, (target - connections.length) / 2);
      const made = await Promise.all(
        Array.from({ length: batch }, (_, i) => account(backend, `bench${connections.length + 2 * i}@bench.example`)),
      );
      const opened = await Promise.all(made.flatMap(({ token, userId }) => [0, 1].map(async (device) => {
        const topic = `realtime:account_presence:${userId}`;
        const connection = new Connection(backend);
        await connection.opened;
        await connection.join(topic, { broadcast: { ack: false, self: true }, presence: { key: '', enabled: false }, postgres_changes: [], private: true }, token);
        return { connection, topic, deviceId: `${userId}-${device}` };
      })));
      for (const { connection, topic, deviceId } of opened) {
        // Spread the pulses over the 2.5 s period, as independent devices would.
        const start = setTimeout(() => {
          const every = setInterval(() => connection.broadcast(topic, 'pulse', { device_id: deviceId, at: new Date().toISOString() }), 2500);
          const beat = setInterval(() => connection.heartbeat(), 25_000);
          timers.push(every, beat);
        }, Math.random() * 2500);
        timers.push(start);
        connections.push(connection);
      }
    }
    await new Promise((r) => setTimeout(r, 3000));
    const before = cpuSeconds(backend.pid);
    const t0 = performance.now();
    await new Promise((r) => setTimeout(r, sampleSeconds * 1000));
    const share = (cpuSeconds(backend.pid) - before) / ((performance.now() - t0) / 1000);
    lastCpu = share;
    console.log(`  ${connections.length} pulsing connections: lumvo-backend at ${(share * 100).toFixed(1)}% of one core`);
    if (share >= 0.5) break;
    best = connections.length;
  }
  for (const timer of timers) clearInterval(timer);
  for (const connection of connections) connection.close();
  return { best, lastCpu, reachedLimit: lastCpu < 0.5 };
}

const backend = await startBackend();
try {
  const count = Number(opts.transfers);
  const latency = await fanOutLatency(backend, count);
  console.log(`realtime fan-out over ${count} transfers (creation request -> INSERT notice): median ${latency.median.toFixed(2)} ms, p99 ${latency.p99.toFixed(2)} ms`);
  const capacity = await presenceCapacity(backend, Number(opts['max-connections']), Number(opts.step), Number(opts['sample-seconds']));
  console.log(
    capacity.reachedLimit
      ? `idle presence connections under 50% of one core: at least ${capacity.best} (the benchmark's limit; the backend stayed at ${(capacity.lastCpu * 100).toFixed(1)}%)`
      : `idle presence connections under 50% of one core: ${capacity.best}`,
  );
} finally {
  backend.stop();
}
process.exit(0);
