// The pairing window (`qr-pairing`): shows a QR code that a signed-in phone scans, either
// to add this desktop to the account (signed in here) or to sign this desktop in (signed
// out here), and watches the pairing channel until the phone is done.
import { errorMessageOf } from '../../foundation/errors.ts';
import { renderInto } from '../../ui/markup.ts';
import { WindowBase, type Run } from '../../ui/window-base.ts';
import { defaultPairingDeps, type PairingDeps } from './pairing-deps.ts';
import { getPairingStatus, postPairingStart } from './pairing-api.ts';
import {
  channelIdOfStartReply,
  interpretStatusReply,
  isWakeupFor,
  newPollSecret,
  pairingPollIntervalMs,
  pairingQrPayload,
  shouldRenewOnShow,
  type FlowState,
  type PairingMode,
} from './pairing-rules.ts';
import {
  pairedPanelClass,
  pairingIds,
  qrErrorBlock,
  qrPlaceholder,
  renderPairedCard,
  renderPairingError,
  renderPairingView,
} from './pairing-view.ts';

export const signedInToast = 'Signed in and paired successfully!';
export const shellClass = 'is-qr-pairing-shell';

// One pairing: a channel, its poll secret and where it stands.
interface Flow {
  readonly run: Run;
  readonly mode: PairingMode;
  readonly channelId: string;
  readonly pollSecret: string;
  readonly qrPayload: string;
  readonly startedAt: number;
  state: FlowState;
  wakeupNotice: string;
}

export class QRPairingWindow extends WindowBase {
  #deps: PairingDeps | null;
  #flow: Flow | null = null;
  #settingUp = false;
  #showCheck: Promise<void> | null = null;

  // The fields other parts of the application know the flow by.
  qrPayload = '';
  mode: PairingMode = 'add_device';
  pollSecret = '';
  channelId = '';

  constructor(deps?: PairingDeps) {
    super();
    this.#deps = deps ?? null;
  }

