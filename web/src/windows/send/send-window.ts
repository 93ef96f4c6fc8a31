// The send window (label `send`): target devices, one payload of four kinds, and the hand-over
// of a press of Send to the transfer engine. It exists hidden from start-up, so its first
// device load runs while nobody sees it; a close request only hides it, so the payload
// survives until the application ends.

import { errorMessageOf } from '../../foundation/errors.ts';
import type { DesktopSession } from '../../foundation/session-rules.ts';
import { isLastSeenRecent, type DeviceRow } from '../../services/device-rules.ts';
import {
  counterText,
  cutToCodeUnits,
  fileNameFromPath,
  hasSendablePayload,
  isSendContentType,
  isValidUrl,
  listTargetDevices,
  mimeTypeForFileName,
  sendFileLimitBytes,
  sendFileTooLargeMessage,
  sendTextLimit,
  type SendContentType,
} from './send-payload.ts';
import { renderInto } from '../../ui/markup.ts';
import { maxImageDataUrlLength } from '../../ui/scaled-image-preview.ts';
import { WindowBase } from '../../ui/window-base.ts';
import { counterClass, renderSendView, sendImagePreviewFrameId, type SendViewModel } from './send-view.ts';

export type Unlisten = () => Promise<void>;

// Everything the window asks of the rest of the application. The bootstrap builds the window
// with the real services (send-window-services.ts); tests hand in their own.
export interface SendWindowServices {
  loadStoredSession(): Promise<DesktopSession | null>;
  ensureFreshSession(session: DesktopSession): Promise<DesktopSession>;
  loadDeviceRowId(): Promise<string | null>;
  fetchDevices(session: DesktopSession): Promise<DeviceRow[]>;
  // The handler decides; the window is hidden instead of closed.
  onCloseRequested(handler: () => void): Promise<Unlisten>;
  onFocused(handler: () => void): Promise<Unlisten>;
  onSendOpen(handler: (payload: unknown) => void): Promise<Unlisten>;
  // Tells a popover that made this window on demand that "send-open" will now be heard.
  announceReady(): Promise<void>;
  hideWindow(): Promise<void>;
  isWindowVisible(): Promise<boolean>;
  // The message dialog titled "Lumvo" of the kind "error"; resolves once dismissed.
  showErrorDialog(message: string): Promise<void>;
  readClipboard(): Promise<string>;
  // The open dialog: a path, a list of paths, or null when cancelled.
  openFileDialog(images: boolean): Promise<string | string[] | null>;
  fileSize(path: string): Promise<number>;
  readFile(path: string): Promise<Uint8Array>;
  bytesToBase64(bytes: Uint8Array): string;
  // A PNG data URL of the image scaled to the window, for an image too large to show as is.
  scaledImagePreview(bytes: Uint8Array, mime: string): Promise<string>;
  // The engine's send pipeline for one press.
  handleSend(window: SendWindow): Promise<void>;
}

// A row as the window keeps it: the public key kept only when it is text.
function normaliseRow(row: DeviceRow): DeviceRow {
  return { ...row, public_key: typeof row.public_key === 'string' ? row.public_key : null };
}

export class SendWindow extends WindowBase {
  container: HTMLElement | null = null;
  contentType: SendContentType = 'text';
  textContent = '';
  urlContent = '';
  imageName = '';
  imageBytes: Uint8Array | null = null;
  imageDataUrl: string | null = null;
  fileName = '';
  fileBytes: Uint8Array | null = null;
  devices: DeviceRow[] = [];
  selectedIds = new Set<string>();
  myDeviceRowId: string | null = null;
  loadingDevices = true;
  sending = false;
  session: DesktopSession | null = null;

  // A device-load failure met while the window was hidden: the list area says it, and the
  // dialog waits until the user is looking at the window.
  private deviceLoadFailure: string | null = null;
  private deviceLoadDialogOwed = false;
  // The preview element lives across renders, so its (up to 67 MB) data URL is handed to
  // the page once per chosen image instead of on every chip click or tab switch.
  private imagePreview: HTMLImageElement | null = null;
  private services: SendWindowServices | null;

