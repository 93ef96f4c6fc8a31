// The popover's markup: the guest and signed-in layouts, the device rows and the status
// line. Every value from data goes through the escaping template; icons are fixed markup.
import {
  deviceCountText,
  deviceRowOnline,
  formatLastSeen,
  getDeviceIcon,
  type DeviceListItem,
  type PulseMap,
} from '../../services/device-rules.ts';
import { html, trustedMarkup, type Markup } from '../../ui/markup.ts';

export interface MenuViewState {
  // The signed-in account's e-mail from the session, when it has one.
  sessionEmail: string | null;
  profileEmail: string | null;
  trayOnly: boolean;
  // Null until the first list arrives: the layout shows a loading row meanwhile.
  devices: readonly DeviceListItem[] | null;
  pulses: PulseMap;
  now: number;
}

const svg = (body: string, size = 18, extraClass = 'icon'): Markup =>
  trustedMarkup(
    `<svg class="${extraClass}" width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`,
  );

const icons = {
  qr: svg('<rect x="3" y="3" width="7" height="7"/><rect x="14" y="3" width="7" height="7"/><rect x="3" y="14" width="7" height="7"/><path d="M14 14h3v3h-3zM20 14v.01M14 20h.01M17 20h4v-3"/>', 16, 'icon-qr'),
  inbox: svg('<polyline points="22 12 16 12 14 15 10 15 8 12 2 12"/><path d="M5.45 5.11 2 12v6a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-6l-3.45-6.89A2 2 0 0 0 16.76 4H7.24a2 2 0 0 0-1.79 1.11z"/>'),
  clock: svg('<circle cx="12" cy="12" r="10"/><polyline points="12 6 12 12 16 14"/>'),
  trayBar: svg('<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="8" cy="12" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="16" cy="12" r="1"/>'),
  help: svg('<circle cx="12" cy="12" r="10"/><path d="M9.09 9a3 3 0 0 1 5.83 1c0 2-3 3-3 3"/><line x1="12" y1="17" x2="12.01" y2="17"/>'),
  bell: svg('<path d="M18 8A6 6 0 0 0 6 8c0 7-3 9-3 9h18s-3-2-3-9"/><path d="M13.73 21a2 2 0 0 1-3.46 0"/>'),
  exit: svg('<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><polyline points="16 17 21 12 16 7"/><line x1="21" y1="12" x2="9" y2="12"/>'),
  exitSmall: svg('<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><polyline points="16 17 21 12 16 7"/><line x1="21" y1="12" x2="9" y2="12"/>', 14, 'icon-sm'),
  gear: svg('<circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06A1.65 1.65 0 0 0 4.68 15a1.65 1.65 0 0 0-1.51-1H3a2 2 0 1 1 0-4h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06A1.65 1.65 0 0 0 9 4.68a1.65 1.65 0 0 0 1-1.51V3a2 2 0 1 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06A1.65 1.65 0 0 0 19.4 9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 1 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z"/>', 14, 'icon-sm'),
};

// Quick-send kinds: id suffix, the tooltips of both layouts, and the icon (drawn in the
// kind's colour by the stylesheet).
const quickSendKinds = [
  { kind: 'text', guest: 'Text (sign in)', signedIn: 'Send text', icon: '<polyline points="4 7 4 4 20 4 20 7"/><line x1="9" y1="20" x2="15" y2="20"/><line x1="12" y1="4" x2="12" y2="20"/>' },
  { kind: 'url', guest: 'URL (sign in)', signedIn: 'Send URL', icon: '<path d="M10 13a5 5 0 0 0 7.54.54l3-3a5 5 0 0 0-7.07-7.07l-1.72 1.71"/><path d="M14 11a5 5 0 0 0-7.54-.54l-3 3a5 5 0 0 0 7.07 7.07l1.71-1.71"/>' },
  { kind: 'image', guest: 'Image (sign in)', signedIn: 'Send image', icon: '<rect x="3" y="3" width="18" height="18" rx="2" ry="2"/><circle cx="8.5" cy="8.5" r="1.5"/><polyline points="21 15 16 10 5 21"/>' },
  { kind: 'file', guest: 'File (sign in)', signedIn: 'Send file', icon: '<path d="M21.44 11.05l-9.19 9.19a6 6 0 0 1-8.49-8.49l9.19-9.19a4 4 0 0 1 5.66 5.66l-9.2 9.19a2 2 0 0 1-2.83-2.83l8.49-8.48"/>' },
] as const;

