/// <reference types="node" />
// For the engine's tests against a real lumvo-backend: the build settings pointed at a test
// backend.
import { vi } from 'vitest';

import { anonKey, s3, type Backend } from '../../../../backend/tests/support/backend.ts';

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
