// The popover (window `main`), the hub of the front end. It shows the guest or the
// signed-in layout and, while signed in, runs this desktop's realtime work: the shared
// backend client, registration, presence, the transfer inbox and the device-list poll.
// Every refresh that finds a session starts a new run; the previous run's work is owned by
// its run store and torn down before anything new starts, so restarts never pile up.
import { onAppRefresh } from '../../foundation/app-refresh.ts';
import { errorMessageOf } from '../../foundation/errors.ts';
import { showNotification } from '../../native/commands.ts';
import { emitAuthChanged, emitSendOpen, onAuthChanged, onDevicesRefresh } from '../../native/events.ts';
import { exit } from '../../native/process.ts';
import { listenForSendReady } from '../../native/send-ready.ts';
import { createWindowAndWait, currentWindow, getWindow, onFocusChanged } from '../../native/windows.ts';
import { openAuthWindow, signInTitle, signInUrl, signUpTitle, signUpUrl } from '../../services/sign-in-pages.ts';
import { disposeBackendClient, getBackendClient, initBackendClient, requireBackendClient, type BackendClient } from '../../services/backend-client.ts';
import {
  deviceCountText,
  fetchDevices,
  fetchProfile,
  loadDeviceRowId,
  registerDesktopDevice,
  toDeviceListItem,
  type DeviceListItem,
  type UserProfile,
} from '../../services/devices.ts';
import { Presence, revokedToast, type PresenceClient, type PresenceChannel } from '../../services/presence.ts';
import { clearStoredSession, ensureFreshSession, isSessionRefused, loadStoredSession, type DesktopSession } from '../../services/session.ts';
import { applyTrayOnly, loadTrayOnly, saveTrayOnly } from '../../services/tray-only.ts';
import { renderInto } from '../../ui/markup.ts';
import { reportError } from '../../ui/report-error.ts';
import { WindowBase, type Run } from '../../ui/window-base.ts';
import { accountStripContent, renderAuthenticated, renderDevices, renderUnauthenticated, type MenuViewState, type QuickSendKind } from './views.ts';

export const deviceListPollIntervalMs = 45_000;
// How long a send window made on demand may take to announce that it listens.
export const sendReadyTimeoutMs = 10_000;

// A window the popover makes when it is missing: the root page, centred, decorated, hidden
// until the popover shows it.
const windowMadeOnDemand = { url: '/', resizable: true, center: true, visible: false, focus: true, decorations: true } as const;

// The inbox (and with it the transfer engine and libsodium's WebAssembly) loads with the
// first realtime run: the popover's class is part of the script every window runs, and the
// other windows must not start libsodium for it.
type InboxModule = typeof import('../../services/transfer/inbox.ts');
let inboxModule: InboxModule | null = null;

async function loadInbox(): Promise<InboxModule> {
  inboxModule ??= await import('../../services/transfer/inbox.ts');
  return inboxModule;
}

function notify(body: string): Promise<void> {
  return showNotification('Lumvo', body);
}

// Presence reaches the shared client only through these three calls.
function presenceClientOf(client: BackendClient): PresenceClient {
  return {
    channel: (name, options) => client.channel(name, options),
    removeChannel: (channel: PresenceChannel) => client.removeChannel(channel as ReturnType<BackendClient['channel']>),
    updateLastSeen: (rowId, userId, at) => client.from('devices').update({ last_seen: at }).eq('id', rowId).eq('user_id', userId),
  };
}

export class MenuWindow extends WindowBase {
  devices: DeviceListItem[] | null = null;
  session: DesktopSession | null = null;
  profile: UserProfile | null = null;
  trayOnly = true;
  pulseAtByDeviceId = new Map<string, number>();
  readonly presence: Presence;
  // The user whose devices `devices` holds; a different sign-in starts from a loading row.
  #devicesUserId: string | null = null;
  #run: Run | null = null;

