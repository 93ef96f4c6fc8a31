// @vitest-environment happy-dom
import { describe, expect, test } from 'vitest';

import type { DeviceListItem } from '../../services/device-rules.ts';
import { renderAuthenticated, renderUnauthenticated, type MenuViewState } from './views.ts';

const now = Date.parse('2026-03-01T12:00:00.000Z');

function state(overrides: Partial<MenuViewState> = {}): MenuViewState {
  return { sessionEmail: null, profileEmail: null, trayOnly: true, devices: [], pulses: new Map(), now, ...overrides };
}

function mount(markup: { text: string }): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = markup.text;
  return root;
}

const device = (id: string, name: string, type: string, lastSeen: string | null): DeviceListItem => ({ id, name, type, platform: 'x', lastSeen });

describe('signed-in layout', () => {
  test('lists every device with its icon, online state and age, in the order given', () => {
    const devices = [
      device('p1', 'Pixel', 'mobile', new Date(now - 30 * 60_000).toISOString()),
      device('d1', 'studio', 'desktop', new Date(now - 2 * 60_000).toISOString()),
      device('w1', 'Browser', 'web', null),
      device('t1', 'Tablet', 'tablet', new Date(now - 3 * 86_400_000).toISOString()),
    ];
    const root = mount(renderAuthenticated(state({ devices, pulses: new Map([['p1', now - 1_000]]) })));
    const rows = [...root.querySelectorAll<HTMLElement>('#device-list .device-item')];
    expect(rows.map((row) => row.dataset.deviceId)).toEqual(['p1', 'd1', 'w1', 't1']);
    expect(rows.map((row) => row.querySelector('.device-meta-text')?.textContent)).toEqual(['Online', 'Online', 'Never', '3d ago']);
    expect(rows.map((row) => row.querySelector('.device-status')?.getAttribute('title'))).toEqual(['Online', 'Online', 'Offline', 'Offline']);
    expect(rows.map((row) => row.querySelector('.device-icon')?.classList.contains('online'))).toEqual([true, true, false, false]);
    // The unknown type is drawn like the desktop.
    expect(rows[3].querySelector('.device-icon')?.innerHTML).toBe(rows[1].querySelector('.device-icon')?.innerHTML);
    expect(rows[0].querySelector('.device-icon')?.innerHTML).not.toBe(rows[1].querySelector('.device-icon')?.innerHTML);
    expect(root.querySelector('.app-status')?.textContent).toBe('4 devices');
  });

  test('markup characters in a name and an id are shown as text', () => {
    const hostile = '<img src=x onerror="alert(1)">&amp; "quoted"';
    const root = mount(renderAuthenticated(state({ devices: [device('a"><b>', hostile, 'desktop', null)], profileEmail: '<b>@x' })));
    const row = root.querySelector<HTMLElement>('.device-item');
    expect(row?.dataset.deviceId).toBe('a"><b>');
    expect(row?.querySelector('.device-name')?.textContent).toBe(hostile);
    expect(root.querySelector('img[src="x"]')).toBeNull();
    expect(root.querySelector('b')).toBeNull();
    expect(root.querySelector('.account-text')?.textContent).toBe('<b>@x');
  });

  test.each([
    ['no devices', [], '0 devices', 'No devices linked to this account yet.'],
    ['not loaded yet', null, 'Loading devices…', 'Loading devices…'],
  ])('%s', (_name, devices, status, listText) => {
    const root = mount(renderAuthenticated(state({ devices })));
    expect(root.querySelector('.app-status')?.textContent).toBe(status);
    expect(root.querySelector('#device-list')?.textContent).toBe(listText);
  });

  test.each([
    ['the profile e-mail first', 'me@profile.test', 'me@session.test', 'me@profile.test', 'M'],
    ['else the session e-mail', null, 'zed@session.test', 'zed@session.test', 'Z'],
    ['else "Signed in"', null, null, 'Signed in', 'S'],
  ])('account text: %s', (_name, profileEmail, sessionEmail, text, letter) => {
    const root = mount(renderAuthenticated(state({ profileEmail, sessionEmail })));
    expect(root.querySelector('.account-text')?.textContent).toBe(text);
    expect(root.querySelector('.avatar')?.textContent).toBe(letter);
  });
});

describe('both layouts', () => {
  test.each([
    ['guest', (trayOnly: boolean) => renderUnauthenticated({ trayOnly }), 'guest-startup-checkbox', 'guest-qs'],
    ['signed in', (trayOnly: boolean) => renderAuthenticated(state({ trayOnly })), 'startup-at-login-checkbox', 'menu-qs'],
  ])('%s: shared ids, the stored tray-only flag and a Launch at Login switch that starts on', (_name, render, startupId, qsPrefix) => {
    for (const trayOnly of [true, false]) {
      const root = mount(render(trayOnly));
      for (const id of ['popover-backdrop', 'header-qr-btn', 'quit-btn']) expect(root.querySelector(`#${id}`), id).not.toBeNull();
      expect(root.querySelector<HTMLInputElement>('#tray-only-checkbox')?.checked).toBe(trayOnly);
      expect(root.querySelector<HTMLInputElement>(`#${startupId}`)?.checked).toBe(true);
      expect([...root.querySelectorAll('.menu-quick-send-icon')].map((button) => button.id)).toEqual(
        ['text', 'url', 'image', 'file'].map((kind) => `${qsPrefix}-${kind}`),
      );
    }
  });

  test('the guest layout offers sign-in and sign-up and no device list id', () => {
    const root = mount(renderUnauthenticated({ trayOnly: true }));
    expect(root.querySelector('#sign-in-btn')?.textContent).toBe('Sign in');
    expect(root.querySelector('#sign-up-btn')?.textContent).toBe('Sign up');
    expect(root.querySelector('#device-list')).toBeNull();
    expect(root.querySelector('.app-status')?.textContent).toBe('Sign in to sync devices');
  });
});
