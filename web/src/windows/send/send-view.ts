// The send window's markup, built from a plain description of what to show. Values are
// inserted through the escaping `html` template; attributes are double-quoted; colours are
// SVG attributes or classes, never style attributes (the page's style policy carries a
// nonce). The image preview's source is not part of the markup: the window sets it on the
// element, once per chosen image.

import { html, trustedMarkup, type Markup } from '../../ui/markup.ts';
import { deviceTypeIcon, sendIcon, type SendIconName } from './send-icons.ts';
import {
  counterText,
  formatFileSize,
  isCounterAtLimit,
  isValidUrl,
  onlineCountText,
  sendTextLimit,
  type SendContentType,
} from './send-payload.ts';

export interface SendChip {
  id: string;
  name: string;
  type: unknown;
  online: boolean;
  selected: boolean;
}

export interface SendViewModel {
  signedIn: boolean;
  sending: boolean;
  sendDisabled: boolean;
  loadingDevices: boolean;
  chips: SendChip[];
  // A failed device load that the list area itself reports (the window was hidden).
  deviceLoadFailure: string | null;
  contentType: SendContentType;
  textContent: string;
  urlContent: string;
  image: { name: string; size: number } | null;
  file: { name: string; size: number } | null;
}

const selectedBlue = '#00d4ff';
const idleGrey = '#8e8e93';
const offlineGrey = '#5a6578';

export const sendImagePreviewFrameId = 'send-image-preview-frame';

function icon(name: SendIconName, size: number, stroke: string, className = ''): Markup {
  return trustedMarkup(sendIcon(name, size, stroke, className));
}

interface TabLook {
  type: SendContentType;
  label: string;
  accent: string;
  icon: SendIconName;
}

const tabs: readonly TabLook[] = [
  { type: 'text', label: 'Text', accent: '#00d4ff', icon: 'bubble' },
  { type: 'url', label: 'URL', accent: '#7b61ff', icon: 'links' },
  { type: 'image', label: 'Image', accent: '#ff9f0a', icon: 'picture' },
  { type: 'file', label: 'File', accent: '#22c55e', icon: 'clip' },
];

export function renderSendView(model: SendViewModel): Markup {
  return html`<div class="send-root">${renderHeader(model)}${model.signedIn
      ? ''
      : html`<div class="send-banner-error">Sign in from the menu bar to send.</div>`}<div class="send-scroll">${renderTargets(model)}<div class="send-type-row">${tabs.map((tab) => renderTab(tab, tab.type === model.contentType))}</div><div class="send-input-area"><div class="send-input-area-inner">${renderInput(model)}</div></div><div class="send-encryption-notice">${icon('lock', 20, '#34c759')}<p class="send-encryption-text">End-to-end encrypted transfer, content only visible to you and target devices</p></div></div></div>`;
}

function renderHeader(model: SendViewModel): Markup {
  const classes = model.sendDisabled ? 'send-send-btn send-send-btn-disabled' : 'send-send-btn';
  const disabled = model.sendDisabled ? trustedMarkup(' disabled') : '';
  return html`<div class="send-header"><div class="send-header-lead" aria-hidden="true"></div><div class="send-header-title">Send</div><button type="button" id="send-submit-btn" class="${classes}"${disabled}>${model.sending ? 'Sending\u2026' : 'Send'}</button></div>`;
}

function renderTargets(model: SendViewModel): Markup {
  let list: Markup | Markup[];
  if (model.loadingDevices) {
    list = html`<p class="send-muted">Loading devices\u2026</p>`;
  } else if (model.chips.length > 0) {
    list = model.chips.map(renderChip);
  } else if (model.deviceLoadFailure !== null) {
    list = html`<p class="send-muted send-device-load-error">Could not load devices: ${model.deviceLoadFailure}</p>`;
  } else {
    list = html`<p class="send-muted">No other devices available</p>`;
  }
  const online = model.chips.filter((chip) => chip.online).length;
  const count = model.chips.length === 0 ? '' : html`<p class="send-device-count">${onlineCountText(online)}</p>`;
  return html`<div class="send-target-block"><div class="send-target-label">Send to</div><div class="send-device-list">${list}</div>${count}</div>`;
}

function renderChip(chip: SendChip): Markup {
  const iconColour = !chip.online ? offlineGrey : chip.selected ? selectedBlue : idleGrey;
  const nameClass = !chip.online
    ? 'send-device-chip-name send-device-chip-name-offline'
    : chip.selected
      ? 'send-device-chip-name send-device-chip-name-selected'
      : 'send-device-chip-name';
  const chipClass = chip.selected ? 'send-device-chip send-device-chip-selected' : 'send-device-chip';
  const check = chip.selected ? icon('check', 18, selectedBlue, 'send-device-check') : '';
  return html`<button type="button" class="${chipClass}" data-device-id="${chip.id}"><span class="send-device-chip-icon">${trustedMarkup(deviceTypeIcon(chip.type, iconColour))}</span><span class="${nameClass}">${chip.name}</span>${check}</button>`;
}