  constructor(services?: SendWindowServices) {
    super();
    this.services = services ?? null;
  }

  private async use(): Promise<SendWindowServices> {
    if (this.services === null) {
      const { sendWindowServices } = await import('./send-window-services.ts');
      this.services = sendWindowServices();
    }
    return this.services;
  }

  protected async onMount(root: HTMLElement): Promise<void> {
    const services = await this.use();
    this.container = root;
    await this.own(
      services.onCloseRequested(() => {
        services.hideWindow().catch((error: unknown) => console.error('[SendWindow] hide failed:', error));
      }),
    );
    await this.own(
      services.onSendOpen((payload) => {
        const contentType = (payload as { contentType?: unknown } | null | undefined)?.contentType;
        if (!isSendContentType(contentType)) {
          return;
        }
        this.contentType = contentType;
        this.refreshAll().catch((error: unknown) => console.error('[SendWindow] refresh failed:', error));
      }),
    );
    await this.own(services.onFocused(() => void this.showOwedDeviceLoadDialog()));
    await services.announceReady().catch((error: unknown) => console.warn('[SendWindow] ready announcement failed:', error));
    await this.refreshAll();
  }

  async refreshAll(): Promise<void> {
    const services = await this.use();
    this.session = await services.loadStoredSession();
    this.myDeviceRowId = await services.loadDeviceRowId();
    await this.loadDevices();
    this.render();
  }

  otherDevices(): DeviceRow[] {
    return listTargetDevices(this.devices, this.myDeviceRowId);
  }

  // Two "send-open" in quick succession start two loads; only the later one writes the list,
  // the selection and the end of the loading state, whatever order their answers come in.
  async loadDevices(): Promise<void> {
    const services = await this.use();
    const run = this.beginRun();
    this.loadingDevices = true;
    this.deviceLoadFailure = null;
    this.deviceLoadDialogOwed = false;
    this.render();
    if (this.session === null) {
      this.devices = [];
      this.selectedIds = new Set();
      this.loadingDevices = false;
      this.render();
      return;
    }
    try {
      const session = await services.ensureFreshSession(this.session);
      this.session = session;
      const rows = await services.fetchDevices(session);
      if (!run.isCurrent()) {
        return;
      }
      this.devices = rows.map(normaliseRow);
      this.selectedIds = new Set(this.otherDevices().map((device) => device.id));
    } catch (error) {
      const message = errorMessageOf(error);
      console.error('[SendWindow] loadDevices:', message);
      if (!run.isCurrent()) {
        return;
      }
      this.devices = [];
      this.selectedIds = new Set();
      await this.reportDeviceLoadFailure(message);
    } finally {
      if (run.isCurrent()) {
        this.loadingDevices = false;
        this.render();
      }
    }
  }

  private async reportDeviceLoadFailure(message: string): Promise<void> {
    const services = await this.use();
    // At start-up the window is hidden: a dialog from it would appear out of nowhere.
    const visible = await services.isWindowVisible().catch(() => true);
    if (visible) {
      await services.showErrorDialog(`Could not load devices: ${message}`);
      return;
    }
    this.deviceLoadFailure = message;
    this.deviceLoadDialogOwed = true;
  }

  private async showOwedDeviceLoadDialog(): Promise<void> {
    if (!this.deviceLoadDialogOwed || this.deviceLoadFailure === null) {
      return;
    }
    this.deviceLoadDialogOwed = false;
    const services = await this.use();
    await services
      .showErrorDialog(`Could not load devices: ${this.deviceLoadFailure}`)
      .catch((error: unknown) => console.error('[SendWindow] dialog failed:', error));
  }

  canSend(): boolean {
    const listed = this.otherDevices();
    return listed.some((device) => this.selectedIds.has(device.id)) && hasSendablePayload(this);
  }

  isValidUrl(text: string): boolean {
    return isValidUrl(text);
  }

  private sendDisabled(): boolean {
    return this.session === null || !this.canSend() || this.sending || this.loadingDevices;
  }

