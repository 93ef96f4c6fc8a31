// supabase-js clients as the desktop's front end makes them, with the Node WebSocket.
import { createClient, type RealtimeChannel, type SupabaseClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { anonKey, type Backend, s3 } from '../support/backend';

// The settings a lumvo-phone needs to reach this backend.
export function phoneEnv(backend: Backend): NodeJS.ProcessEnv {
  return {
    SUPABASE_URL: backend.origin,
    SUPABASE_ANON_KEY: anonKey,
    LUMVO_WEB_ORIGIN: backend.origin,
    BUCKET_ENDPOINT: `${backend.origin}/storage/v1/s3`,
    BUCKET_REGION: s3.region,
    BUCKET_ACCESS_KEY: s3.accessKeyId,
    BUCKET_SECRET_KEY: s3.secretAccessKey,
  };
}

// Flips the realtime switches of the admin interface; answers the reply.
export async function setSwitches(backend: Backend, switches: Record<string, unknown>): Promise<unknown> {
  const response = await backend.admin('/admin/realtime', { method: 'POST', body: JSON.stringify(switches) });
  const body = await response.text();
  if (!response.ok) throw new Error(`admin switches: ${response.status} ${body}`);
  return JSON.parse(body);
}

export type Status = 'SUBSCRIBED' | 'CHANNEL_ERROR' | 'TIMED_OUT' | 'CLOSED';

export function makeClient(backend: Backend, token?: string, heartbeatIntervalMs?: number): SupabaseClient {
  const client = createClient(backend.origin, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket as never, ...(heartbeatIntervalMs ? { heartbeatIntervalMs } : {}) },
  });
  if (token) void client.realtime.setAuth(token);
  return client;
}

// Every status a channel reports, with the error text that came with it.
export class StatusLog {
  readonly entries: { status: Status; error?: string }[] = [];
  private waiters: (() => void)[] = [];

  record = (status: `${Status}`, error?: Error) => {
    this.entries.push({ status: status as Status, error: error?.message });
    for (const wake of this.waiters.splice(0)) wake();
  };

  // Resolves with the entry once `count` reports of `status` have arrived.
  async next(status: Status, count = 1, timeoutMs = 15_000): Promise<{ status: Status; error?: string }> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const matching = this.entries.filter((e) => e.status === status);
      if (matching.length >= count) return matching[count - 1];
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no ${status} #${count}; saw ${JSON.stringify(this.entries)}`);
      await new Promise<void>((wake) => {
        const timer = setTimeout(wake, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          wake();
        });
      });
    }
  }

  // The first outcome of a join.
  first(): Promise<{ status: Status; error?: string }> {
    return Promise.race(
      (['SUBSCRIBED', 'CHANNEL_ERROR', 'TIMED_OUT'] as Status[]).map((s) => this.next(s)),
    );
  }
}

export function subscribe(channel: RealtimeChannel, timeoutMs?: number): StatusLog {
  const log = new StatusLog();
  channel.subscribe(log.record, timeoutMs);
  return log;
}

// Collects what arrives and waits for a count.
export class Inbox<T> {
  readonly items: T[] = [];
  push = (item: T) => {
    this.items.push(item);
  };
  async atLeast(count: number, timeoutMs = 10_000): Promise<T[]> {
    const deadline = Date.now() + timeoutMs;
    while (this.items.length < count) {
      if (Date.now() > deadline) throw new Error(`only ${this.items.length} of ${count} arrived`);
      await new Promise((r) => setTimeout(r, 20));
    }
    return this.items;
  }
}

export const settle = (ms = 500) => new Promise((r) => setTimeout(r, ms));
