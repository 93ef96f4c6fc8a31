// The real services behind the pairing window.
import type { Disposable } from '../../foundation/disposables.ts';
import { generateQrCode } from '../../native/commands.ts';
import { emitAuthChanged, emitDevicesRefresh } from '../../native/events.ts';
import { currentWindow, onFocusChanged } from '../../native/windows.ts';
import { exchangeDesktopAuthCode } from '../../services/sign-in-pages.ts';
import { createStandaloneClient, disposeClient, getWebOrigin } from '../../services/backend-client.ts';
import { getDeviceLabels, getInstallationId } from '../../services/devices.ts';
import { ensureFreshSession, loadStoredSession, saveStoredSession } from '../../services/session.ts';
import { subscribePairingWakeup, type WakeupClient } from './pairing-wakeup.ts';
import type { FetchLike } from './pairing-api.ts';
import type { DesktopSession } from '../../foundation/session-rules.ts';

// Everything the window reaches outside itself; the defaults are the real services.
export interface PairingDeps {
  loadStoredSession(): Promise<DesktopSession | null>;
  ensureFreshSession(session: DesktopSession): Promise<DesktopSession>;
  saveStoredSession(session: DesktopSession): Promise<void>;
  exchangeDesktopAuthCode(code: string): Promise<DesktopSession>;
  getWebOrigin(): string;
  getInstallationId(): Promise<string>;
  getDeviceName(): Promise<string>;
  fetch: FetchLike;
  randomBytes(bytes: Uint8Array): Uint8Array;
  generateQrCode(data: string): Promise<string>;
  // Joins the wake-up channel of `channelId`; resolves once the join is confirmed.
  subscribeWakeup(channelId: string, onPayload: (payload: Record<string, unknown>) => void): Promise<Disposable>;
  emitAuthChanged(payload: { toast?: string }): Promise<void>;
  emitDevicesRefresh(): Promise<void>;
  closeWindow(): Promise<void>;
  reloadPage(): void;
  // Calls `handler` whenever the window is shown or gains focus.
  onWindowShown(handler: () => void): Promise<() => Promise<void>>;
  now(): number;
}

// Every flow gets a client of its own, without a session: the channel is public and the
// join carries the publishable key alone.
function createPairingWakeupClient(): WakeupClient {
  const client = createStandaloneClient();
  return {
    channel: (name, options) => client.channel(name, options),
    removeChannel: (channel) => client.removeChannel(channel as ReturnType<typeof client.channel>),
    dispose: () => disposeClient(client),
  };
}

function subscribeWakeup(channelId: string, onPayload: (payload: Record<string, unknown>) => void): Promise<Disposable> {
  return subscribePairingWakeup(createPairingWakeupClient(), channelId, onPayload);
}

// Shown windows are told by focus and by the page becoming visible; either may come alone.
async function onWindowShown(handler: () => void): Promise<() => Promise<void>> {
  const onVisibility = (): void => {
    if (document.visibilityState === 'visible') handler();
  };
  document.addEventListener('visibilitychange', onVisibility);
  let removeFocus: () => Promise<void>;
  try {
    removeFocus = await onFocusChanged((focused) => {
      if (focused) handler();
    });
  } catch (error) {
    document.removeEventListener('visibilitychange', onVisibility);
    throw error;
  }
  return async () => {
    document.removeEventListener('visibilitychange', onVisibility);
    await removeFocus();
  };
}

export function defaultPairingDeps(): PairingDeps {
  return {
    loadStoredSession,
    ensureFreshSession,
    saveStoredSession,
    exchangeDesktopAuthCode,
    getWebOrigin,
    getInstallationId,
    getDeviceName: async () => (await getDeviceLabels()).deviceName,
    fetch: (input, init) => fetch(input, init),
    randomBytes: (bytes) => crypto.getRandomValues(bytes),
    generateQrCode,
    subscribeWakeup,
    emitAuthChanged,
    emitDevicesRefresh,
    // The window has no close handler of its own, so the close request destroys it.
    closeWindow: () => currentWindow().close(),
    reloadPage: () => window.location.reload(),
    onWindowShown,
    now: () => Date.now(),
  };
}
