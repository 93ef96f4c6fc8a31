// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { DesktopSession } from '../../foundation/session-rules.ts';
import type { DeviceRow } from '../../services/device-rules.ts';
import { maxImageDataUrlLength } from '../../ui/scaled-image-preview.ts';
import { sendFileLimitBytes, sendTextLimit } from './send-payload.ts';
import { SendWindow, type SendWindowServices } from './send-window.ts';
import { deferred } from '../../test-support/deferred.ts';

const session: DesktopSession = { access_token: 'a', refresh_token: 'r', user: { id: 'u1', email: null } };
const recent = () => new Date(Date.now() - 60_000).toISOString();
const stale = () => new Date(Date.now() - 3_600_000).toISOString();

function device(id: string, name: string, extra: Partial<DeviceRow> = {}): DeviceRow {
  return { id, name, type: 'mobile', platform: 'ios', last_seen: recent(), is_active: true, public_key: 'pk', ...extra };
}

// A fake of everything outside the window, with handles on the registered listeners.
function fakeServices(overrides: Partial<SendWindowServices> = {}) {
  const handlers: { close?: () => void; focus?: () => void; sendOpen?: (payload: unknown) => void } = {};
  const services = {
    loadStoredSession: vi.fn(async () => session as DesktopSession | null),
    ensureFreshSession: vi.fn(async (s: DesktopSession) => s),
    loadDeviceRowId: vi.fn(async () => 'me' as string | null),
    fetchDevices: vi.fn(async () => [device('me', 'This Desk', { type: 'desktop' }), device('p2', 'zed phone'), device('p1', 'Anna phone')]),
    onCloseRequested: vi.fn(async (handler: () => void) => {
      handlers.close = handler;
      return async () => {};
    }),
    onFocused: vi.fn(async (handler: () => void) => {
      handlers.focus = handler;
      return async () => {};
    }),
    onSendOpen: vi.fn(async (handler: (payload: unknown) => void) => {
      handlers.sendOpen = handler;
      return async () => {};
    }),
    announceReady: vi.fn(async () => {}),
    hideWindow: vi.fn(async () => {}),
    isWindowVisible: vi.fn(async () => true),
    showErrorDialog: vi.fn(async (_: string) => {}),
    readClipboard: vi.fn(async () => ''),
    openFileDialog: vi.fn(async (_: boolean) => null as string | string[] | null),
    fileSize: vi.fn(async (_: string) => 0),
    readFile: vi.fn(async (_: string) => new Uint8Array(0)),
    bytesToBase64: (bytes: Uint8Array) => `B64(${bytes.length}:${bytes[0] ?? ''})`,
    scaledImagePreview: vi.fn(async (_: Uint8Array, mime: string) => `data:image/png;base64,SCALED(${mime})`),
    handleSend: vi.fn(async (_: SendWindow) => {}),
    ...overrides,
  };
  return { services, handlers };
}

let root: HTMLElement;

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  root = document.getElementById('app')!;
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function mounted(overrides: Partial<SendWindowServices> = {}) {
  const fake = fakeServices(overrides);
  const window = new SendWindow(fake.services);
  await window.mount(root);
  return { window, ...fake };
}

const q = <T extends Element = HTMLElement>(selector: string) => root.querySelector<T & Element>(selector) as (T & HTMLElement) | null;
const sendButton = () => q<HTMLButtonElement>('#send-submit-btn')!;
const chipIds = () => [...root.querySelectorAll('[data-device-id]')].map((chip) => chip.getAttribute('data-device-id'));
const listText = () => q('.send-device-list')!.textContent;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function type(id: string, value: string): void {
  const input = q<HTMLInputElement>(`#${id}`)!;
  input.value = value;
  input.dispatchEvent(new Event('input'));
}