  constructor() {
    super();
    this.presence = new Presence({
      requireClient: () => presenceClientOf(requireBackendClient()),
      currentClient: () => {
        const client = getBackendClient();
        return client ? presenceClientOf(client) : null;
      },
      notify,
      loadDeviceRowId,
      signOutRevoked: () => this.#signOutRevoked(),
      listenForWake: (wake) => {
        const onVisibility = (): void => {
          if (document.visibilityState === 'visible') wake();
        };
        document.addEventListener('visibilitychange', onVisibility);
        window.addEventListener('online', wake);
        window.addEventListener('pageshow', wake);
        return () => {
          document.removeEventListener('visibilitychange', onVisibility);
          window.removeEventListener('online', wake);
          window.removeEventListener('pageshow', wake);
        };
      },
    });
  }

  // The generation of the current run: it advances with every realtime start and every
  // signed-out refresh, and a run goes on only while it still holds the latest.
  get presenceGeneration(): number {
    return this.#run?.generation ?? 0;
  }

  protected async onMount(_root: HTMLElement): Promise<void> {
    const removeRefresh = onAppRefresh(() => this.refresh());
    this.disposables.addCallback(removeRefresh);
    this.disposables.addCallback(() => this.#stopRealtime());
    await this.own(onAuthChanged((payload) => void this.handleAuthChangedFromApp(payload.toast)));
    await this.own(onDevicesRefresh(() => void this.refresh()));
    void this.own(
      onFocusChanged((focused) => {
        if (!focused) return;
        this.presence.heartbeatNow();
        void this.refresh();
      }),
    ).catch((error: unknown) => console.warn('[menu] focus listener failed:', errorMessageOf(error)));
    await this.refresh();
  }

  async refresh(): Promise<void> {
    if (!this.root) return;
    let session = await loadStoredSession();
    this.trayOnly = await loadTrayOnly();
    this.profile = null;
    if (session) {
      try {
        session = await ensureFreshSession(session);
      } catch (error) {
        console.warn('[menu] session refresh failed:', errorMessageOf(error));
        if (await this.#signOutIfRefused(error)) return;
      }
    }
    this.session = session;
    if (!session) {
      this.#beginRun();
      this.#renderSignedOut();
      return;
    }
    if (this.#devicesUserId !== session.user.id) {
      this.devices = null;
      this.pulseAtByDeviceId = new Map();
    }
    // The layout shows at once, with a loading row until the first list arrives.
    this.#render();
    await this.loadDevicesAndProfile();
    void this.startAuthenticatedRealtime();
  }

  async handleAuthChangedFromApp(toast: string | undefined): Promise<void> {
    await this.refresh();
    if (typeof toast === 'string' && toast !== '') await notify(toast);
  }

  async loadDevicesAndProfile(): Promise<void> {
    const session = this.session;
    if (!session) return;
    try {
      const [profile, rows] = await Promise.all([fetchProfile(session), fetchDevices(session)]);
      if (this.session !== session) return;
      this.profile = profile;
      this.#setDevices(session, rows.map(toDeviceListItem));
    } catch (error) {
      if (this.session !== session) return;
      if (await this.#signOutIfRefused(error)) return;
      void notify(`Could not load account data: ${errorMessageOf(error)}`).catch(() => {});
      // A list shown before stays; a list never loaded becomes an empty one.
      if (this.devices === null) this.#setDevices(session, []);
    }
    this.#updateAccountStrip();
    this.refreshDeviceListDom();
  }

  async startAuthenticatedRealtime(): Promise<void> {
    if (!this.session) return;
    const run = this.#beginRun();
    let session: DesktopSession;
    try {
      session = await ensureFreshSession(await this.#renewedSinceRead(this.session));
    } catch (error) {
      console.warn('[menu] realtime session refresh failed:', errorMessageOf(error));
      if (run.isCurrent()) await this.#signOutIfRefused(error);
      return;
    }
    if (!run.isCurrent()) return;
    this.session = session;
    try {
      await initBackendClient(session);
      const rowId = await registerDesktopDevice(session);
      if (!run.isCurrent()) return;
      await this.presence.start(session, rowId, (pulses) => {
        if (!run.isCurrent()) return;
        this.pulseAtByDeviceId = pulses;
        this.refreshDeviceListDom();
      });
      if (!run.isCurrent()) return;
      try {
        await (await loadInbox()).startTransferInbox(session, rowId);
      } catch (error) {
        if (!run.isCurrent()) return;
        await notify(`Could not subscribe to incoming transfers: ${errorMessageOf(error)}`);
      }
    } catch (error) {
      if (run.isCurrent()) await notify(`Could not start presence: ${errorMessageOf(error)}`);
      return;
    }
    if (!run.isCurrent()) return;
    void this.pollDevicesFromApi();
    const poll = setInterval(() => void this.pollDevicesFromApi(), deviceListPollIntervalMs);
    run.disposables.addCallback(() => clearInterval(poll));
  }

  // The load before the run may have met a 401 and renewed the session in the store (the
  // backend expired its access tokens); the session read before it would start the run with
  // a token the backend refuses, and presence and the inbox would stay down until the next
  // refresh. The same user's stored session is the newest one.
  async #renewedSinceRead(session: DesktopSession): Promise<DesktopSession> {
    const stored = await loadStoredSession().catch(() => null);
    return stored !== null && stored.user.id === session.user.id ? stored : session;
  }

  async pollDevicesFromApi(): Promise<void> {
    const session = this.session;
    if (!session || !this.root) return;
    try {
      const rows = await fetchDevices(session);
      if (this.session !== session) return;
      this.#setDevices(session, rows.map(toDeviceListItem));
      this.refreshDeviceListDom();
    } catch (error) {
      console.warn('[lumvo menu] device list poll failed:', errorMessageOf(error));
      if (this.session === session) await this.#signOutIfRefused(error);
    }
  }

  // Replaces only the device rows and the status line, so switches, scrolling and hover
  // stay as they are while pulses arrive every 2.5 s.
  refreshDeviceListDom(): void {
    const root = this.root;
    if (!root || !this.session) return;
    const list = root.querySelector('#device-list');
    if (list) renderInto(list, renderDevices(this.#viewState()));
    const status = root.querySelector('.app-status');
    if (status && this.devices !== null) status.textContent = deviceCountText(this.devices.length, true);
    this.#bindDeviceListClicks();
  }

  async openSendWindow(kind: QuickSendKind): Promise<void> {
    try {
      let window = await getWindow('send');
      if (!window) {
        // Listen before the window exists: its page may announce itself very early.
        const handshake = await listenForSendReady(sendReadyTimeoutMs);
        try {
          window = await createWindowAndWait('send', { ...windowMadeOnDemand, title: 'Send', width: 420, height: 640, minWidth: 380, minHeight: 520 });
          if (!(await handshake.ready)) console.warn('[menu] send window did not announce itself; sending its kind anyway');
        } finally {
          handshake.dispose();
        }
      }
      await emitSendOpen({ contentType: kind });
      await window.show();
      await window.setFocus();
    } catch (error) {
      await notify(errorMessageOf(error)).catch(() => {});
    }
  }

  async openWindow(label: 'qr-pairing' | 'settings' | 'transfer-history' | 'help'): Promise<void> {
    try {
      let window = await getWindow(label);
      if (!window && label === 'qr-pairing') {
        window = await createWindowAndWait(label, { ...windowMadeOnDemand, title: 'QR Code', width: 400, height: 645 });
      }
      if (!window) {
        console.warn(`WebviewWindow not found: ${label}`);
        return;
      }
      await window.show();
      await window.setFocus();
    } catch (error) {
      console.error('Failed to open window:', error);
    }
  }

  async signOut(): Promise<void> {
    await clearStoredSession();
    await emitAuthChanged({});
  }

  // Starts a new run; the previous one's work (poll, and the page's shared services, in
  // the order that lets channels leave through the client before it is dropped) stops.
  #beginRun(): Run {
    const run = this.beginRun();
    this.#run = run;
    run.disposables.addCallback(() => this.#stopRealtime());
    return run;
  }

  #stopRealtime(): void {
    inboxModule?.stopTransferInbox();
    this.presence.stop();
    disposeBackendClient();
  }

  async #signOutRevoked(): Promise<void> {
    this.#beginRun();
    await clearStoredSession();
    await notify(revokedToast);
    await emitAuthChanged({ toast: revokedToast });
  }

  // A refresh token that the auth service refused ends this desktop's sign-in wherever the
  // popover meets it (its own renewal, or the one a web-API call makes after a 401), even
  // while the access token still looks fresh. Like Sign Out it is local and silent; a
  // network failure or a 5xx keeps the session and never gets here. Returns whether it
  // signed out.
  async #signOutIfRefused(error: unknown): Promise<boolean> {
    if (!isSessionRefused(error)) return false;
    this.#beginRun();
    this.session = null;
    await clearStoredSession();
    this.#renderSignedOut();
    // The sign-out has happened here; other windows learn of it through the event.
    await emitAuthChanged({}).catch((failure: unknown) => console.warn('[menu] announcing the sign-out failed:', errorMessageOf(failure)));
    return true;
  }

  #renderSignedOut(): void {
    this.devices = null;
    this.#devicesUserId = null;
    this.pulseAtByDeviceId = new Map();
    this.#render();
  }

  #setDevices(session: DesktopSession, devices: DeviceListItem[]): void {
    this.devices = devices;
    this.#devicesUserId = session.user.id;
  }

