// The receive window: waits idle, shows an incoming transfer as "Decrypting…" while the
// receive pipeline opens it, then shows the payload with its actions, or the failure.

import { DisposableStore } from '../../foundation/disposables.ts';
import { errorMessageOf } from '../../foundation/errors.ts';
import {
  decryptingViewMinMs,
  isHttpUrl,
  openedFileName,
  saveDialogExtension,
  savedFolderSetting,
  suggestedSaveName,
  toastDurationMs,
} from './receive-rules.ts';
import { type ReceivedPayload, receiveImageId, renderDecrypting, renderError, renderIdle, renderPayload } from './receive-views.ts';

export type { ReceivedPayload } from './receive-views.ts';

export interface ReceivedTransfer {
  senderName: string;
  payload: ReceivedPayload;
}

export interface SaveDialogRequest {
  defaultPath: string;
  filters: { name: string; extensions: string[] }[];
}

/** Everything the window needs from outside the page: the pipeline, the bridge, storage, time. */
export interface ReceiveServices {
  openIncomingTransfer(transferId: string): Promise<ReceivedTransfer>;
  /** Registers the close-request handler; the handler hides the window. */
  onCloseRequested(handler: () => Promise<void>): Promise<() => void>;
  hideWindow(): Promise<void>;
  onTransferIncoming(handler: (payload: unknown) => void): Promise<() => void>;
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
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function transferIdOf(payload: unknown): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const id = (payload as { transferId?: unknown }).transferId;
  return typeof id === 'string' && id !== '' ? id : null;
}

export class ReceiveWindow {
  /** The payload of the payload view rendered last, or null before the first one. */
  uiPayload: ReceivedPayload | null = null;

  readonly #services: ReceiveServices;
  readonly #disposables = new DisposableStore();
  #root: HTMLElement | null = null;
  // Runs may overlap when transfers arrive quickly; only the latest one may place its view,
  // so a slow earlier run can never replace the view of the transfer that came after it.
  #latestRun = 0;

  constructor(services: ReceiveServices) {
    this.#services = services;
  }

  async mount(root: HTMLElement): Promise<void> {
    this.#root = root;
    const stopClose = await this.#services.onCloseRequested(async () => {
      try {
        await this.#services.hideWindow();
      } catch (error) {
        console.error('[ReceiveWindow] hide failed:', error);
      }
    });
    this.#disposables.addCallback(stopClose);
    root.innerHTML = renderIdle();
    const stopIncoming = await this.#services.onTransferIncoming((payload) => {
      const transferId = transferIdOf(payload);
      if (transferId !== null) void this.loadAndDecrypt(root, transferId);
    });
    this.#disposables.addCallback(stopIncoming);
  }

  /** Ends what the window registered; the page is going away. */
  dispose(): void {
    this.#disposables.dispose();
  }

  /** One run for one transfer. It never fails: every failure ends in the error view. */
  async loadAndDecrypt(root: HTMLElement, transferId: string): Promise<void> {
    const run = ++this.#latestRun;
    this.#root = root;
    root.innerHTML = renderDecrypting();
    let result: ReceivedTransfer;
    try {
      [result] = await Promise.all([this.#services.openIncomingTransfer(transferId), delay(decryptingViewMinMs)]);
    } catch (error) {
      if (run === this.#latestRun) root.innerHTML = renderError(errorMessageOf(error));
      return;
    }
    if (run !== this.#latestRun) return;
    // The payload, its view and its handlers change together, with no wait in between, so
    // a button always acts on the payload it is shown with.
    this.uiPayload = result.payload;
    root.innerHTML = renderPayload(result.senderName, result.payload);
    if (result.payload.kind === 'image') {
      const image = root.querySelector<HTMLImageElement>(`#${receiveImageId}`);
      if (image) image.src = result.payload.dataUrl;
    }
    this.attachContentListeners();
  }

  attachContentListeners(): void {
    const root = this.#root;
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
    return this.#services.joinPath(await this.#resolveSaveDirectory(), name);
  }

  /** Writes the bytes into the save folder under a fresh name and has the system open them. */
  async writeToDownloadDirAndOpen(bytes: Uint8Array, name: string): Promise<void> {
    const folder = await this.#resolveSaveDirectory();
    const path = await this.#services.joinPath(folder, openedFileName(name, this.#services.now()));
    await this.#services.writeFile(path, bytes);
    await this.#services.openFile(path);
  }

  async #resolveSaveDirectory(): Promise<string> {
    let stored: string | null = null;
    try {
      stored = this.#services.readStoredSettings();
    } catch {
      // Unreadable web storage counts as no setting.
    }
    return savedFolderSetting(stored) ?? (await this.#services.downloadDir());
  }

  async #copy(): Promise<void> {
    const payload = this.uiPayload;
    if (payload?.kind !== 'text' && payload?.kind !== 'link') return;
    try {
      await this.#services.copyText(payload.body);
    } catch (error) {
      this.showToast(`Copy failed: ${errorMessageOf(error)}`);
      return;
    }
    this.showToast('Copied');
  }

  async #save(): Promise<void> {
    const payload = this.uiPayload;
    if (!payload || payload.kind === 'link') return;
    try {
      const isText = payload.kind === 'text';
      const defaultPath = await this.defaultSavePath(isText ? 'received.txt' : suggestedSaveName(payload.name));
      const filters = isText ? [{ name: 'Text', extensions: ['txt'] }] : [{ name: 'File', extensions: [saveDialogExtension(payload.name)] }];
      const chosen = await this.#services.saveDialog({ defaultPath, filters });
      if (chosen === null) return;
      if (isText) await this.#services.writeTextFile(chosen, payload.body);
      else await this.#services.writeFile(chosen, payload.bytes);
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
      await this.#services.openUrl(payload.body);
    } catch (error) {
      // A refused or failing opener must not look like a button that does nothing.
      this.showToast(`Open failed: ${errorMessageOf(error)}`);
    }
  }
}