describe('device targets', () => {
  it('lists the other active devices sorted, all selected, and counts the online ones', async () => {
    const { services } = await mounted({
      fetchDevices: vi.fn(async () => [
        device('me', 'This Desk'),
        device('off', 'bob laptop', { type: 'desktop', last_seen: stale() }),
        device('gone', 'Old', { is_active: false }),
        device('p1', 'Anna phone'),
      ]),
    });
    expect(chipIds()).toEqual(['p1', 'off']);
    expect(root.querySelectorAll('.send-device-chip-selected')).toHaveLength(2);
    expect(q('.send-device-count')!.textContent).toBe('1 device online');
    expect(vi.mocked(services.ensureFreshSession)).toHaveBeenCalledBefore(vi.mocked(services.fetchDevices));
    expect(q('.send-banner-error')).toBeNull();
  });

  it.each([
    ['online and selected', recent(), true, '#00d4ff', 'send-device-chip-name send-device-chip-name-selected', true],
    ['online, not selected', recent(), false, '#8e8e93', 'send-device-chip-name', false],
    ['offline and selected', stale(), true, '#5a6578', 'send-device-chip-name send-device-chip-name-offline', true],
    ['offline, not selected', 'not a time', false, '#5a6578', 'send-device-chip-name send-device-chip-name-offline', false],
    ['a little in the future counts online', new Date(Date.now() + 30_000).toISOString(), true, '#00d4ff', 'send-device-chip-name send-device-chip-name-selected', true],
  ])('a chip %s', async (_, lastSeen, selected, iconColour, nameClasses, check) => {
    await mounted({ fetchDevices: vi.fn(async () => [device('d', 'Dev', { last_seen: lastSeen })]) });
    if (!selected) {
      q('[data-device-id="d"]')!.click();
    }
    const chip = q('[data-device-id="d"]')!;
    expect(chip.classList.contains('send-device-chip-selected')).toBe(selected);
    expect(chip.querySelector('.send-device-chip-icon svg')!.getAttribute('stroke')).toBe(iconColour);
    expect(chip.querySelector('.send-device-chip-icon + span')!.className).toBe(nameClasses);
    expect(chip.querySelector('.send-device-check') !== null).toBe(check);
  });

  it('toggles a chip with a hostile name and id by that very id, shown as text', async () => {
    const id = 'x"><img src=x onerror=alert(1)>&';
    const { window } = await mounted({ fetchDevices: vi.fn(async () => [device(id, '<b>Bob & "Co"</b>')]) });
    expect(root.querySelector('img')).toBeNull();
    expect(q('.send-device-chip-name')!.textContent).toBe('<b>Bob & "Co"</b>');
    q('.send-device-chip')!.click();
    expect(window.selectedIds.has(id)).toBe(false);
    q('.send-device-chip')!.click();
    expect([...window.selectedIds]).toEqual([id]);
  });

  it('enables Send only with a selected target and a payload', async () => {
    await mounted();
    type('send-text-input', 'hello');
    expect(sendButton().disabled).toBe(false);
    for (const chip of [...root.querySelectorAll<HTMLElement>('[data-device-id]')]) {
      chip.click();
    }
    expect(sendButton().disabled).toBe(true);
    expect(sendButton().classList.contains('send-send-btn-disabled')).toBe(true);
    q('[data-device-id="p1"]')!.click();
    expect(sendButton().disabled).toBe(false);
  });

  it('signed out: banner, no device request, no count, Send disabled', async () => {
    const { services } = await mounted({ loadStoredSession: vi.fn(async () => null) });
    expect(q('.send-banner-error')!.textContent).toBe('Sign in from the menu bar to send.');
    expect(listText()).toBe('No other devices available');
    expect(q('.send-device-count')).toBeNull();
    expect(services.fetchDevices).not.toHaveBeenCalled();
    type('send-text-input', 'hello');
    expect(sendButton().disabled).toBe(true);
  });

  it('without a stored row id lists this desktop too', async () => {
    await mounted({ loadDeviceRowId: vi.fn(async () => null) });
    expect(chipIds()).toEqual(['p1', 'me', 'p2']);
  });
});