  #getDeps(): PairingDeps {
    this.#deps ??= defaultPairingDeps();
    return this.#deps;
  }

  protected async onMount(root: HTMLElement): Promise<void> {
    for (const element of [document.documentElement, document.body, root]) {
      element.classList.add(shellClass);
    }
    const deps = this.#getDeps();
    await this.own(deps.onWindowShown(() => void this.onShown()));
    await this.#setupAndRender(root);
  }

  // The header's refresh button: a new flow, mode chosen again from the stored session.
  async onRefresh(): Promise<void> {
    const root = this.root ?? document.getElementById('app');
    if (!root) return;
    await this.#setupAndRender(root);
  }

  // The window was shown or focused. It is made at application start and channels end
  // after five minutes, so a flow that the server ended or that is about to end is
  // replaced; a waiting one is asked at once whether the server still knows it.
  async onShown(): Promise<void> {
    const flow = this.#flow;
    if (this.#settingUp || !flow) return;
    const deps = this.#getDeps();
    if (shouldRenewOnShow(flow.state, flow.startedAt, deps.now())) {
      await this.onRefresh();
      return;
    }
    if (flow.state === 'waiting' && !this.#showCheck) {
      this.#showCheck = this.#check(flow, { renewWhenEnded: true }).finally(() => {
        this.#showCheck = null;
      });
      await this.#showCheck;
    }
  }

  async #setupAndRender(root: HTMLElement): Promise<void> {
    // A new run ends the previous flow: its timer and its wake-up channel go with it.
    const run = this.beginRun();
    this.#flow = null;
    this.#settingUp = true;
    let flow: Flow;
    try {
      flow = await this.#setupFlow(run);
    } catch (error) {
      if (!run.isCurrent()) return;
      this.#settingUp = false;
      renderInto(root, renderPairingError(errorMessageOf(error)));
      document.getElementById(pairingIds.retryButton)?.addEventListener('click', () => this.#getDeps().reloadPage());
      return;
    }
    if (!run.isCurrent()) return;
    this.#settingUp = false;
    renderInto(root, renderPairingView(flow.mode, flow.wakeupNotice));
    document.getElementById(pairingIds.refreshButton)?.addEventListener('click', () => void this.onRefresh());
    await this.#generateQR(flow);
  }

  async #setupFlow(run: Run): Promise<Flow> {
    this.pollSecret = '';
    this.channelId = '';
    const deps = this.#getDeps();
    const stored = await deps.loadStoredSession();
    const mode: PairingMode = stored ? 'add_device' : 'desktop_auth';
    const origin = deps.getWebOrigin();
    const installationId = await deps.getInstallationId();
    let deviceName: string | undefined;
    let accessToken: string | undefined;
    if (stored) {
      deviceName = await deps.getDeviceName();
      // A stored token is often an hour old when the window starts its flow; the start
      // request would be refused with 401.
      accessToken = (await deps.ensureFreshSession(stored)).access_token;
    }
    const pollSecret = newPollSecret(deps.randomBytes);
    const reply = await postPairingStart({ origin, mode, installationId, pollSecret, deviceName, accessToken }, deps.fetch);
    const channelId = channelIdOfStartReply(reply.httpStatus, reply.body);
    const flow: Flow = {
      run,
      mode,
      channelId,
      pollSecret,
      qrPayload: pairingQrPayload(channelId),
      startedAt: deps.now(),
      state: 'setting-up',
      wakeupNotice: '',
    };
    if (run.isCurrent()) {
      this.mode = mode;
      this.pollSecret = pollSecret;
      this.channelId = channelId;
      this.qrPayload = flow.qrPayload;
      this.#flow = flow;
    }
    await this.#attachWakeupHandlers(flow, deps);
    return flow;
  }

  async #attachWakeupHandlers(flow: Flow, deps: PairingDeps): Promise<void> {
    try {
      const subscription = await deps.subscribeWakeup(flow.channelId, (payload) => {
        if (this.#isLive(flow) && isWakeupFor(flow.mode, payload)) {
          void this.#check(flow);
        }
      });
      // Disposed at once when a newer setup has taken over meanwhile.
      flow.run.disposables.add(subscription);
    } catch (error) {
      flow.wakeupNotice = `Realtime unavailable (${errorMessageOf(error)}). Using slow status checks.`;
    }
    if (!flow.run.isCurrent()) return;
    flow.state = 'waiting';
    void this.#check(flow);
    flow.run.disposables.interval(() => void this.#check(flow), pairingPollIntervalMs);
  }

  #isLive(flow: Flow): boolean {
    return flow.run.isCurrent() && flow === this.#flow && flow.state === 'waiting';
  }

  // Ends the flow's timer and wake-up channel; the flow stays on screen in `state`.
  #tearDown(flow: Flow, state: FlowState): void {
    flow.state = state;
    flow.run.disposables.clear();
  }

  // One status check. Checks overlap (the timer, wake-ups, a shown window); a reply that
  // arrives after its flow ended or was replaced is dropped, so a one-time code is
  // exchanged once and a late "pending" cannot clear the text of an ended flow.
  async #check(flow: Flow, options: { renewWhenEnded?: boolean } = {}): Promise<void> {
    if (!this.#isLive(flow)) return;
    const deps = this.#getDeps();
    let outcome;
    try {
      const reply = await getPairingStatus(deps.getWebOrigin(), flow.channelId, flow.pollSecret, deps.fetch);
      if (!this.#isLive(flow)) return;
      outcome = interpretStatusReply(flow.mode, reply.httpStatus, reply.body);
    } catch (error) {
      if (this.#isLive(flow)) this.setNetworkMessage(errorMessageOf(error));
      return;
    }
    switch (outcome.kind) {
      case 'failed':
        if (outcome.ended) this.#tearDown(flow, 'ended');
        this.setNetworkMessage(outcome.text);
        if (outcome.ended && options.renewWhenEnded) await this.onRefresh();
        return;
      case 'paired':
        this.#tearDown(flow, 'paired');
        this.applyAddDevicePairedUi();
        try {
          await deps.emitDevicesRefresh();
        } catch (error) {
          this.setNetworkMessage(errorMessageOf(error));
        }
        return;
      case 'ready':
        this.setNetworkMessage('');
        this.#tearDown(flow, 'signed-in');
        try {
          const session = await deps.exchangeDesktopAuthCode(outcome.code);
          await deps.saveStoredSession(session);
          await deps.emitAuthChanged({ toast: signedInToast });
          await deps.closeWindow();
        } catch (error) {
          flow.state = 'ended';
          this.setNetworkMessage(errorMessageOf(error));
        }
        return;
      case 'waiting':
        this.setNetworkMessage('');
        return;
    }
  }

  applyAddDevicePairedUi(): void {
    this.setNetworkMessage('');
    document.getElementById(pairingIds.whitePanel)?.classList.add(pairedPanelClass);
    const area = document.getElementById(pairingIds.qrArea);
    if (area) renderInto(area, renderPairedCard());
    for (const id of [pairingIds.instruction, pairingIds.timerRow]) {
      const element = document.getElementById(id);
      if (element) element.hidden = true;
    }
  }

  async #generateQR(flow: Flow): Promise<void> {
    const area = document.getElementById(pairingIds.qrArea);
    if (!area) throw new Error('Missing #qr-code container');
    renderInto(area, qrPlaceholder());
    const deps = this.#getDeps();
    let svg: string;
    try {
      svg = await deps.generateQrCode(flow.qrPayload);
    } catch (error) {
      if (flow.run.isCurrent() && area.isConnected) renderInto(area, qrErrorBlock(errorMessageOf(error)));
      return;
    }
    // The phone may have finished while the code was drawn: the paired card stays.
    if (flow.run.isCurrent() && area.isConnected && flow.state !== 'paired') {
      area.innerHTML = svg;
    }
  }

  setNetworkMessage(text: string): void {
    const line = document.getElementById(pairingIds.networkStatus);
    if (line) line.textContent = text;
  }
}
