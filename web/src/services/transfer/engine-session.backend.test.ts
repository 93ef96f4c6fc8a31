/// <reference types="node" />
// A press whose stored access token expires within two minutes: the pipeline refreshes it
// before any request, every request carries the new token, and the window keeps it.
import { afterAll, beforeAll, expect, test, vi } from 'vitest';

import {
  desktopRegistration,
  registerDevice,
  signUp,
  startBackend,
  type Backend,
} from '../../../../backend/tests/support/backend.ts';
import { stubBuildSettings } from './backend-test-support.ts';
import type { DeviceRow } from '../device-rules.ts';

const storeValues = new Map<string, unknown>();
vi.mock('../../native/store.ts', async (importOriginal) =>
  (await import('../../test-support/memory-store.ts')).memoryStoreModule(await importOriginal(), storeValues),
);

const { sendPipelineServices } = await import('./engine-services.ts');
const { handleSend } = await import('./send-pipeline.ts');
const { generateTransferKeyPair, loadOrCreateTransferKeyPair } = await import('./keys.ts');

let backend: Backend;

beforeAll(async () => {
  // Tokens that live 100 seconds are "expiring" from the moment they are issued.
  backend = await startBackend(['--token-lifetime', '100']);
  stubBuildSettings(backend);
}, 30_000);

afterAll(async () => {
  vi.unstubAllEnvs();
  await backend?.stop();
});

test('a token close to expiry is refreshed before the first request and kept by the window', async () => {
  const account = await signUp(backend);
  const session = { access_token: account.accessToken, refresh_token: account.refreshToken, user: { id: account.userId, email: account.email } };
  storeValues.set('desktop_session', session);
  const me = await loadOrCreateTransferKeyPair();
  const myRow = await registerDevice(backend, account, desktopRegistration('session-test-desk', me.publicKeyB64));
  const other = await generateTransferKeyPair();
  const otherRow = await registerDevice(backend, account, desktopRegistration('session-test-other', other.publicKeyB64));
  const target: DeviceRow = { id: otherRow, name: 'Other', type: 'desktop', platform: 'linux', last_seen: null, is_active: true, public_key: other.publicKeyB64 };

  const authorizations: string[] = [];
  const dialogs: string[] = [];
  const base = sendPipelineServices();
  const win = {
    session: session as typeof session | null,
    myDeviceRowId: myRow as string | null,
    contentType: 'text' as const,
    textContent: 'fresh',
    urlContent: '',
    imageName: '',
    imageBytes: null,
    fileName: '',
    fileBytes: null,
    selectedIds: new Set([otherRow]),
    sending: false,
    canSend: () => true,
    otherDevices: () => [target],
    render: () => undefined,
  };
  await handleSend(win, {
    ...base,
    fetch: (url, init) => {
      authorizations.push((init.headers as Record<string, string>).Authorization!);
      return base.fetch(url, init);
    },
    showErrorDialog: async (text) => void dialogs.push(text),
    showNotification: async () => undefined,
    hideWindow: async () => undefined,
  });

  expect(dialogs).toEqual([]);
  const stored = storeValues.get('desktop_session') as typeof session;
  // Refresh tokens rotate; an access token issued within the same second may read alike.
  expect(stored.refresh_token).not.toBe(account.refreshToken);
  expect(authorizations).toEqual([`Bearer ${stored.access_token}`]);
  expect(win.session).toEqual(stored);
}, 30_000);
