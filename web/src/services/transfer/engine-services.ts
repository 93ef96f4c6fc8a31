// The real services behind the pipelines and the inbox: the session, the store, the
// backend clients, the native dialog, notification and windows. The pipelines take them as
// one record so that their tests can run every path without a webview.

import { errorMessageOf } from '../../foundation/errors.ts';
import { showNotification } from '../../native/commands.ts';
import { message } from '../../native/dialog.ts';
import { emitTo } from '../../native/events.ts';
import { createWindowAndWait, currentWindow, getWindow } from '../../native/windows.ts';
import { createStandaloneClient, disposeClient, type BackendClient, getBackendClient, requireBackendClient } from '../backend-client.ts';
import { getWebOrigin } from '../build-settings.ts';
import { loadDeviceRowId } from '../devices.ts';
import { ensureFreshSession, loadStoredSession, renewRefusedSession } from '../session.ts';
import type { InboxClient, InboxServices } from './inbox-core.ts';
import { loadOrCreateTransferKeyPair } from './keys.ts';
import type { ReceiveClient, ReceivePipelineServices } from './receive-pipeline.ts';
import type { SendPipelineServices } from './send-pipeline.ts';

// The blob store client is a chunk of its own ("transfer-blob-s3"), loaded on first use.
const loadBlobStore = () => import('./transfer-blob-s3.ts');

export function sendPipelineServices(): SendPipelineServices {
  return {
    loadOrCreateTransferKeyPair,
    ensureFreshSession,
    renewRefusedSession,
    getWebOrigin,
    loadBlobStore,
    fetch: (url, init) => fetch(url, init),
    showErrorDialog: async (text) => {
      await message(text, { title: 'Lumvo', kind: 'error' });
    },
    showNotification,
    hideWindow: () => currentWindow().hide(),
    randomUUID: () => crypto.randomUUID(),
    errorMessageOf,
  };
}

export function receivePipelineServices(): ReceivePipelineServices {
  return {
    loadStoredSession,
    ensureFreshSession,
    renewRefusedSession,
    loadDeviceRowId,
    loadOrCreateTransferKeyPair,
    createRunClient: () => createStandaloneClient() as unknown as ReceiveClient,
    disposeRunClient: (client) => disposeClient(client as unknown as BackendClient),
    loadBlobStore,
    errorMessageOf,
  };
}

export function inboxServices(): InboxServices {
  return {
    requireBackendClient: () => requireBackendClient() as unknown as InboxClient,
    getBackendClient: () => getBackendClient() as unknown as InboxClient | null,
    findWindow: getWindow,
    createWindow: (label, options) => createWindowAndWait(label, options),
    emitTo,
    delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    now: () => Date.now(),
  };
}
