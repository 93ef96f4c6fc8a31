// The receive window: waits idle, shows an incoming transfer as "Decrypting…" while the
// receive pipeline opens it, then shows the payload with its actions, or the failure.

import { errorMessageOf } from '../../foundation/errors.ts';
import { maxImageDataUrlLength } from '../../ui/scaled-image-preview.ts';
import { WindowBase } from '../../ui/window-base.ts';
import { decryptingViewMinMs, type ReceivedPayload, type ReceivedTransfer } from '../../services/transfer/receive-pipeline.ts';
import {
  isHttpUrl,
  openedFileName,
  saveDialogExtension,
  savedFolderSetting,
  suggestedSaveName,
  toastDurationMs,
} from './receive-rules.ts';
import { receiveImageId, renderDecrypting, renderError, renderIdle, renderPayload } from './receive-views.ts';

export type { ReceivedPayload, ReceivedTransfer };

export interface SaveDialogRequest {
  defaultPath: string;
  filters: { name: string; extensions: string[] }[];
}

/** Everything the window needs from outside the page: the pipeline, the bridge, storage, time. */
export interface ReceiveServices {
  openIncomingTransfer(transferId: string): Promise<ReceivedTransfer>;
  /** Turns this window's close requests into hiding; resolves to the handler's remover. */
  hideOnCloseRequest(): Promise<() => Promise<void>>;
  onTransferIncoming(handler: (payload: unknown) => void): Promise<() => Promise<void>>;
  copyText(text: string): Promise<void>;
  downloadDir(): Promise<string>;
  joinPath(folder: string, name: string): Promise<string>;
  /** The chosen path, or null when the user cancelled. */
  saveDialog(request: SaveDialogRequest): Promise<string | null>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  writeTextFile(path: string, text: string): Promise<void>;
  openFile(path: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  /** The raw settings record from web storage, or null when there is none. */
  readStoredSettings(): string | null;
  now(): number;
  /** A data URL of the image scaled down to the window's size. */
  scaledImagePreview(bytes: Uint8Array, mime: string): Promise<string>;
}

export { maxImageDataUrlLength };

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function transferIdOf(payload: unknown): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const id = (payload as { transferId?: unknown }).transferId;
  return typeof id === 'string' && id !== '' ? id : null;
}

export class ReceiveWindow extends WindowBase {
  /** The payload of the payload view rendered last, or null before the first one. */
  uiPayload: ReceivedPayload | null = null;

  #services: ReceiveServices | null;

  // The bootstrap builds the window with no arguments; tests hand in their own services.
  constructor(services: ReceiveServices | null = null) {
    super();
    this.#services = services;
  }

  get #io(): ReceiveServices {
    if (!this.#services) throw new Error('the receive window is not mounted');
    return this.#services;
  }