  #viewState(): MenuViewState {
    return {
      sessionEmail: this.session?.user.email ?? null,
      profileEmail: typeof this.profile?.email === 'string' ? this.profile.email : null,
      trayOnly: this.trayOnly,
      devices: this.devices,
      pulses: this.pulseAtByDeviceId,
      now: Date.now(),
    };
  }

  #render(): void {
    const root = this.root;
    if (!root) return;
    const state = this.#viewState();
    renderInto(root, this.session ? renderAuthenticated(state) : renderUnauthenticated(state));
    this.#attachListeners(root);
  }

  #updateAccountStrip(): void {
    const strip = this.root?.querySelector('#account-strip');
    if (strip) renderInto(strip, accountStripContent(this.#viewState()));
  }

  #attachListeners(root: HTMLElement): void {
    const on = (id: string, action: () => unknown, event = 'click'): void => {
      root.querySelector(`#${id}`)?.addEventListener(event, () => void action());
    };
    on('popover-backdrop', () => currentWindow().hide());
    on('header-qr-btn', () => this.openWindow('qr-pairing'));
    on('quit-btn', () => exit(0));
    const trayOnlyBox = root.querySelector<HTMLInputElement>('#tray-only-checkbox');
    trayOnlyBox?.addEventListener('change', () => void this.#setTrayOnly(trayOnlyBox.checked));

    if (root.querySelector('#sign-in-btn') && root.querySelector('#sign-up-btn')) {
      const signIn = (): Promise<void> => openAuthWindow(signInUrl(), signInTitle).catch(reportError);
      for (const id of ['sign-in-btn', 'guest-qs-text', 'guest-qs-url', 'guest-qs-image', 'guest-qs-file', 'guest-history-btn']) on(id, signIn);
      on('sign-up-btn', () => openAuthWindow(signUpUrl(), signUpTitle).catch(reportError));
      on('guest-help-btn', () => this.openWindow('help'));
      on('guest-update-btn', () => notify('Checked for updates (no update channel configured yet).').catch(() => {}));
      return;
    }
    on('settings-btn', () => this.openWindow('settings'));
    on('history-btn', () => this.openWindow('transfer-history'));
    on('help-btn', () => this.openWindow('help'));
    on('sign-out-btn', () => this.signOut());
    for (const kind of ['text', 'url', 'image', 'file'] as const) on(`menu-qs-${kind}`, () => this.openSendWindow(kind));
    this.#bindDeviceListClicks();
  }

  #bindDeviceListClicks(): void {
    const list = this.root?.querySelector('#device-list');
    list?.querySelectorAll<HTMLElement>('.device-item[data-device-id]').forEach((row) => {
      row.addEventListener('click', () => console.log('Device clicked:', row.dataset.deviceId));
    });
  }

  async #setTrayOnly(trayOnly: boolean): Promise<void> {
    this.trayOnly = trayOnly;
    await saveTrayOnly(trayOnly);
    await applyTrayOnly(trayOnly);
  }
}
