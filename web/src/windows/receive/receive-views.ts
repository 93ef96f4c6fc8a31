// The receive window's four views as markup text. Every value that came with a transfer or a
// failure goes through escapeHtml; only fixed texts and the icons below go in as they are.
// An image's data URL is not part of the markup: a large image would make the markup string
// as large as the image, so the window sets the source on the element after rendering.

import { escapeHtml } from '../../foundation/escape.ts';
import type { ReceivedPayload } from '../../services/transfer/receive-pipeline.ts';
import { isHttpUrl, linkDisplayText } from './receive-rules.ts';

/** The id of the image element whose source the window sets after rendering. */
export const receiveImageId = 'receive-image-preview';

function icon(size: number, stroke: string, paths: string, extra = ''): string {
  return (
    `<svg${extra} width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" stroke="${stroke}" ` +
    `stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${paths}</svg>`
  );
}

const buttonIconAttrs = ' class="receive-action-btn-icon" aria-hidden="true"';
const copyShape = '<rect x="9" y="9" width="13" height="13" rx="2"/><path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1"/>';
const saveShape =
  '<path d="M19 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h11l5 5v11a2 2 0 0 1-2 2z"/><polyline points="17 21 17 13 7 13 7 21"/><polyline points="7 3 7 8 15 8"/>';
const openShape =
  '<path d="M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6"/><polyline points="15 3 21 3 21 9"/><line x1="10" y1="14" x2="21" y2="3"/>';

const icons = {
  copy: icon(18, 'currentColor', copyShape, buttonIconAttrs),
  save: icon(18, 'currentColor', saveShape, buttonIconAttrs),
  open: icon(18, 'currentColor', openShape, buttonIconAttrs),
  linkOpen: icon(16, '#636366', openShape),
  globe: icon(
    20,
    '#00d4ff',
    '<circle cx="12" cy="12" r="10"/><line x1="2" y1="12" x2="22" y2="12"/><path d="M12 2a15.3 15.3 0 0 1 4 10 15.3 15.3 0 0 1-4 10 15.3 15.3 0 0 1-4-10 15.3 15.3 0 0 1 4-10z"/>',
    ' aria-hidden="true"',
  ),
  device: icon(20, '#00d4ff', '<rect x="5" y="2" width="14" height="20" rx="2" ry="2"/><line x1="12" y1="18" x2="12.01" y2="18"/>'),
  error: icon(20, '#ff453a', '<circle cx="12" cy="12" r="10"/><line x1="15" y1="9" x2="9" y2="15"/><line x1="9" y1="9" x2="15" y2="15"/>'),
  lock: icon(18, 'white', '<rect x="3" y="11" width="18" height="11" rx="2" ry="2"/><path d="M7 11V7a5 5 0 0 1 10 0v4"/>'),
};

export function renderIdle(): string {
  return `<div class="receive-root receive-root-idle">
  <div class="receive-idle-card">
    <p class="receive-idle-title">Ready</p>
    <p class="receive-idle-sub">Content sent from your other devices will show here.</p>
  </div>
</div>`;
}

export function renderDecrypting(): string {
  return `<div class="receive-root">
  <div class="receive-window-inner">
    <div class="receive-decrypting">
      <div class="receive-lock-animation">
        <div class="receive-lock-circle"></div>
        <div class="receive-lock-icon">${icons.lock}</div>
      </div>
      <div class="receive-decrypting-text">Decrypting\u2026</div>
      <div class="receive-progress-bar"><div class="receive-progress-fill"></div></div>
    </div>
  </div>
</div>`;
}

function renderHeader(headerIcon: string, title: string, meta: string): string {
  return `<div class="receive-header">
      <div class="receive-header-icon">${headerIcon}</div>
      <div class="receive-header-info">
        <div class="receive-header-title">${title}</div>
        <div class="receive-header-meta">${meta}</div>
      </div>
    </div>`;
}

export function renderError(message: string): string {
  return `<div class="receive-root">
  <div class="receive-window-inner">
    ${renderHeader(icons.error, 'Could not open', 'Encrypted transfer')}
    <div class="receive-error-body">${escapeHtml(message)}</div>
  </div>
</div>`;
}

function button(id: string, role: 'secondary' | 'primary', iconMarkup: string, label: string, disabled = false): string {
  const content = iconMarkup === '' ? label : `${iconMarkup}<span>${label}</span>`;
  return `<button type="button" id="${id}" class="receive-action-btn receive-action-${role}"${disabled ? ' disabled' : ''}>${content}</button>`;
}

function renderContent(payload: ReceivedPayload): string {
  switch (payload.kind) {
    case 'text':
      return `<div class="receive-text-preview"><p class="receive-preview-text">${escapeHtml(payload.body)}</p></div>`;
    case 'link': {
      const shown = escapeHtml(linkDisplayText(payload.body));
      return `<div class="receive-link-preview">
          <a class="receive-link-card" id="receive-link-card" href="#">
            <div class="receive-link-favicon">${icons.globe}</div>
            <div class="receive-link-info">
              <div class="receive-link-title">${shown}</div>
              <div class="receive-link-url">${shown}</div>
            </div>
            ${icons.linkOpen}
          </a>
        </div>`;
    }
    case 'image':
      return `<div class="receive-image-wrap"><img id="${receiveImageId}" class="receive-image-preview" alt="${escapeHtml(payload.name)}"></div>
        <p class="receive-file-meta-line">${escapeHtml(payload.name)}</p>`;
    case 'file':
      return `<div class="receive-file-inline">
          <p class="receive-file-inline-name">${escapeHtml(payload.name)}</p>
          <p class="receive-file-inline-mime">${escapeHtml(payload.mime)}</p>
        </div>`;
  }
}

function renderButtons(payload: ReceivedPayload): string {
  switch (payload.kind) {
    case 'text':
      return button('receive-copy-btn', 'secondary', icons.copy, 'Copy') + button('receive-save-btn', 'primary', icons.save, 'Save to file');
    case 'link':
      return (
        button('receive-copy-btn', 'secondary', icons.copy, 'Copy URL') +
        button('receive-open-browser-btn', 'primary', '', 'Open', !isHttpUrl(payload.body))
      );
    case 'image':
    case 'file':
      return button('receive-open-btn', 'secondary', icons.open, 'Open') + button('receive-save-btn', 'primary', icons.save, 'Save to file');
  }
}

export function renderPayload(senderName: string, payload: ReceivedPayload): string {
  const cardClass = payload.kind === 'image' ? 'receive-preview-card receive-preview-card-media' : 'receive-preview-card';
  return `<div class="receive-root">
  <div class="receive-window-inner receive-window-scroll">
    ${renderHeader(icons.device, `From ${escapeHtml(senderName)}`, 'Just now')}
    <div class="receive-content-area">
      <div class="${cardClass}">
        ${renderContent(payload)}
      </div>
    </div>
    <div class="receive-actions-bar">${renderButtons(payload)}</div>
  </div>
</div>`;
}