describe('a failed device load', () => {
  it('while the window is seen: the dialog once, loading kept meanwhile, then the empty list', async () => {
    const dialog = deferred<void>();
    const { services } = fakeServices({
      fetchDevices: vi.fn(async () => {
        throw new Error('devices_500');
      }),
    });
    services.showErrorDialog = vi.fn(() => dialog.promise);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const window = new SendWindow(services);
    const mounting = window.mount(root);
    await vi.waitFor(() => expect(services.showErrorDialog).toHaveBeenCalledWith('Could not load devices: devices_500'));
    expect(listText()).toBe('Loading devices\u2026');
    dialog.resolve();
    await mounting;
    expect(listText()).toBe('No other devices available');
    expect(services.showErrorDialog).toHaveBeenCalledTimes(1);
  });

  it('while hidden: no dialog from an invisible window; the list says it, the dialog waits for focus', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { services, handlers } = await mounted({
      isWindowVisible: vi.fn(async () => false),
      fetchDevices: vi.fn(async () => {
        throw new Error('session_refresh_failed');
      }),
    });
    expect(services.showErrorDialog).not.toHaveBeenCalled();
    expect(listText()).toBe('Could not load devices: session_refresh_failed');
    handlers.focus!();
    handlers.focus!();
    await flush();
    expect(services.showErrorDialog).toHaveBeenCalledTimes(1);
    expect(services.showErrorDialog).toHaveBeenCalledWith('Could not load devices: session_refresh_failed');
  });

  it('a later successful load drops the owed dialog', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetchDevices = vi
      .fn<SendWindowServices['fetchDevices']>()
      .mockRejectedValueOnce(new Error('devices_503'))
      .mockResolvedValue([device('p1', 'Phone')]);
    const { window, services, handlers } = await mounted({ isWindowVisible: vi.fn(async () => false), fetchDevices });
    await window.refreshAll();
    handlers.focus!();
    await flush();
    expect(services.showErrorDialog).not.toHaveBeenCalled();
    expect(chipIds()).toEqual(['p1']);
  });
});

describe('send-open and close', () => {
  it.each([
    [{ contentType: 'url' }, 'url', 2],
    [{ contentType: 'file' }, 'file', 2],
    [{ contentType: 'link' }, 'text', 1],
    [{}, 'text', 1],
    [null, 'text', 1],
    ['image', 'text', 1],
  ])('payload %j: tab %s, %i device loads', async (payload, tab, loads) => {
    const { services, handlers } = await mounted();
    handlers.sendOpen!(payload);
    await flush();
    expect(q('.send-type-tab-active')!.getAttribute('data-send-type')).toBe(tab);
    expect(services.fetchDevices).toHaveBeenCalledTimes(loads);
  });

  it('keeps the payload and selects every listed device again', async () => {
    const { window, handlers } = await mounted();
    type('send-text-input', 'keep me');
    q('[data-device-id="p1"]')!.click();
    handlers.sendOpen!({ contentType: 'text' });
    await flush();
    expect(q<HTMLTextAreaElement>('#send-text-input')!.value).toBe('keep me');
    expect([...window.selectedIds].sort()).toEqual(['p1', 'p2']);
  });

  it('the later of two quick loads decides, whichever answers last', async () => {
    const first = deferred<DeviceRow[]>();
    const second = deferred<DeviceRow[]>();
    const { window, handlers, services } = await mounted();
    vi.mocked(services.fetchDevices).mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    handlers.sendOpen!({ contentType: 'text' });
    await flush();
    handlers.sendOpen!({ contentType: 'url' });
    await flush();
    second.resolve([device('new', 'New')]);
    await flush();
    first.resolve([device('old', 'Old')]);
    await flush();
    expect(chipIds()).toEqual(['new']);
    expect([...window.selectedIds]).toEqual(['new']);
    expect(window.loadingDevices).toBe(false);
  });

  it('announces itself only once "send-open" is heard, before the first load', async () => {
    const { services } = await mounted();
    expect(vi.mocked(services.onSendOpen)).toHaveBeenCalledBefore(vi.mocked(services.announceReady));
    expect(vi.mocked(services.announceReady)).toHaveBeenCalledBefore(vi.mocked(services.fetchDevices));
  });

  it('a close request hides; a failed hide is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { services, handlers } = await mounted({ hideWindow: vi.fn().mockRejectedValue('no window') });
    handlers.close!();
    await flush();
    expect(services.hideWindow).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith('[SendWindow] hide failed:', 'no window');
  });
});