  protected async onMount(root: HTMLElement): Promise<void> {
    this.#services ??= (await import('./receive-services.ts')).createReceiveServices();
    await this.own(this.#io.hideOnCloseRequest());
    root.innerHTML = renderIdle();
    await this.own(
      this.#io.onTransferIncoming((payload) => {
        const transferId = transferIdOf(payload);
        if (transferId !== null) void this.loadAndDecrypt(root, transferId);
      }),
    );
  }

  /** One run for one transfer. It never fails: every failure ends in the error view. */
  async loadAndDecrypt(root: HTMLElement, transferId: string): Promise<void> {
    // Runs overlap when transfers arrive quickly. Only the latest may place its view, so a
    // slow earlier run never replaces the view of the transfer that came after it.
    const run = this.beginRun();
    this.root = root;
    root.innerHTML = renderDecrypting();
    let result: ReceivedTransfer;
    try {
      [result] = await Promise.all([this.#io.openIncomingTransfer(transferId), delay(decryptingViewMinMs)]);
    } catch (error) {
      if (run.isCurrent()) root.innerHTML = renderError(errorMessageOf(error));
      return;
    }
    if (!run.isCurrent()) return;
    // The payload, its view and its handlers change together, with no wait in between, so
    // a button always acts on the payload it is shown with.
    this.uiPayload = result.payload;
    root.innerHTML = renderPayload(result.senderName, result.payload);
    const image = root.querySelector<HTMLImageElement>(`#${receiveImageId}`);
    if (image && result.payload.kind === 'image') void this.#showImage(image, result.payload);
    this.attachContentListeners();
  }

  // The webview draws no image from a data URL much longer than 64 MiB, which a received
  // image of about 48 MB already makes; such an image is shown from a copy scaled to the
  // window instead. A preview that cannot be made leaves the image empty; the bytes that
  // Save and Open use are untouched either way.
  async #showImage(image: HTMLImageElement, payload: ReceivedPayload & { kind: 'image' }): Promise<void> {
    if (payload.dataUrl.length <= maxImageDataUrlLength) {
      image.src = payload.dataUrl;
      return;
    }
    try {
      image.src = await this.#io.scaledImagePreview(payload.bytes, payload.mime);
    } catch (error) {
      console.warn('[ReceiveWindow] image preview failed:', error);
    }
  }

  attachContentListeners(): void {
    const root = this.root;
    if (!root) return;
    const bind = (id: string, handler: (event: Event) => void) => {
      root.querySelector(`#${id}`)?.addEventListener('click', handler);
    };
    bind('receive-copy-btn', () => void this.#copy());
    bind('receive-save-btn', () => void this.#save());
    bind('receive-open-btn', () => void this.#open());
    bind('receive-open-browser-btn', () => void this.#openLink());
    bind('receive-link-card', (event) => {
      event.preventDefault();
      void this.#openLink();
    });
  }

  /** Shows a message for two seconds over whatever view is shown; as plain text. */
  showToast(message: string): void {
    const toast = document.createElement('div');
    toast.className = 'receive-toast';
    toast.textContent = message;
    document.body.appendChild(toast);
    setTimeout(() => toast.remove(), toastDurationMs);
  }

  /** The save folder joined with the name. */
  async defaultSavePath(name: string): Promise<string> {
    return this.#io.joinPath(await this.#resolveSaveDirectory(), name);
  }

  /** Writes the bytes into the save folder under a fresh name and has the system open them. */
  async writeToDownloadDirAndOpen(bytes: Uint8Array, name: string): Promise<void> {
    const folder = await this.#resolveSaveDirectory();
    const path = await this.#io.joinPath(folder, openedFileName(name, this.#io.now()));
    await this.#io.writeFile(path, bytes);
    await this.#io.openFile(path);
  }

  async #resolveSaveDirectory(): Promise<string> {
    let stored: string | null = null;
    try {
      stored = this.#io.readStoredSettings();
    } catch {
      // Unreadable web storage counts as no setting.
    }
    return savedFolderSetting(stored) ?? (await this.#io.downloadDir());
  }

  async #copy(): Promise<void> {
    const payload = this.uiPayload;
    if (payload?.kind !== 'text' && payload?.kind !== 'link') return;
    try {
      await this.#io.copyText(payload.body);
    } catch (error) {
      this.showToast(`Copy failed: ${errorMessageOf(error)}`);
      return;
    }
    this.showToast('Copied');
  }

  async #save(): Promise<void> {
    const payload = this.uiPayload;
    let suggestedName: string;
    let extension: string;
    let write: (path: string) => Promise<void>;
    if (payload?.kind === 'text') {
      [suggestedName, extension] = ['received.txt', 'txt'];
      write = (path) => this.#io.writeTextFile(path, payload.body);
    } else if (payload?.kind === 'image' || payload?.kind === 'file') {
      [suggestedName, extension] = [suggestedSaveName(payload.name), saveDialogExtension(payload.name)];
      write = (path) => this.#io.writeFile(path, payload.bytes);
    } else {
      return;
    }
    try {
      const defaultPath = await this.defaultSavePath(suggestedName);
      const filters = [{ name: payload.kind === 'text' ? 'Text' : 'File', extensions: [extension] }];
      const chosen = await this.#io.saveDialog({ defaultPath, filters });
      if (chosen === null) return;
      await write(chosen);
    } catch (error) {
      this.showToast(`Save failed: ${errorMessageOf(error)}`);
      return;
    }
    this.showToast('Saved');
  }


  async #open(): Promise<void> {
    const payload = this.uiPayload;
    if (payload?.kind !== 'image' && payload?.kind !== 'file') return;
    try {
      await this.writeToDownloadDirAndOpen(payload.bytes, payload.name);
    } catch (error) {
      this.showToast(`Open failed: ${errorMessageOf(error)}`);
    }
  }

  async #openLink(): Promise<void> {
    const payload = this.uiPayload;
    if (payload?.kind !== 'link' || !isHttpUrl(payload.body)) return;
    try {
      await this.#io.openUrl(payload.body);
    } catch (error) {
      // A refused or failing opener must not look like a button that does nothing.
      this.showToast(`Open failed: ${errorMessageOf(error)}`);
    }
  }
}