  private viewModel(): SendViewModel {
    const now = Date.now();
    return {
      signedIn: this.session !== null,
      sending: this.sending,
      sendDisabled: this.sendDisabled(),
      loadingDevices: this.loadingDevices,
      chips: this.otherDevices().map((device) => ({
        id: device.id,
        name: device.name,
        type: device.type,
        online: isLastSeenRecent(device.last_seen, now),
        selected: this.selectedIds.has(device.id),
      })),
      deviceLoadFailure: this.deviceLoadFailure,
      contentType: this.contentType,
      textContent: this.textContent,
      urlContent: this.urlContent,
      image: this.imageBytes !== null && this.imageDataUrl !== null ? { name: this.imageName, size: this.imageBytes.length } : null,
      file: this.fileBytes !== null ? { name: this.fileName, size: this.fileBytes.length } : null,
    };
  }

  render(): void {
    if (this.container === null) {
      return;
    }
    renderInto(this.container, renderSendView(this.viewModel()));
    const textBox = this.element<HTMLTextAreaElement>('send-text-input');
    if (textBox !== null) {
      textBox.value = this.textContent;
    }
    const frame = this.container.querySelector(`#${sendImagePreviewFrameId}`);
    if (frame !== null && this.imagePreview !== null) {
      frame.appendChild(this.imagePreview);
    }
    this.attachListeners();
  }

  private element<T extends HTMLElement>(id: string): T | null {
    return (this.container?.querySelector(`#${id}`) as T | null) ?? null;
  }

  private onClick(id: string, handler: () => void): void {
    this.element(id)?.addEventListener('click', handler);
  }

  attachListeners(): void {
    const container = this.container;
    if (container === null) {
      return;
    }
    for (const chip of container.querySelectorAll<HTMLElement>('[data-device-id]')) {
      chip.addEventListener('click', () => {
        const id = chip.getAttribute('data-device-id') ?? '';
        if (id === '') {
          return;
        }
        if (!this.selectedIds.delete(id)) {
          this.selectedIds.add(id);
        }
        this.render();
      });
    }
    this.onClick('send-submit-btn', () => void this.handleSend());
    for (const tab of container.querySelectorAll<HTMLElement>('[data-send-type]')) {
      tab.addEventListener('click', () => {
        const type = tab.getAttribute('data-send-type');
        if (isSendContentType(type)) {
          this.contentType = type;
        }
        this.render();
      });
    }
    const textInput = this.element<HTMLTextAreaElement>('send-text-input');
    textInput?.addEventListener('input', () => {
      this.textContent = cutToCodeUnits(textInput.value, sendTextLimit);
      // The box's own maxlength need not count the way the limit does (code units, whole
      // pairs); what it shows must be what would be sent.
      if (textInput.value !== this.textContent) {
        textInput.value = this.textContent;
      }
      this.updateCounter();
      this.updateSendButtonState();
    });
    const urlInput = this.element<HTMLInputElement>('send-url-input');
    urlInput?.addEventListener('input', () => {
      this.urlContent = urlInput.value;
      this.updateSendButtonState();
    });
    this.onClick('send-paste-text', () => void this.pasteFromClipboard('text'));
    this.onClick('send-paste-url', () => void this.pasteFromClipboard('url'));
    const clearAndRender = (clear: () => void) => () => {
      clear();
      this.render();
    };
    this.onClick('send-clear-text', clearAndRender(() => this.clearSendField('text')));
    this.onClick('send-clear-url', clearAndRender(() => this.clearSendField('url')));
    this.onClick('send-url-preview-clear', clearAndRender(() => this.clearSendField('url')));
    this.onClick('send-remove-image', clearAndRender(() => this.clearImage()));
    this.onClick('send-remove-file', clearAndRender(() => this.clearFile()));
    this.onClick('send-upload-image', () => void this.pickImage());
    this.onClick('send-upload-file', () => void this.pickFile());
  }

  private updateCounter(): void {
    const counter = this.element('send-char-count');
    if (counter !== null) {
      counter.textContent = counterText(this.textContent.length);
      counter.className = counterClass(this.textContent.length);
    }
  }