describe('composing', () => {
  it('typing updates the counter and Send in place, keeping the element', async () => {
    await mounted();
    const box = q<HTMLTextAreaElement>('#send-text-input')!;
    expect(q('#send-char-count')!.textContent).toBe('0 / 10,000');
    type('send-text-input', 'a');
    expect(q<HTMLTextAreaElement>('#send-text-input')).toBe(box);
    expect(q('#send-char-count')!.textContent).toBe('1 / 10,000');
    expect(sendButton().disabled).toBe(false);
    type('send-text-input', ' \n\t ');
    expect(q('#send-char-count')!.textContent).toBe('4 / 10,000');
    expect(sendButton().disabled).toBe(true);
  });

  it('at the limit the counter turns orange; an emoji across the limit is left out whole', async () => {
    const { window } = await mounted();
    type('send-text-input', 'a'.repeat(sendTextLimit - 1) + '\u{1F600}');
    expect(window.textContent).toBe('a'.repeat(sendTextLimit - 1));
    expect(q<HTMLTextAreaElement>('#send-text-input')!.value).toBe(window.textContent);
    type('send-text-input', 'a'.repeat(sendTextLimit - 2) + '\u{1F600}');
    expect(window.textContent.length).toBe(sendTextLimit);
    const counter = q('#send-char-count')!;
    expect(counter.textContent).toBe('10,000 / 10,000');
    expect(counter.classList.contains('send-char-count-at-limit')).toBe(true);
    expect(sendButton().disabled).toBe(false);
  });

  it('a text that starts with a line break keeps it across a render', async () => {
    const { window } = await mounted();
    type('send-text-input', '\nsecond line');
    q('[data-send-type="text"]')!.click();
    expect(q<HTMLTextAreaElement>('#send-text-input')!.value).toBe('\nsecond line');
    expect(window.textContent).toBe('\nsecond line');
  });

  it('the URL box updates Send without a preview until the next render', async () => {
    const { window } = await mounted();
    q('[data-send-type="url"]')!.click();
    type('send-url-input', 'example.com');
    expect(sendButton().disabled).toBe(true);
    type('send-url-input', ' https://example.com/a?b="<x>" ');
    expect(sendButton().disabled).toBe(false);
    expect(q('.send-url-preview')).toBeNull();
    q('[data-send-type="url"]')!.click();
    expect(q('.send-url-preview-text')!.textContent).toBe('https://example.com/a?b="<x>"');
    expect(window.isValidUrl(window.urlContent.trim())).toBe(true);
  });

  it('the tabs keep their payloads apart and clear only their own', async () => {
    const { window } = await mounted();
    type('send-text-input', 'words');
    q('[data-send-type="url"]')!.click();
    type('send-url-input', 'https://a.b');
    q('#send-clear-url')!.click();
    expect(window.urlContent).toBe('');
    expect(window.contentType).toBe('url');
    q('[data-send-type="text"]')!.click();
    expect(q<HTMLTextAreaElement>('#send-text-input')!.value).toBe('words');
    q('#send-clear-text')!.click();
    expect(window.textContent).toBe('');
  });
});

describe('paste', () => {
  it.each<[string, 'text' | 'url', { text?: string; url?: string; tab?: string }, string, { text: string; url: string; tab: string }]>([
    ['text appends at the end, not trimmed', 'text', { text: 'ab' }, ' cd ', { text: 'ab cd ', url: '', tab: 'text' }],
    ['a URL with blanks replaces the URL, text untouched', 'url', { text: 'keep', url: 'old' }, '  https://x.y/z  ', { text: 'keep', url: 'https://x.y/z', tab: 'url' }],
    ['words in the URL tab go to the text tab', 'url', { text: 'old', url: 'https://a.b' }, '  plain words ', { text: 'plain words', url: '', tab: 'text' }],
    ['blanks in the URL tab change nothing', 'url', { text: 't', url: 'u' }, ' \n ', { text: 't', url: 'u', tab: 'url' }],
    ['an empty clipboard changes nothing', 'text', { text: 't' }, '', { text: 't', url: '', tab: 'text' }],
  ])('%s', async (_, target, before, clipboard, after) => {
    const { window, services } = await mounted({ readClipboard: vi.fn(async () => clipboard) });
    window.textContent = before.text ?? '';
    window.urlContent = before.url ?? '';
    window.contentType = target;
    window.render();
    q(`#send-paste-${target}`)!.click();
    await flush();
    expect({ text: window.textContent, url: window.urlContent, tab: window.contentType }).toEqual(after);
    expect(q('.send-type-tab-active')!.getAttribute('data-send-type')).toBe(after.tab);
    expect(services.showErrorDialog).not.toHaveBeenCalled();
  });

  it('cuts a text paste at the limit without splitting an emoji', async () => {
    const { window } = await mounted({ readClipboard: vi.fn(async () => 'wxyz\u{1F600}') });
    window.textContent = 'a'.repeat(sendTextLimit - 5);
    q('#send-paste-text')!.click();
    await flush();
    expect(window.textContent).toBe('a'.repeat(sendTextLimit - 5) + 'wxyz');
    expect(q('#send-char-count')!.textContent).toBe('9,999 / 10,000');
  });

  it('a clipboard without text shows the command text and changes nothing', async () => {
    const failure = 'The clipboard contents were not available in the requested format or the clipboard is empty.';
    const { window, services } = await mounted({ readClipboard: vi.fn().mockRejectedValue(failure) });
    window.textContent = 'kept';
    q('#send-paste-text')!.click();
    await flush();
    expect(services.showErrorDialog).toHaveBeenCalledWith(failure);
    expect(window.textContent).toBe('kept');
  });
});

