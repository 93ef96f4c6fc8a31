// The pairing window's views as markup. Every value from outside goes through the escaping
// `html` template; only the fixed icons and the QR code's SVG, which our own native command
// draws, go in as they stand.
import { html, trustedMarkup, type Markup } from '../../ui/markup.ts';
import type { PairingMode } from './pairing-rules.ts';

export const pairingIds = {
  refreshButton: 'header-refresh-btn',
  networkStatus: 'pairing-network-status',
  whitePanel: 'pairing-qr-white',
  qrArea: 'qr-code',
  instruction: 'pairing-qr-instruction',
  timerRow: 'pairing-timer-row',
  retryButton: 'pairing-retry-btn',
} as const;

export const pairedPanelClass = 'pairing-qr-white--paired';

const refreshIcon = trustedMarkup(
  '<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M21 12a9 9 0 0 0-15.5-6.2L3 8"/><path d="M3 3v5h5"/><path d="M3 12a9 9 0 0 0 15.5 6.2L21 16"/><path d="M21 21v-5h-5"/></svg>',
);

const clockIcon = trustedMarkup(
  '<svg class="pairing-timer-icon" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/></svg>',
);

const checkIcon = trustedMarkup(
  '<svg class="pairing-qr-paired-icon" width="40" height="40" viewBox="0 0 40 40" aria-hidden="true"><circle cx="20" cy="20" r="20" fill="currentColor"/><path d="M12 20.5l5.5 5.5L28.5 15" fill="none" stroke="#fff" stroke-width="3.2" stroke-linecap="round" stroke-linejoin="round"/></svg>',
);

interface ModeTexts {
  instruction: string;
  step2: Markup;
}

const modeTexts: Record<PairingMode, ModeTexts> = {
  add_device: {
    instruction: 'Scan this code with Lumvo on your phone to add this device to your account.',
    step2: html`Use <strong>Scan</strong> or <strong>Add device</strong> in the app.`,
  },
  desktop_auth: {
    instruction: 'If your phone is signed in, scan to pair and sign in.',
    step2: html`You must be signed in on the phone.`,
  },
};

function header(withRefresh: boolean): Markup {
  return html`<header class="pairing-window-header">
    <h1 class="pairing-window-title">Pair new device</h1>
    ${withRefresh
      ? html`<button type="button" id="${pairingIds.refreshButton}" class="pairing-header-refresh-btn" aria-label="Refresh QR code" title="Refresh QR code">${refreshIcon}</button>`
      : ''}
  </header>`;
}

function tipRow(number: number, text: Markup | string): Markup {
  return html`<div class="pairing-tip-row"><span class="pairing-tip-num">${number}</span><span>${text}</span></div>`;
}

export function qrPlaceholder(): Markup {
  return html`<div class="pairing-qr-loading">Generating QR code…</div>`;
}

export function qrErrorBlock(message: string): Markup {
  return html`<div class="pairing-qr-error" role="alert">${message}</div>`;
}

// The pairing view. `statusText` is what the status line starts with (usually nothing).
export function renderPairingView(mode: PairingMode, statusText = ''): Markup {
  const texts = modeTexts[mode];
  return html`<div class="pairing-window-card">
    ${header(true)}
    <div class="pairing-window-body">
      <div id="${pairingIds.networkStatus}" class="pairing-network-status" role="status" aria-live="polite">${statusText}</div>
      <section class="pairing-qr-section">
        <div id="${pairingIds.whitePanel}" class="pairing-qr-white">
          <div id="${pairingIds.qrArea}" class="pairing-qr-inner">${qrPlaceholder()}</div>
        </div>
        <p id="${pairingIds.instruction}" class="pairing-qr-instruction">${texts.instruction}</p>
        <div id="${pairingIds.timerRow}" class="pairing-timer-row">${clockIcon}<span>Valid for 5 minutes</span></div>
      </section>
      <div class="pairing-tips">
        <div class="pairing-tips-title">How to connect</div>
        ${tipRow(1, 'Open Lumvo on your mobile device.')}
        ${tipRow(2, texts.step2)}
        ${tipRow(3, 'Point the camera at this QR code.')}
      </div>
    </div>
  </div>`;
}

// The setup-failure view: the same card without the refresh button.
export function renderPairingError(message: string): Markup {
  return html`<div class="pairing-window-card">
    ${header(false)}
    <div class="pairing-window-body">
      ${qrErrorBlock(message)}
      <button type="button" id="${pairingIds.retryButton}" class="pairing-refresh-btn-retry">Try again</button>
    </div>
  </div>`;
}

export function renderPairedCard(): Markup {
  return html`<div class="pairing-qr-paired-card" role="status">
    ${checkIcon}
    <div class="pairing-qr-paired-title">Device paired</div>
    <div class="pairing-qr-paired-sub">This desktop is on your account. You can close this window.</div>
  </div>`;
}
