/// <reference types="node" />
// For the engine's tests against a real lumvo-backend: the shared store file kept in
// memory, and the build settings pointed at a test backend.
import { vi } from 'vitest';

import { anonKey, s3, type Backend } from '../../../../backend/tests/support/backend.ts';
import type * as NativeStore from '../../native/store.ts';

export function memoryStoreModule(original: typeof NativeStore, values: Map<string, unknown>): typeof NativeStore {
  const store = {
    get: async (key: string) => values.get(key),
    set: async (key: string, value: unknown) => void values.set(key, value),
    delete: async (key: string) => values.delete(key),
    save: async () => undefined,
  };
  return { ...original, getAuthStore: async () => store, openAuthStore: async () => store };
}

// Stubs the seven build settings for `backend` and returns them.
export function stubBuildSettings(backend: Backend): Record<string, string> {
  const settings = {
    SUPABASE_URL: backend.origin,
    SUPABASE_ANON_KEY: anonKey,
    LUMVO_WEB_ORIGIN: backend.origin,
    BUCKET_ENDPOINT: `${backend.origin}/storage/v1/s3`,
    BUCKET_REGION: s3.region,
    BUCKET_ACCESS_KEY: s3.accessKeyId,
    BUCKET_SECRET_KEY: s3.secretAccessKey,
  };
  for (const [name, value] of Object.entries(settings)) vi.stubEnv(name, value);
  return settings;
}