describe('pickers', () => {
  const png = new Uint8Array(1024).fill(7);

  it('an image: the preview with name and size, a bmp as octet-stream, the images filter', async () => {
    const { window, services } = await mounted({
      openFileDialog: vi.fn(async () => ['/home/ann/Pictures/"x"&<y>.BMP']),
      fileSize: vi.fn(async () => png.length),
      readFile: vi.fn(async () => png),
    });
    window.contentType = 'image';
    window.render();
    q('#send-upload-image')!.click();
    await vi.waitFor(() => expect(q('.send-preview-name')).not.toBeNull());
    expect(services.openFileDialog).toHaveBeenCalledWith(true);
    expect(q('.send-preview-name')!.textContent).toBe('"x"&<y>.BMP');
    expect(q('.send-preview-size')!.textContent).toBe('1.0 KB');
    expect(window.imageDataUrl).toBe('data:application/octet-stream;base64,B64(1024:7)');
    expect(q<HTMLImageElement>('.send-image-preview-img')!.getAttribute('src')).toBe(window.imageDataUrl);
    expect(sendButton().disabled).toBe(false);
  });

  it('keeps the data URL out of every re-render: the same preview element, never in the markup', async () => {
    const big = new Uint8Array(3 * 1024 * 1024);
    const { window } = await mounted({
      openFileDialog: vi.fn(async () => '/p/big.png'),
      fileSize: vi.fn(async () => big.length),
      readFile: vi.fn(async () => big),
    });
    window.contentType = 'image';
    window.render();
    q('#send-upload-image')!.click();
    await vi.waitFor(() => expect(q('.send-image-preview-img')).not.toBeNull());
    const preview = q('.send-image-preview-img');
    const written: number[] = [];
    const setter = vi.spyOn(root, 'innerHTML', 'set');
    q('[data-device-id="p1"]')!.click();
    q('[data-send-type="file"]')!.click();
    q('[data-send-type="image"]')!.click();
    for (const [markup] of setter.mock.calls) {
      written.push(String(markup).length);
      expect(String(markup)).not.toContain('B64(');
    }
    expect(written).toHaveLength(3);
    expect(Math.max(...written)).toBeLessThan(20_000);
    expect(q('.send-image-preview-img')).toBe(preview);
    q('#send-remove-image')!.click();
    expect(window.imageBytes).toBeNull();
    expect(q('#send-upload-image')).not.toBeNull();
  });

  it('shows an image whose data URL the webview would not draw from a scaled copy', async () => {
    const { window, services } = await mounted({
      openFileDialog: vi.fn(async () => '/p/huge.jpg'),
      fileSize: vi.fn(async () => 3),
      readFile: vi.fn(async () => new Uint8Array([1, 2, 3])),
      // A stand-in for the base64 of an image of about 25 MB.
      bytesToBase64: () => 'A'.repeat(maxImageDataUrlLength),
    });
    window.contentType = 'image';
    await window.pickImage();
    await vi.waitFor(() => expect(q('.send-image-preview-img')!.getAttribute('src')).toBe('data:image/png;base64,SCALED(image/jpeg)'));
    expect(services.scaledImagePreview).toHaveBeenCalledWith(new Uint8Array([1, 2, 3]), 'image/jpeg');
    expect(window.imageDataUrl!.length).toBeGreaterThan(maxImageDataUrlLength);
  });

  it.each([
    ['exactly the limit is accepted', sendFileLimitBytes, null],
    ['one byte over is refused before reading', sendFileLimitBytes + 1, 'File is too large (max 50 MB).'],
  ])('a file: %s', async (_, size, failure) => {
    const readFile = vi.fn(async () => new Uint8Array(4));
    const { window, services } = await mounted({
      openFileDialog: vi.fn(async () => '/data/big.bin'),
      fileSize: vi.fn(async () => size),
      readFile,
    });
    window.fileName = 'earlier.txt';
    window.fileBytes = new Uint8Array([1]);
    window.contentType = 'file';
    window.render();
    q('#send-remove-file')!.click();
    window.fileName = 'earlier.txt';
    window.fileBytes = new Uint8Array([1]);
    window.render();
    await window.pickFile();
    if (failure === null) {
      expect(window.fileName).toBe('big.bin');
      expect(services.showErrorDialog).not.toHaveBeenCalled();
    } else {
      expect(services.showErrorDialog).toHaveBeenCalledWith(failure);
      expect(readFile).not.toHaveBeenCalled();
      expect(window.fileName).toBe('earlier.txt');
      expect(q('.send-file-card-name')!.textContent).toBe('earlier.txt');
    }
    expect(services.openFileDialog).toHaveBeenCalledWith(false);
  });

  it('refuses bytes that grew past the limit after the size was read', async () => {
    const { window, services } = await mounted({
      openFileDialog: vi.fn(async () => '/p/a.png'),
      fileSize: vi.fn(async () => 10),
      readFile: vi.fn(async () => new Uint8Array(sendFileLimitBytes + 1)),
    });
    await window.pickImage();
    expect(services.showErrorDialog).toHaveBeenCalledWith('File is too large (max 50 MB).');
    expect(window.imageBytes).toBeNull();
  });

  it.each([
    ['cancelled', null],
    ['an empty list', [] as string[]],
    ['an empty path', ''],
  ])('%s: nothing happens', async (_, picked) => {
    const { window, services } = await mounted({ openFileDialog: vi.fn(async () => picked) });
    await window.pickImage();
    await window.pickFile();
    expect(services.readFile).not.toHaveBeenCalled();
    expect(services.showErrorDialog).not.toHaveBeenCalled();
    expect(window.imageBytes).toBeNull();
    expect(window.fileBytes).toBeNull();
  });

  it.each([
    ['the dialog fails', { openFileDialog: vi.fn().mockRejectedValue('dialog gone') }, 'dialog gone'],
    ['the read fails', { openFileDialog: vi.fn(async () => '/x'), readFile: vi.fn().mockRejectedValue(new Error('not allowed')) }, 'not allowed'],
  ])('%s: its text in the dialog, the held image stays', async (_, overrides, text) => {
    const { window, services } = await mounted(overrides as Partial<SendWindowServices>);
    window.imageBytes = new Uint8Array([1]);
    window.imageName = 'held.png';
    window.imageDataUrl = 'data:image/png;base64,AQ==';
    await window.pickImage();
    expect(services.showErrorDialog).toHaveBeenCalledWith(text);
    expect(window.imageName).toBe('held.png');
  });

  it('a file of 0 bytes shows its card with 0 B and leaves Send disabled', async () => {
    const { window } = await mounted({ openFileDialog: vi.fn(async () => '/tmp/dir/'), readFile: vi.fn(async () => new Uint8Array(0)) });
    window.contentType = 'file';
    await window.pickFile();
    expect(q('.send-file-card-name')!.textContent).toBe('file');
    expect(q('.send-file-card-meta')!.textContent).toBe('0 B');
    expect(sendButton().disabled).toBe(true);
  });
});

describe('Send', () => {
  it('hands the window to the engine, and renders the sending state it sets', async () => {
    const { window, services } = await mounted();
    type('send-text-input', 'hello');
    vi.mocked(services.handleSend).mockImplementation(async (target: SendWindow) => {
      target.sending = true;
      target.render();
    });
    sendButton().click();
    await flush();
    expect(services.handleSend).toHaveBeenCalledWith(window);
    expect(sendButton().textContent).toBe('Sending\u2026');
    expect(sendButton().disabled).toBe(true);
  });

  it('shows text, URLs and names with markup characters as plain text', async () => {
    const { window } = await mounted();
    type('send-text-input', '</textarea><b>x</b> & "q"');
    q('[data-send-type="text"]')!.click();
    expect(q<HTMLTextAreaElement>('#send-text-input')!.value).toBe('</textarea><b>x</b> & "q"');
    expect(root.querySelector('b')).toBeNull();
    window.fileName = '<i>f</i>.txt';
    window.fileBytes = new Uint8Array(2);
    q('[data-send-type="file"]')!.click();
    expect(q('.send-file-card-name')!.textContent).toBe('<i>f</i>.txt');
    expect(root.querySelector('i')).toBeNull();
  });
});
