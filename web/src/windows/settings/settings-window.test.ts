// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const hide = vi.hoisted(() => vi.fn(async () => {}));
vi.mock('../../native/windows.ts', () => ({
  hideOnCloseRequest: vi.fn(async () => async () => {}),
  currentWindow: () => ({ hide }),
}));
vi.mock('../../native/commands.ts', () => ({ getDeviceInfo: vi.fn() }));

const windows = await import('../../native/windows.ts');
const { getDeviceInfo } = await import('../../native/commands.ts');
const { SettingsWindow } = await import('./settings-window.ts');

const KEY = 'lumvo-settings';
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const input = (id: string) => document.querySelector<HTMLInputElement>(`#${id}`)!;
const switchStates = () => ['launch-at-login', 'show-notifications', 'auto-download'].map((id) => input(id).checked);

async function mounted() {
  document.body.innerHTML = '<div id="app"></div>';
  const view = new SettingsWindow();
  await view.mount(document.getElementById('app')!);
  await flush();
  return view;
}

function flip(id: string) {
  input(id).click();
}

beforeEach(() => {
  localStorage.clear();
  vi.mocked(getDeviceInfo).mockResolvedValue({ name: 'studio <b>1</b>', platform: 'linux', version: '6.1' });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.clearAllMocks();
});

describe('SettingsWindow', () => {
  it('starts from the defaults and writes nothing until a switch changes', async () => {
    await mounted();
    expect(switchStates()).toEqual([true, true, false]);
    expect(input('change-download-path').textContent).toBe('~/Downloads');
    expect(localStorage.getItem(KEY)).toBeNull();
    document.querySelector<HTMLButtonElement>('#done-btn')!.click();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ['launch-at-login', '{"launchAtLogin":false,"showNotifications":true,"autoDownload":false,"downloadPath":"~/Downloads"}'],
    ['show-notifications', '{"launchAtLogin":true,"showNotifications":false,"autoDownload":false,"downloadPath":"~/Downloads"}'],
    ['auto-download', '{"launchAtLogin":true,"showNotifications":true,"autoDownload":true,"downloadPath":"~/Downloads"}'],
  ])('switch %s writes the whole record', async (id, record) => {
    await mounted();
    flip(id);
    expect(localStorage.getItem(KEY)).toBe(record);
    flip(id);
    expect(localStorage.getItem(KEY)).toBe(
      '{"launchAtLogin":true,"showNotifications":true,"autoDownload":false,"downloadPath":"~/Downloads"}',
    );
  });

  it('shows the stored record and keeps its other fields when a switch changes', async () => {
    localStorage.setItem(KEY, '{"autoDownload":true,"downloadPath":"/srv/<in>","launchAtLogin":"yes"}');
    await mounted();
    expect(switchStates()).toEqual([true, true, true]);
    expect(input('change-download-path').textContent).toBe('/srv/<in>');
    flip('show-notifications');
    expect(localStorage.getItem(KEY)).toBe(
      '{"launchAtLogin":true,"showNotifications":false,"autoDownload":true,"downloadPath":"/srv/<in>"}',
    );
  });

  it('keeps the switch as set when storage refuses the write', async () => {
    await mounted();
    vi.spyOn(window.localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    flip('auto-download');
    expect(input('auto-download').checked).toBe(true);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('shows the device name as text, and "Loading..." when it cannot be read', async () => {
    await mounted();
    const name = document.querySelector('#device-name')!;
    expect(name.textContent).toBe('studio <b>1</b>');
    expect(name.querySelector('b')).toBeNull();

    vi.mocked(getDeviceInfo).mockRejectedValue('no host name');
    await mounted();
    expect(document.querySelector('#device-name')!.textContent).toBe('Loading...');
    expect(console.error).toHaveBeenCalledWith('Failed to load device info:', 'no host name');
  });

  it('hides on Done and on a close request, keeping its state', async () => {
    await mounted();
    flip('auto-download');
    document.querySelector<HTMLButtonElement>('#done-btn')!.click();
    expect(hide).toHaveBeenCalledOnce();
    expect(windows.hideOnCloseRequest).toHaveBeenCalledOnce();
    expect(input('auto-download').checked).toBe(true);
  });
});
