import { describe, expect, it } from 'vitest';

import {
  isAbsoluteSavePath,
  isHttpUrl,
  linkDisplayText,
  openedFileName,
  saveDialogExtension,
  savedFolderSetting,
  suggestedSaveName,
  toSafeFileName,
} from './receive-rules.ts';

describe('saveDialogExtension', () => {
  it.each([
    ['photo.PNG', 'png'],
    ['archive.tar.gz', 'gz'],
    ['Report.Final Draft', 'final draft'],
    ['data.verylongextension', 'verylongexte'],
    ['notes-2.1', '1'],
    ['.env.local', 'local'],
    ['.bashrc', 'bin'],
    ['notes.', 'bin'],
    ['README', 'bin'],
    ['', 'bin'],
    ['IMAGE.ÄÖÜ', 'äöü'],
  ])('%j gives %j', (name, extension) => {
    expect(saveDialogExtension(name)).toBe(extension);
  });
});

describe('toSafeFileName', () => {
  const hundred = `${'a'.repeat(76)}.txt${'b'.repeat(20)}`;
  it.each([
    ['my file (1).pdf', 'my_file_1_.pdf'],
    ['résumé.pdf', 'r_sum_.pdf'],
    ['photos/cat.png', 'photos_cat.png'],
    ['../../etc/passwd', '.._.._etc_passwd'],
    ['ünïcödé', '_n_c_d_'],
    ['日本語', '_'],
    ['emoji 😀.png', 'emoji_.png'],
    ['', 'received'],
    ['..', '..'],
    [hundred, hundred.slice(0, 80)],
    [`${'x'.repeat(78)}.jpeg`, `${'x'.repeat(78)}.j`],
  ])('%j gives %j', (name, safe) => {
    expect(toSafeFileName(name)).toBe(safe);
    expect(toSafeFileName(name)).toMatch(/^[A-Za-z0-9._-]{1,80}$/);
  });

  it('prefixes the time so every Open writes a plain file of its own', () => {
    expect(openedFileName('a b.png', 1_700_000_000_123)).toBe('lumvo-recv-1700000000123-a_b.png');
    expect(openedFileName('', 5)).toBe('lumvo-recv-5-received');
  });
});

describe('suggestedSaveName keeps the sender from choosing the folder', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['résumé final.pdf', 'résumé final.pdf'],
    ['../.config/autostart/x.desktop', 'x.desktop'],
    ['../../.bashrc', 'bashrc'],
    ['/etc/cron.d/job', 'job'],
    ['..\\..\\AppData\\evil.exe', 'evil.exe'],
    ['.hidden', 'hidden'],
    ['...', 'received'],
    ['dir/', 'received'],
    ['', 'received'],
    ['a\nb\u0000c.txt', 'a_b_c.txt'],
  ])('%j gives %j', (name, suggested) => {
    const result = suggestedSaveName(name);
    expect(result).toBe(suggested);
    expect(result).not.toMatch(/[/\\]|^\./);
  });
});

describe('the link shown on the card', () => {
  it.each([
    ['short', 'https://a.example/', 'https://a.example/'],
    ['exactly 120', 'h'.repeat(120), 'h'.repeat(120)],
    ['121', 'h'.repeat(121), `${'h'.repeat(117)}\u2026`],
    ['long', `https://x.example/${'p'.repeat(300)}`, `https://x.example/${'p'.repeat(99)}\u2026`],
  ])('%s', (_case, url, shown) => {
    const display = linkDisplayText(url);
    expect(display).toBe(shown);
    expect(display.length).toBeLessThanOrEqual(120);
  });

  it('counts UTF-16 code units, so an emoji at the cut may be split', () => {
    const url = `${'a'.repeat(116)}😀${'b'.repeat(10)}`;
    expect(linkDisplayText(url)).toBe(`${'a'.repeat(116)}\ud83d\u2026`);
  });
});

describe('isHttpUrl', () => {
  it.each([
    ['https://example.com/a?b=c#d', true],
    ['http://localhost:8080', true],
    ['HTTPS://EXAMPLE.COM', true],
    ['mailto:someone@example.com', false],
    ['ftp://example.com/file', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['example.com', false],
    ['just some text', false],
    ['', false],
  ])('%j is %s', (text, expected) => {
    expect(isHttpUrl(text)).toBe(expected);
  });
});

describe('the save folder from the settings record', () => {
  it.each([
    ['/Users/me/Received', '/Users/me/Received'],
    ['C:/Users/me', 'C:/Users/me'],
    ['d:\\Received', 'd:\\Received'],
    ['C:', null],
    ['~/Downloads', null],
    ['~/Documents', null],
    ['Received/here', null],
    ['', null],
  ])('downloadPath %j gives %j', (downloadPath, folder) => {
    expect(isAbsoluteSavePath(downloadPath)).toBe(folder !== null);
    const record = JSON.stringify({ launchAtLogin: true, showNotifications: true, autoDownload: false, downloadPath });
    expect(savedFolderSetting(record)).toBe(folder);
  });

  it.each([
    ['no record', null],
    ['empty text', ''],
    ['not JSON', '{downloadPath: /x'],
    ['a JSON list', '["/x"]'],
    ['a JSON text', '"/x"'],
    ['null', 'null'],
    ['a number', '{"downloadPath": 42}'],
    ['a null path', '{"downloadPath": null}'],
    ['no member', '{"autoDownload": true}'],
  ])('%s gives the Downloads folder', (_case, stored) => {
    expect(savedFolderSetting(stored)).toBeNull();
  });

  it('takes the path unchanged from a record that holds only it', () => {
    expect(savedFolderSetting('{"downloadPath":" /with space "}')).toBeNull();
    expect(savedFolderSetting('{"downloadPath":"/with space /"}')).toBe('/with space /');
  });
});
