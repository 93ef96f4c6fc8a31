// The front end's services against a real lumvo-backend (started by the test on a free
// port), with the store plugin replaced by the in-memory store every window of a process
// shares. A "window" is a fresh import of the modules: its own refresh slot and shared
// backend client, the same store.
import { vi } from 'vitest';

import { anonKey, startBackend, type Backend } from '../../backend/tests/support/backend.ts';

export { anonKey, signUp, type Account, type Backend } from '../../backend/tests/support/backend.ts';

export class MemoryStore {
  values = new Map<string, unknown>();
  saves = 0;
  failSaves = false;
  async get(key: string): Promise<unknown> {
    return structuredClone(this.values.get(key));
  }
  async set(key: string, value: unknown): Promise<void> {
    this.values.set(key, structuredClone(value));
  }
  async delete(key: string): Promise<boolean> {
    return this.values.delete(key);
  }
  async save(): Promise<void> {
    if (this.failSaves) throw new Error('store save failed');
    this.saves += 1;
  }
}

// The store of the simulated process. Kept on globalThis so that every fresh import of
// the modules (another window) finds the same one.
export function processStore(): MemoryStore {
  const holder = globalThis as { lumvoTestStore?: MemoryStore };
  holder.lumvoTestStore ??= new MemoryStore();
  return holder.lumvoTestStore;
}

export function resetProcessStore(): MemoryStore {
  (globalThis as { lumvoTestStore?: MemoryStore }).lumvoTestStore = new MemoryStore();
  return processStore();
}

export async function startTestBackend(args: string[] = []): Promise<Backend> {
  const backend = await startBackend(args);
  vi.stubEnv('SUPABASE_URL', backend.origin);
  vi.stubEnv('SUPABASE_ANON_KEY', anonKey);
  vi.stubEnv('LUMVO_WEB_ORIGIN', backend.origin);
  return backend;
}

export interface LoggedRequest {
  method: string;
  path: string;
  query: string;
  body: string;
  kind?: string;
  seq?: number;
  time?: string;
  // A WebSocket upgrade: "accepted", "refused" or "held".
  outcome?: string;
  // A realtime frame a client sent: [join ref, ref, topic, event, payload].
  frame?: [string | null, string | null, string, string, unknown];
}

export async function requestLog(backend: Backend, since = 0): Promise<LoggedRequest[]> {
  const res = await backend.admin(`/admin/requests?since=${since}`);
  const answer = (await res.json()) as LoggedRequest[] | { requests: LoggedRequest[] };
  return Array.isArray(answer) ? answer : answer.requests;
}

export async function clearRequestLog(backend: Backend): Promise<void> {
  await backend.admin('/admin/requests', { method: 'DELETE' });
}

export async function addFault(backend: Backend, rule: Record<string, unknown>): Promise<void> {
  const res = await backend.admin('/admin/faults', { method: 'POST', body: JSON.stringify(rule) });
  if (!res.ok) throw new Error(`fault: ${res.status} ${await res.text()}`);
}

export async function clearFaults(backend: Backend): Promise<void> {
  await backend.admin('/admin/faults', { method: 'DELETE' });
}

export const refreshRequests = (log: LoggedRequest[]): LoggedRequest[] =>
  log.filter((entry) => entry.method === 'POST' && entry.path === '/auth/v1/token');

// An access token without an expiry counts as expiring, so a session holding one is
// refreshed on its next use while its refresh token is real.
export const expiringAccessToken = 'eyJhbGciOiJub25lIn0.e30.sig';