function renderTab(tab: TabLook, active: boolean): Markup {
  const classes = active ? `send-type-tab send-type-tab-active send-type-tab-bg-${tab.type}` : 'send-type-tab';
  return html`<button type="button" class="${classes}" data-send-type="${tab.type}"><span class="send-type-tab-icon">${icon(tab.icon, 18, active ? tab.accent : idleGrey)}</span><span class="send-type-tab-label">${tab.label}</span></button>`;
}

function renderInput(model: SendViewModel): Markup {
  switch (model.contentType) {
    case 'text':
      return renderTextInput(model.textContent);
    case 'url':
      return renderUrlInput(model.urlContent);
    case 'image':
      return model.image === null ? renderUploadArea('image') : renderImagePreview(model.image);
    case 'file':
      return model.file === null ? renderUploadArea('file') : renderFileCard(model.file);
  }
}

function inputHeader(label: string, extra: Markup | '', kind: 'text' | 'url', clipboardColour: string, clearLabel: string): Markup {
  return html`<div class="send-input-header"><div class="send-input-label-row"><span class="send-input-label">${label}</span>${extra}</div><div class="send-input-header-actions"><button type="button" id="send-paste-${kind}" class="send-icon-btn" title="Paste" aria-label="Paste from clipboard">${icon('clipboard', 20, clipboardColour)}</button><button type="button" id="send-clear-${kind}" class="send-icon-btn" title="Clear" aria-label="${clearLabel}">${icon('trash', 20, idleGrey)}</button></div></div>`;
}

export function counterClass(codeUnits: number): string {
  return isCounterAtLimit(codeUnits) ? 'send-char-count-inline send-char-count-at-limit' : 'send-char-count-inline';
}

// The box is written empty and the window sets its value: the parser drops a line break
// right after <textarea>, so a text starting with one would lose it at every render.
function renderTextInput(text: string): Markup {
  const counter = html`<span id="send-char-count" class="${counterClass(text.length)}">${counterText(text.length)}</span>`;
  return html`${inputHeader('Text', counter, 'text', '#00d4ff', 'Clear text')}<textarea id="send-text-input" class="send-textarea" maxlength="${sendTextLimit}" rows="8" placeholder="Type your text ..."></textarea>`;
}

function renderUrlInput(url: string): Markup {
  const trimmed = url.trim();
  const preview =
    trimmed !== '' && isValidUrl(trimmed)
      ? html`<div class="send-url-preview"><div class="send-url-preview-icon">${icon('globe', 20, idleGrey)}</div><span class="send-url-preview-text">${trimmed}</span><button type="button" id="send-url-preview-clear" class="send-icon-btn" aria-label="Clear URL">${icon('circledCross', 20, idleGrey)}</button></div>`
      : '';
  return html`${inputHeader('URL', '', 'url', '#7b61ff', 'Clear URL')}<input id="send-url-input" type="url" class="send-url-input" value="${url}" placeholder="Paste or type URL ..." />${preview}`;
}

function renderUploadArea(kind: 'image' | 'file'): Markup {
  const [picture, title, description] =
    kind === 'image'
      ? (['picture', 'Select Image', 'Tap to choose from your computer'] as const)
      : (['folder', 'Select File', 'Tap to choose a file'] as const);
  return html`<button id="send-upload-${kind}" type="button" class="send-upload-area"><div class="send-upload-icon-wrap">${icon(picture, 28, idleGrey)}</div><p class="send-upload-title">${title}</p><p class="send-upload-desc">${description}</p></button>`;
}

function renderImagePreview(image: { name: string; size: number }): Markup {
  return html`<div class="send-image-preview-card"><div id="${sendImagePreviewFrameId}" class="send-image-preview-frame"></div><button type="button" id="send-remove-image" class="send-remove-fab" aria-label="Remove image">${icon('circledCross', 24, idleGrey)}</button><div class="send-preview-meta"><p class="send-preview-name">${image.name}</p><p class="send-preview-size">${formatFileSize(image.size)}</p></div></div>`;
}

function renderFileCard(file: { name: string; size: number }): Markup {
  return html`<div class="send-file-card"><div class="send-file-card-icon">${icon('document', 24, '#22c55e')}</div><div class="send-file-card-info"><p class="send-file-card-name">${file.name}</p><p class="send-file-card-meta">${formatFileSize(file.size)}</p></div><button type="button" id="send-remove-file" class="send-icon-btn send-remove-file-btn" aria-label="Remove file">${icon('circledCross', 24, idleGrey)}</button></div>`;
}