export type QuickSendKind = (typeof quickSendKinds)[number]['kind'];

function quickSendRow(layout: 'guest' | 'signedIn'): Markup {
  const idPrefix = layout === 'guest' ? 'guest-qs' : 'menu-qs';
  return html`<div class="menu-quick-send-row" role="group" aria-label="Quick send">${quickSendKinds.map((entry) => {
    const tooltip = entry[layout];
    return html`<button type="button" id="${idPrefix}-${entry.kind}" class="menu-quick-send-icon menu-qs-${entry.kind}" title="${tooltip}" aria-label="${tooltip}">${svg(entry.icon, 20, 'menu-qs-icon')}</button>`;
  })}</div>`;
}

function iosSwitch(name: string, boxId: string, on: boolean, labelId?: string): Markup {
  return html`<label class="ios-switch" aria-label="${name}"${labelId ? trustedMarkup(` id="${labelId}"`) : ''}><input type="checkbox" id="${boxId}"${on ? trustedMarkup(' checked') : ''} /><span class="ios-switch-track" aria-hidden="true"><span class="ios-switch-thumb"></span></span></label>`;
}

function menuRow(id: string, icon: Markup, text: string, trailing: Markup | string = '', extraClass = ''): Markup {
  return html`<div class="menu-item${extraClass}" id="${id}">${icon}<span>${text}</span>${trailing}</div>`;
}

const divider = trustedMarkup('<div class="divider"></div>');

function header(status: string): Markup {
  return html`<div class="popup-header"><div class="header-row"><div class="app-info"><img class="app-icon-img" src="/logo.png" width="32" height="32" alt="" /><div><div class="app-name">Lumvo</div><div class="app-status">${status}</div></div></div><button type="button" class="sync-btn" id="header-qr-btn" title="Show pairing QR" aria-label="Show pairing QR">${icons.qr}</button></div></div>`;
}

export function wrapPopover(layout: Markup): Markup {
  return html`<div class="popover-shell"><button type="button" class="popover-backdrop" id="popover-backdrop" aria-label="Dismiss" tabindex="-1"></button>${layout}</div>`;
}

export function renderUnauthenticated(state: Pick<MenuViewState, 'trayOnly'>): Markup {
  return wrapPopover(html`<div class="menu-popup guest-layout">
${header('Sign in to sync devices')}
<div class="section-title">Connected devices</div>
<div class="device-list"><div class="device-item guest-device-hint"><div class="device-icon">${trustedMarkup(getDeviceIcon('mobile'))}</div><div class="device-info"><div class="device-name">No devices</div><div class="device-meta-row"><span class="device-status" title="Offline"></span><span class="device-meta-text">Authorize in your browser after sign-in.</span></div></div></div></div>
<div class="quick-actions"><button type="button" id="sign-in-btn" class="quick-btn primary">Sign in</button><button type="button" id="sign-up-btn" class="quick-btn">Sign up</button></div>
<div class="section-title">Quick Send</div>
${quickSendRow('guest')}
<div class="menu-items">
${menuRow('guest-history-btn', icons.inbox, 'Transfer History', trustedMarkup('<span class="shortcut">⌘H</span>'))}
${menuRow('guest-startup-row', icons.clock, 'Launch at Login', iosSwitch('Launch at login', 'guest-startup-checkbox', true))}
${menuRow('guest-tray-only-row', icons.trayBar, 'Tray Only', iosSwitch('Tray only (hide Dock icon on macOS)', 'tray-only-checkbox', state.trayOnly))}
${divider}
${menuRow('guest-help-btn', icons.help, 'Help Center')}
${menuRow('guest-update-btn', icons.bell, 'Check for Updates')}
${divider}
${menuRow('quit-btn', icons.exit, 'Quit', '', ' danger')}
</div>
</div>`);
}