  updateSendButtonState(): void {
    const button = this.element<HTMLButtonElement>('send-submit-btn');
    if (button === null) {
      return;
    }
    const disabled = this.sendDisabled();
    button.disabled = disabled;
    button.classList.toggle('send-send-btn-disabled', disabled);
  }

  async handleSend(): Promise<void> {
    const services = await this.use();
    await services.handleSend(this);
  }

  clearImage(): void {
    this.imageBytes = null;
    this.imageDataUrl = null;
    this.imageName = '';
    this.imagePreview = null;
  }

  clearFile(): void {
    this.fileBytes = null;
    this.fileName = '';
  }

  clearSendField(kind: string): void {
    if (kind === 'text') {
      this.textContent = '';
    } else {
      this.urlContent = '';
    }
  }

  private async showFailure(error: unknown): Promise<void> {
    const services = await this.use();
    await services.showErrorDialog(errorMessageOf(error));
  }

  async pasteFromClipboard(target: string): Promise<void> {
    const services = await this.use();
    let clipboard: string;
    try {
      clipboard = await services.readClipboard();
    } catch (error) {
      await this.showFailure(error);
      return;
    }
    if (clipboard === '') {
      return;
    }
    if (target === 'text') {
      this.textContent = cutToCodeUnits(this.textContent + clipboard, sendTextLimit);
    } else {
      const trimmed = clipboard.trim();
      if (trimmed === '') {
        // Only white space: nothing changes.
      } else if (isValidUrl(trimmed)) {
        this.urlContent = trimmed;
      } else {
        this.contentType = 'text';
        this.urlContent = '';
        this.textContent = cutToCodeUnits(trimmed, sendTextLimit);
      }
    }
    this.render();
  }

  // Opens the picker and hands the chosen file's name and bytes to `accept`, then renders.
  // A cancel does nothing; a failure is shown and leaves whatever was held before. A file
  // over the limit is refused by its size before its bytes are read, and again after, in
  // case it grew meanwhile.
  private async pick(images: boolean, accept: (name: string, bytes: Uint8Array) => void): Promise<void> {
    const services = await this.use();
    try {
      const picked = await services.openFileDialog(images);
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (typeof path !== 'string' || path === '') {
        return;
      }
      if ((await services.fileSize(path)) > sendFileLimitBytes) {
        throw new Error(sendFileTooLargeMessage);
      }
      const bytes = await services.readFile(path);
      if (bytes.length > sendFileLimitBytes) {
        throw new Error(sendFileTooLargeMessage);
      }
      accept(fileNameFromPath(path), bytes);
    } catch (error) {
      await this.showFailure(error);
      return;
    }
    this.render();
  }

  async pickImage(): Promise<void> {
    const services = await this.use();
    await this.pick(true, (name, bytes) => {
      const mime = mimeTypeForFileName(name);
      this.imageName = name;
      this.imageBytes = bytes;
      this.imageDataUrl = `data:${mime};base64,${services.bytesToBase64(bytes)}`;
      const preview = document.createElement('img');
      preview.className = 'send-image-preview-img';
      preview.alt = '';
      this.imagePreview = preview;
      if (this.imageDataUrl.length <= maxImageDataUrlLength) {
        preview.src = this.imageDataUrl;
      } else {
        void this.showScaledPreview(preview, bytes, mime);
      }
    });
  }

  // The webview draws nothing from a data URL of 64 MiB or more (an image of about 48 MB):
  // such an image is previewed from a copy scaled to the window. The bytes sent are the
  // chosen ones either way; a preview that cannot be made leaves the frame empty.
  private async showScaledPreview(preview: HTMLImageElement, bytes: Uint8Array, mime: string): Promise<void> {
    const services = await this.use();
    try {
      preview.src = await services.scaledImagePreview(bytes, mime);
    } catch (error) {
      console.warn('[SendWindow] image preview failed:', error);
    }
  }

  async pickFile(): Promise<void> {
    await this.pick(false, (name, bytes) => {
      this.fileName = name;
      this.fileBytes = bytes;
    });
  }
}
