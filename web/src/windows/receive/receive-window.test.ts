// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  maxImageDataUrlLength,
  type ReceivedPayload,
  type ReceivedTransfer,
  type ReceiveServices,
  type SaveDialogRequest,
  ReceiveWindow,
} from './receive-window.ts';
import { deferred, type Deferred } from '../../test-support/deferred.ts';

// A fake of everything outside the page: records what the window asked for, and lets a test
// decide when each transfer's pipeline ends.
class FakeServices implements ReceiveServices {
  pipelines = new Map<string, Deferred<ReceivedTransfer>>();
  incoming: ((payload: unknown) => void) | null = null;
  closeHandlers = 0;
  calls: string[] = [];
  written = new Map<string, Uint8Array | string>();
  dialogRequests: SaveDialogRequest[] = [];
  dialogAnswer: string | null = '/chosen/file';
  storedSettings: string | null = null;
  failures: Partial<Record<'copyText' | 'downloadDir' | 'writeFile' | 'writeTextFile' | 'openFile' | 'openUrl' | 'saveDialog', unknown>> = {};
  clock = 1_700_000_000_000;

  pipeline(transferId: string): Deferred<ReceivedTransfer> {
    let found = this.pipelines.get(transferId);
    if (!found) {
      found = deferred<ReceivedTransfer>();
      this.pipelines.set(transferId, found);
    }
    return found;
  }

  #step(name: keyof FakeServices['failures'], record: string): Promise<void> {
    this.calls.push(record);
    return name in this.failures ? Promise.reject(this.failures[name]) : Promise.resolve();
  }

  openIncomingTransfer(transferId: string) {
    this.calls.push(`pipeline ${transferId}`);
    return this.pipeline(transferId).promise;
  }
  async hideOnCloseRequest() {
    this.closeHandlers++;
    return async () => {
      this.closeHandlers--;
    };
  }
  async onTransferIncoming(handler: (payload: unknown) => void) {
    this.incoming = handler;
    return async () => {
      this.incoming = null;
    };
  }
  copyText(text: string) {
    return this.#step('copyText', `copy ${text}`);
  }
  async downloadDir() {
    await this.#step('downloadDir', 'downloadDir');
    return '/home/u/Downloads';
  }
  async joinPath(folder: string, name: string) {
    return `${folder}/${name}`;
  }
  async saveDialog(request: SaveDialogRequest) {
    this.dialogRequests.push(request);
    await this.#step('saveDialog', 'dialog');
    return this.dialogAnswer;
  }
  async writeFile(path: string, bytes: Uint8Array) {
    await this.#step('writeFile', `write ${path}`);
    this.written.set(path, bytes);
  }
  async writeTextFile(path: string, text: string) {
    await this.#step('writeTextFile', `writeText ${path}`);
    this.written.set(path, text);
  }
  openFile(path: string) {
    return this.#step('openFile', `openFile ${path}`);
  }
  openUrl(url: string) {
    return this.#step('openUrl', `openUrl ${url}`);
  }
  readStoredSettings() {
    return this.storedSettings;
  }
  previewFails = false;
  async scaledImagePreview(bytes: Uint8Array, mime: string) {
    this.calls.push(`preview ${mime} ${bytes.length}`);
    if (this.previewFails) throw new Error('cannot decode');
    return 'data:image/png;base64,c21hbGw=';
  }
  now() {
    return this.clock++;
  }
}

const pngBytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
const payloads = {
  text: { kind: 'text', body: 'a  <b>&"\nline' },
  link: { kind: 'link', body: 'https://example.com/a?x=1&y=<2>' },
  mailto: { kind: 'link', body: 'mailto:someone@example.com' },
  image: { kind: 'image', mime: 'image/png', name: 'cat <1>.png', bytes: pngBytes, dataUrl: 'data:image/png;base64,iVBORwECAw==' },
  file: { kind: 'file', mime: 'application/x-"odd"', name: '../.config/autostart/x.desktop', bytes: new Uint8Array([1, 2, 3]) },
} satisfies Record<string, ReceivedPayload>;

let services: FakeServices;
let win: ReceiveWindow;
let root: HTMLElement;

const $ = (selector: string) => root.querySelector(selector);
const click = (selector: string) => (root.querySelector(selector) as HTMLElement).click();
const toasts = () => [...document.body.querySelectorAll('.receive-toast')].map((toast) => toast.textContent);

async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

async function show(payload: ReceivedPayload, senderName = 'Pixel <9>'): Promise<void> {
  const id = `t-${Math.random()}`;
  services.incoming?.({ transferId: id });
  services.pipeline(id).resolve({ senderName, payload });
  await vi.advanceTimersByTimeAsync(1200);
}