// The account text: the profile's e-mail, else the session's, else a plain "Signed in".
export function accountText(state: Pick<MenuViewState, 'profileEmail' | 'sessionEmail'>): string {
  return state.profileEmail || state.sessionEmail || 'Signed in';
}

export function accountStripContent(state: Pick<MenuViewState, 'profileEmail' | 'sessionEmail'>): Markup {
  const text = accountText(state);
  return html`<div class="account-info"><div class="avatar" aria-hidden="true">${Array.from(text)[0]?.toUpperCase() ?? ''}</div><span class="account-text" title="${text}">${text}</span></div>`;
}

// The status line when the layout is drawn; null devices means the list is still loading.
export function renderedStatusText(devices: readonly DeviceListItem[] | null): string {
  return devices === null ? 'Loading devices…' : deviceCountText(devices.length, false);
}

export function renderAuthenticated(state: MenuViewState): Markup {
  return wrapPopover(html`<div class="menu-popup">
${header(renderedStatusText(state.devices))}
<div class="section-title">Connected devices</div>
<div class="device-list" id="device-list">${renderDevices(state)}</div>
<div class="section-title">Quick Send</div>
${quickSendRow('signedIn')}
<div class="account-strip" id="account-strip">${accountStripContent(state)}</div>
<div class="quick-actions"><button type="button" id="settings-btn" class="quick-btn" title="Settings">${icons.gear}<span>Settings</span></button><button type="button" id="sign-out-btn" class="quick-btn quick-btn-sign-out" title="Sign out">${icons.exitSmall}<span>Sign Out</span></button></div>
<div class="menu-items">
${menuRow('history-btn', icons.inbox, 'Transfer History', trustedMarkup('<span class="shortcut">⌘H</span>'))}
${menuRow('startup-toggle', icons.clock, 'Launch at Login', iosSwitch('Launch at login', 'startup-at-login-checkbox', true, 'startup-toggle-state'))}
${menuRow('tray-only-row', icons.trayBar, 'Tray Only', iosSwitch('Tray only (hide Dock icon on macOS)', 'tray-only-checkbox', state.trayOnly))}
${divider}
${menuRow('help-btn', icons.help, 'Help Center')}
${menuRow('update-btn', icons.bell, 'Check for Updates')}
${divider}
${menuRow('quit-btn', icons.exit, 'Quit', '', ' danger')}
</div>
</div>`);
}

export function renderDevices(state: Pick<MenuViewState, 'devices' | 'pulses' | 'now'>): Markup {
  if (state.devices === null) {
    return trustedMarkup('<div class="empty-state device-list-loading" role="status">Loading devices…</div>');
  }
  if (state.devices.length === 0) {
    return trustedMarkup('<div class="empty-state">No devices linked to this account yet.</div>');
  }
  return html`${state.devices.map((device) => {
    const online = deviceRowOnline(device, state.pulses, state.now);
    const on = online ? ' online' : '';
    return html`<div class="device-item" data-device-id="${device.id}"><div class="device-icon${on}">${trustedMarkup(getDeviceIcon(device.type))}</div><div class="device-info"><div class="device-name">${device.name}</div><div class="device-meta-row"><span class="device-status${on}" title="${online ? 'Online' : 'Offline'}"></span><span class="device-meta-text${online ? ' device-meta-online' : ''}">${online ? 'Online' : formatLastSeen(device.lastSeen, state.now)}</span></div></div></div>`;
  })}`;
}
