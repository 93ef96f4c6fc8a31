import { describe, expect, it } from 'vitest';

import { defaultAppSettings, readAppSettings, serializeAppSettings, type AppSettings } from './settings';

const defaults: AppSettings = { launchAtLogin: true, showNotifications: true, autoDownload: false, downloadPath: '~/Downloads' };

describe('readAppSettings', () => {
  it.each<[string, string | null, AppSettings]>([
    ['no stored key', null, defaults],
    ['empty text', '', defaults],
    ['text that is not JSON', '{"launchAtLogin": false', defaults],
    ['a JSON array', '[false, false, true, "/x"]', defaults],
    ['a JSON text value', '"/srv/incoming"', defaults],
    ['JSON null', 'null', defaults],
    [
      'a full record',
      '{"launchAtLogin":false,"showNotifications":false,"autoDownload":true,"downloadPath":"/srv/incoming"}',
      { launchAtLogin: false, showNotifications: false, autoDownload: true, downloadPath: '/srv/incoming' },
    ],
    ['only one field stored', '{"showNotifications":false}', { ...defaults, showNotifications: false }],
    [
      'fields of the wrong form keep their defaults, the sound ones are kept',
      '{"launchAtLogin":"no","showNotifications":0,"autoDownload":true,"downloadPath":42}',
      { ...defaults, autoDownload: true },
    ],
    ['an empty download path', '{"downloadPath":""}', defaults],
    // The record keeps a relative path as stored; whoever saves files decides it is unusable.
    ['a relative download path', '{"downloadPath":"incoming"}', { ...defaults, downloadPath: 'incoming' }],
    ['unknown keys are ignored', '{"theme":"dark","autoDownload":true}', { ...defaults, autoDownload: true }],
  ])('%s', (_name, text, expected) => {
    expect(readAppSettings(text)).toEqual(expected);
  });

  it('hands out a fresh record each time, so one window cannot change another caller\'s defaults', () => {
    const first = defaultAppSettings();
    first.autoDownload = true;
    expect(defaultAppSettings().autoDownload).toBe(false);
    expect(readAppSettings(null).autoDownload).toBe(false);
  });
});

describe('serializeAppSettings', () => {
  it('writes compact JSON with the keys in their fixed order', () => {
    const shuffled = { downloadPath: '/srv/in "x"', autoDownload: true, showNotifications: false, launchAtLogin: true };
    expect(serializeAppSettings(shuffled)).toBe(
      '{"launchAtLogin":true,"showNotifications":false,"autoDownload":true,"downloadPath":"/srv/in \\"x\\""}',
    );
  });

  it('writes the defaults as the stored record', () => {
    expect(serializeAppSettings(defaultAppSettings())).toBe(
      '{"launchAtLogin":true,"showNotifications":true,"autoDownload":false,"downloadPath":"~/Downloads"}',
    );
  });

  it('drops keys that are not part of the record', () => {
    const extended = { ...defaults, secret: 'x' } as AppSettings;
    expect(JSON.parse(serializeAppSettings(extended))).toEqual(defaults);
    expect(readAppSettings(serializeAppSettings(extended))).toEqual(defaults);
  });
});