beforeEach(async () => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="app"></div>';
  root = document.getElementById('app') as HTMLElement;
  services = new FakeServices();
  win = new ReceiveWindow(services);
  await win.mount(root);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('views and runs', () => {
  it('waits idle, and ignores events without a usable transfer id', async () => {
    expect($('.receive-root.receive-root-idle .receive-idle-title')?.textContent).toBe('Ready');
    for (const payload of [undefined, null, {}, { transferId: '' }, { transferId: 42 }, 'abc']) services.incoming?.(payload);
    await settle();
    expect(services.calls).toEqual([]);
    expect($('.receive-root-idle')).not.toBeNull();
  });

  it('keeps the decrypting view for 1,200 ms after a fast pipeline, then shows the payload', async () => {
    services.incoming?.({ transferId: 't1' });
    expect($('.receive-decrypting-text')?.textContent).toBe('Decrypting\u2026');
    await vi.advanceTimersByTimeAsync(200);
    services.pipeline('t1').resolve({ senderName: 'Phone', payload: payloads.text });
    await vi.advanceTimersByTimeAsync(999);
    expect($('.receive-decrypting')).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect($('.receive-header-title')?.textContent).toBe('From Phone');
    expect(win.uiPayload).toBe(payloads.text);
  });

  it('shows a slow pipeline the moment it ends, and an error at once', async () => {
    services.incoming?.({ transferId: 'slow' });
    await vi.advanceTimersByTimeAsync(3000);
    expect($('.receive-decrypting')).not.toBeNull();
    services.pipeline('slow').resolve({ senderName: 'Phone', payload: payloads.text });
    await settle();
    expect($('.receive-preview-text')).not.toBeNull();

    services.incoming?.({ transferId: 'bad' });
    await vi.advanceTimersByTimeAsync(50);
    services.pipeline('bad').reject(new Error('This transfer was not sent to this device.'));
    await settle();
    expect($('.receive-header-title')?.textContent).toBe('Could not open');
    expect($('.receive-error-body')?.textContent).toBe('This transfer was not sent to this device.');
    expect($('button')).toBeNull();
    expect(win.uiPayload).toBe(payloads.text);
  });

  it('shows a failure that is not an Error object as its text, escaped', async () => {
    services.incoming?.({ transferId: 't' });
    services.pipeline('t').reject('<b>denied</b> & "gone"');
    await settle();
    expect($('.receive-error-body')?.textContent).toBe('<b>denied</b> & "gone"');
    expect($('.receive-error-body b')).toBeNull();
  });

  it('lets the latest transfer win when an earlier run ends after it', async () => {
    services.incoming?.({ transferId: 'first' });
    await vi.advanceTimersByTimeAsync(100);
    services.incoming?.({ transferId: 'second' });
    services.pipeline('second').resolve({ senderName: 'Second', payload: payloads.link });
    await vi.advanceTimersByTimeAsync(1200);
    expect($('.receive-header-title')?.textContent).toBe('From Second');

    services.pipeline('first').resolve({ senderName: 'First', payload: payloads.text });
    await vi.advanceTimersByTimeAsync(2000);
    expect($('.receive-header-title')?.textContent).toBe('From Second');
    expect(win.uiPayload).toBe(payloads.link);

    services.incoming?.({ transferId: 'third' });
    services.incoming?.({ transferId: 'fourth' });
    services.pipeline('third').reject(new Error('late failure'));
    await settle();
    expect($('.receive-decrypting')).not.toBeNull();
  });

  it('shows every transferred value literally', async () => {
    await show(payloads.text);
    expect($('.receive-header-title')?.textContent).toBe('From Pixel <9>');
    expect($('.receive-preview-text')?.textContent).toBe('a  <b>&"\nline');
    expect(root.querySelectorAll('b')).toHaveLength(0);
    expect([...root.querySelectorAll('button')].map((b) => [b.id, b.textContent?.trim(), b.className])).toEqual([
      ['receive-copy-btn', 'Copy', 'receive-action-btn receive-action-secondary'],
      ['receive-save-btn', 'Save to file', 'receive-action-btn receive-action-primary'],
    ]);

    await show(payloads.file);
    expect($('.receive-file-inline-name')?.textContent).toBe('../.config/autostart/x.desktop');
    expect($('.receive-file-inline-mime')?.textContent).toBe('application/x-"odd"');
    expect([...root.querySelectorAll('button')].map((b) => b.id)).toEqual(['receive-open-btn', 'receive-save-btn']);
  });

  it('sets the image source on the element, not through the markup', async () => {
    const bigDataUrl = `data:image/png;base64,${'A'.repeat(100_000)}`;
    const spy = vi.spyOn(Element.prototype, 'innerHTML', 'set');
    await show({ ...payloads.image, dataUrl: bigDataUrl });
    const markup = spy.mock.calls.at(-1)?.[0] as string;
    spy.mockRestore();
    expect(markup).not.toContain('base64');
    const image = $('img.receive-image-preview') as HTMLImageElement;
    expect(image.getAttribute('src')).toBe(bigDataUrl);
    expect(image.alt).toBe('cat <1>.png');
    expect($('.receive-preview-card')?.classList.contains('receive-preview-card-media')).toBe(true);
    expect($('.receive-file-meta-line')?.textContent).toBe('cat <1>.png');
  });

  it('shows an image whose data URL the webview would refuse from a scaled copy', async () => {
    const hugeDataUrl = `data:image/png;base64,${'A'.repeat(maxImageDataUrlLength)}`;
    await show({ ...payloads.image, dataUrl: hugeDataUrl });
    expect(services.calls).toContain(`preview image/png ${pngBytes.length}`);
    expect(($('img.receive-image-preview') as HTMLImageElement).getAttribute('src')).toBe('data:image/png;base64,c21hbGw=');

    services.previewFails = true;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await show({ ...payloads.image, dataUrl: hugeDataUrl });
    expect($('img.receive-image-preview')?.hasAttribute('src')).toBe(false);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
    click('#receive-open-btn');
    await settle();
    expect([...services.written.values()]).toEqual([pngBytes]);
  });

  it('shortens a long link on the card and disables Open for a link it may not open', async () => {
    const long = `https://example.com/${'x'.repeat(150)}`;
    await show({ kind: 'link', body: long });
    const shown = `${long.slice(0, 117)}\u2026`;
    expect($('.receive-link-title')?.textContent).toBe(shown);
    expect($('.receive-link-url')?.textContent).toBe(shown);
    expect(($('#receive-open-browser-btn') as HTMLButtonElement).disabled).toBe(false);
    expect($('#receive-copy-btn')?.textContent?.trim()).toBe('Copy URL');

    await show(payloads.mailto);
    expect(($('#receive-open-browser-btn') as HTMLButtonElement).disabled).toBe(true);
    expect(($('#receive-copy-btn') as HTMLButtonElement).disabled).toBe(false);
  });

  it('hides on close requests and stops listening when the page goes away', () => {
    expect(services.closeHandlers).toBe(1);
    win.dispose();
    expect(services.closeHandlers).toBe(0);
    expect(services.incoming).toBeNull();
  });
});

describe('actions', () => {
  it('copies the whole text or link and says so', async () => {
    await show(payloads.text);
    click('#receive-copy-btn');
    await settle();
    expect(services.calls.at(-1)).toBe(`copy ${payloads.text.body}`);
    expect(toasts()).toEqual(['Copied']);

    const long = `https://example.com/${'y'.repeat(200)}`;
    await show({ kind: 'link', body: long });
    click('#receive-copy-btn');
    await settle();
    expect(services.calls.at(-1)).toBe(`copy ${long}`);

    services.failures.copyText = 'clipboard <gone>';
    click('#receive-copy-btn');
    await settle();
    expect(toasts()).toEqual(['Copied', 'Copied', 'Copy failed: clipboard <gone>']);
  });

  it('removes each toast 2,000 ms after it came, and shows markup in it literally', async () => {
    win.showToast('first <b>&</b>');
    await vi.advanceTimersByTimeAsync(1000);
    win.showToast('second');
    expect(toasts()).toEqual(['first <b>&</b>', 'second']);
    expect(document.body.querySelector('.receive-toast b')).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(toasts()).toEqual(['second']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(toasts()).toEqual([]);
  });

  it.each([
    ['no record', null, '/home/u/Downloads'],
    ['the default', '{"downloadPath":"~/Downloads"}', '/home/u/Downloads'],
    ['a relative path', '{"downloadPath":"Received"}', '/home/u/Downloads'],
    ['not JSON', 'downloadPath=/x', '/home/u/Downloads'],
    ['an absolute path', '{"downloadPath":"/data/Received"}', '/data/Received'],
  ])('saves a text with the save folder from %s', async (_case, stored, folder) => {
    services.storedSettings = stored;
    await show(payloads.text);
    click('#receive-save-btn');
    await settle();
    expect(services.dialogRequests).toEqual([{ defaultPath: `${folder}/received.txt`, filters: [{ name: 'Text', extensions: ['txt'] }] }]);
    expect(services.written.get('/chosen/file')).toBe(payloads.text.body);
    expect(toasts()).toEqual(['Saved']);
  });

  it('suggests only a safe last segment of a received name, in the save folder', async () => {
    await show(payloads.file);
    click('#receive-save-btn');
    await settle();
    expect(services.dialogRequests).toEqual([{ defaultPath: '/home/u/Downloads/x.desktop', filters: [{ name: 'File', extensions: ['desktop'] }] }]);
    expect(services.written.get('/chosen/file')).toBe(payloads.file.bytes);
  });

  it('writes nothing when the dialog is cancelled, and reports a failing step', async () => {
    await show(payloads.image);
    services.dialogAnswer = null;
    click('#receive-save-btn');
    await settle();
    expect(services.written.size).toBe(0);
    expect(toasts()).toEqual([]);

    services.dialogAnswer = '/chosen/cat.png';
    services.failures.writeFile = 'Permission denied (os error 13)';
    click('#receive-save-btn');
    await settle();
    expect(toasts()).toEqual(['Save failed: Permission denied (os error 13)']);

    delete services.failures.writeFile;
    services.failures.downloadDir = new Error('unknown path');
    click('#receive-save-btn');
    await settle();
    expect(services.dialogRequests).toHaveLength(2);
    expect(toasts()).toEqual(['Save failed: Permission denied (os error 13)', 'Save failed: unknown path']);
  });

  it('saves the payload the press saw, even when a new transfer replaced the view meanwhile', async () => {
    await show(payloads.image);
    const dialog = deferred<string | null>();
    services.saveDialog = (request) => {
      services.dialogRequests.push(request);
      return dialog.promise;
    };
    click('#receive-save-btn');
    await show(payloads.text, 'Later');
    dialog.resolve('/chosen/cat.png');
    await settle();
    expect(services.written.get('/chosen/cat.png')).toBe(pngBytes);
    expect($('.receive-header-title')?.textContent).toBe('From Later');
    expect(toasts()).toEqual(['Saved']);
  });

  it('opens an image by writing a new safe-named file into the save folder on every press', async () => {
    services.storedSettings = '{"downloadPath":"/data/Received"}';
    await show(payloads.image);
    click('#receive-open-btn');
    await settle();
    click('#receive-open-btn');
    await settle();
    const writes = services.calls.filter((call) => call.startsWith('write ') || call.startsWith('openFile '));
    expect(writes).toEqual([
      'write /data/Received/lumvo-recv-1700000000000-cat_1_.png',
      'openFile /data/Received/lumvo-recv-1700000000000-cat_1_.png',
      'write /data/Received/lumvo-recv-1700000000001-cat_1_.png',
      'openFile /data/Received/lumvo-recv-1700000000001-cat_1_.png',
    ]);
    expect(services.written.get('/data/Received/lumvo-recv-1700000000000-cat_1_.png')).toBe(pngBytes);
    expect(toasts()).toEqual([]);
  });

  it.each([
    ['the write', 'writeFile', 'Not allowed: /nowhere', false],
    ['the launcher', 'openFile', 'No such file or directory (os error 2)', true],
  ] as const)('reports a failure of %s when opening a file', async (_case, step, message, fileStays) => {
    await show(payloads.file);
    services.failures[step] = message;
    click('#receive-open-btn');
    await settle();
    expect(toasts()).toEqual([`Open failed: ${message}`]);
    expect(services.written.size).toBe(fileStays ? 1 : 0);
  });

  it('opens an http link from the button and the card, and says so when the opener refuses', async () => {
    await show(payloads.link);
    click('#receive-open-browser-btn');
    const card = $('#receive-link-card') as HTMLAnchorElement;
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    card.dispatchEvent(event);
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(services.calls.filter((call) => call.startsWith('openUrl'))).toEqual([`openUrl ${payloads.link.body}`, `openUrl ${payloads.link.body}`]);

    services.failures.openUrl = 'Not allowed to open url';
    click('#receive-open-browser-btn');
    await settle();
    expect(toasts()).toEqual(['Open failed: Not allowed to open url']);
  });

  it('does nothing for a link it may not open, and never follows the card', async () => {
    await show(payloads.mailto);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    $('#receive-link-card')?.dispatchEvent(event);
    click('#receive-open-browser-btn');
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(services.calls.filter((call) => call.startsWith('openUrl'))).toEqual([]);
    expect(toasts()).toEqual([]);
  });
});
