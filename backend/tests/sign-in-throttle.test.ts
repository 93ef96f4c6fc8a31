import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { anonKey, signUp, startBackend, type Backend } from './support/backend';

// Repeated wrong passwords for one address are slowed down the way hosted auth services do.
let backend: Backend;

beforeAll(async () => {
  backend = await startBackend(['--sign-in-lockout', '2']);
});

afterAll(async () => {
  await backend?.stop();
});

const grant = (email: string, password: string) =>
  fetch(`${backend.origin}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: anonKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
const form = (email: string, password: string) =>
  fetch(`${backend.origin}/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ email, password }).toString(),
    redirect: 'manual',
  });

describe('sign-in throttle', () => {
  it('answers 429 after five wrong passwords for an address, for that address only, until the lockout passes', async () => {
    const victim = await signUp(backend);
    const bystander = await signUp(backend);
    for (let i = 0; i < 5; i++) {
      const res = await grant(victim.email, 'wrong password');
      expect(res.status, `attempt ${i + 1}`).toBe(400);
      expect(((await res.json()) as { error_code: string }).error_code).toBe('invalid_credentials');
    }
    // Even the right password waits now, through either sign-in path.
    const refused = await grant(victim.email, victim.password);
    expect(refused.status).toBe(429);
    expect(refused.headers.get('x-supabase-api-version')).toBe('2024-01-01');
    expect(await refused.json()).toMatchObject({ error_code: 'over_request_rate_limit' });
    expect((await form(victim.email, victim.password)).status).toBe(429);
    expect((await grant(bystander.email, bystander.password)).status).toBe(200);

    await new Promise((r) => setTimeout(r, 2100));
    expect((await grant(victim.email, victim.password)).status).toBe(200);
    // Each attempt hashes a password (a tenth of a second), slower while other suites run.
  }, 30_000);

  it('counts unknown addresses like known ones', async () => {
    const email = `nobody${Date.now()}@example.test`;
    for (let i = 0; i < 5; i++) expect((await grant(email, 'guess')).status).toBe(400);
    expect((await grant(email, 'guess')).status).toBe(429);
  }, 30_000);
});
