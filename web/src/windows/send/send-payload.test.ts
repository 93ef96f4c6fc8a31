import { describe, expect, it } from 'vitest';

import {
  counterText,
  cutToCodeUnits,
  fileNameFromPath,
  formatFileSize,
  hasSendablePayload,
  isSendContentType,
  isValidUrl,
  listTargetDevices,
  mimeTypeForFileName,
  onlineCountText,
  sendFileTooLargeMessage,
  sendTextLimit,
  type SendPayload,
} from './send-payload.ts';

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'], // 1.25 exactly: a tie goes up
    [1331, '1.3 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [1_572_864, '1.5 MB'],
    [52_428_800, '50.0 MB'],
    [52_428_801, '50.0 MB'],
    [10 * 1_048_576 + 52_429, '10.1 MB'], // 10.05 and a little: rounds up
    [10 * 1_048_576 + 52_428, '10.0 MB'], // just under 10.05
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe('fileNameFromPath', () => {
  it.each([
    ['/home/ann/Pictures/cat.png', 'cat.png'],
    ['C:\\Users\\ann\\report.pdf', 'report.pdf'],
    ['/mixed\\dir/inner\\last.txt', 'last.txt'],
    ['/home/ann/folder/', 'file'],
    ['C:\\folder\\', 'file'],
    ['', 'file'],
    ['plain-name', 'plain-name'],
    ['/odd/"<b>&.txt', '"<b>&.txt'],
  ])('%j gives %j', (path, name) => {
    expect(fileNameFromPath(path)).toBe(name);
  });
});

describe('mimeTypeForFileName', () => {
  it.each([
    ['a.png', 'image/png'],
    ['A.JPG', 'image/jpeg'],
    ['photo.jpeg', 'image/jpeg'],
    ['anim.gif', 'image/gif'],
    ['x.webp', 'image/webp'],
    ['IMG_1.HEIC', 'image/heic'],
    ['doc.pdf', 'application/pdf'],
    ['notes.txt', 'text/plain'],
    ['bundle.zip', 'application/zip'],
    ['bitmap.bmp', 'application/octet-stream'],
    ['png', 'application/octet-stream'],
    ['archive.tar.gz', 'application/octet-stream'],
    ['', 'application/octet-stream'],
  ])('%j is %s', (name, mime) => {
    expect(mimeTypeForFileName(name)).toBe(mime);
  });
});

describe('isValidUrl', () => {
  it.each([
    ['https://example.com/a?b=c#d', true],
    ['http://localhost:8080', true],
    ['mailto:ann@example.com', true],
    ['lumvo://p?c=1', true],
    ['ftp://files.example.com/x', true],
    ['example.com', false],
    ['www.example.com/path', false],
    ['just some words', false],
    ['', false],
    ['http://', false],
    ['/relative/path', false],
  ])('%j is %s', (text, valid) => {
    expect(isValidUrl(text)).toBe(valid);
  });
});

describe('cutToCodeUnits', () => {
  const emoji = '\u{1F600}'; // two code units
  it.each([
    ['shorter than the limit stays', 'abc', 5, 'abc'],
    ['exactly at the limit stays', 'abcde', 5, 'abcde'],
    ['longer is cut', 'abcdef', 5, 'abcde'],
    ['a pair across the limit is left out whole', `abcd${emoji}`, 5, 'abcd'],
    ['a pair that ends at the limit is kept', `abc${emoji}x`, 5, `abc${emoji}`],
    ['a lone high surrogate at the limit is cut like any unit', 'abcd\ud83dx', 5, 'abcd\ud83d'],
    ['limit zero', emoji, 0, ''],
  ])('%s', (_, text, limit, expected) => {
    expect(cutToCodeUnits(text, limit)).toBe(expected);
  });

  it('never leaves a lone surrogate at the send limit', () => {
    const text = 'a'.repeat(sendTextLimit - 1) + emoji.repeat(3);
    const cut = cutToCodeUnits(text, sendTextLimit);
    expect(cut).toBe('a'.repeat(sendTextLimit - 1));
    expect(() => encodeURIComponent(cut)).not.toThrow(); // throws on a lone surrogate
  });
});

describe('counter', () => {
  it.each([
    [0, '0 / 10,000'],
    [1, '1 / 10,000'],
    [1234, '1,234 / 10,000'],
    [10_000, '10,000 / 10,000'],
  ])('%i code units read %s in English', (units, text) => {
    expect(counterText(units, 'en-US')).toBe(text);
  });

  it('follows the locale given', () => {
    expect(counterText(1234, 'de-DE')).toBe('1.234 / 10.000');
  });
});

describe('hasSendablePayload per tab', () => {
  const empty: SendPayload = { contentType: 'text', textContent: '', urlContent: '', imageBytes: null, fileBytes: null };
  it.each<[string, Partial<SendPayload>, boolean]>([
    ['text with words', { contentType: 'text', textContent: ' hi ' }, true],
    ['text of blanks, tabs and line breaks', { contentType: 'text', textContent: ' \t\n\r\u00a0\u3000\ufeff' }, false],
    ['text tab ignores a held URL', { contentType: 'text', urlContent: 'https://a.b' }, false],
    ['url valid with blanks around', { contentType: 'url', urlContent: '  https://a.b/c  ' }, true],
    ['url mailto', { contentType: 'url', urlContent: 'mailto:x@y.z' }, true],
    ['url bare host', { contentType: 'url', urlContent: 'example.com' }, false],
    ['url blank', { contentType: 'url', urlContent: '   ' }, false],
    ['url tab ignores held text', { contentType: 'url', textContent: 'words' }, false],
    ['image with a byte', { contentType: 'image', imageBytes: new Uint8Array(1) }, true],
    ['image of 0 bytes', { contentType: 'image', imageBytes: new Uint8Array(0) }, false],
    ['image tab ignores a held file', { contentType: 'image', fileBytes: new Uint8Array(3) }, false],
    ['file with bytes', { contentType: 'file', fileBytes: new Uint8Array(3) }, true],
    ['file of 0 bytes', { contentType: 'file', fileBytes: new Uint8Array(0) }, false],
    ['no file', { contentType: 'file' }, false],
  ])('%s: %s', (_, fields, expected) => {
    expect(hasSendablePayload({ ...empty, ...fields })).toBe(expected);
  });
});

describe('listTargetDevices', () => {
  const row = (id: string, name: string, is_active?: boolean | null) => ({ id, name, is_active });

  it('drops this desktop and inactive rows, keeps missing and null activity', () => {
    const rows = [row('me', 'My Desk'), row('a', 'Alpha', false), row('b', 'Beta', null), row('c', 'Gamma'), row('d', 'Delta', true)];
    expect(listTargetDevices(rows, 'me').map((d) => d.id)).toEqual(['b', 'd', 'c']);
  });

  it('lists every active row, this desktop included, without a stored row id', () => {
    expect(listTargetDevices([row('me', 'My Desk'), row('x', 'Phone')], null).map((d) => d.id)).toEqual(['me', 'x']);
  });

  it('sorts names ignoring case and accents, equal names by id, and leaves the input alone', () => {
    const rows = [row('z2', 'phone'), row('e1', 'Éva'), row('a9', 'Phone'), row('m', 'eva'), row('k', 'Anna')];
    const listed = listTargetDevices(rows, null);
    expect(listed.map((d) => d.id)).toEqual(['k', 'e1', 'm', 'a9', 'z2']);
    expect(rows.map((d) => d.id)).toEqual(['z2', 'e1', 'a9', 'm', 'k']);
  });
});

describe('small texts', () => {
  it.each([
    [0, '0 devices online'],
    [1, '1 device online'],
    [3, '3 devices online'],
  ])('online count %i', (n, text) => {
    expect(onlineCountText(n)).toBe(text);
  });

  it('names the limit in the too-large message', () => {
    expect(sendFileTooLargeMessage).toBe('File is too large (max 50 MB).');
  });

  it.each([
    ['text', true],
    ['url', true],
    ['image', true],
    ['file', true],
    ['link', false],
    ['Text', false],
    [undefined, false],
    [3, false],
  ])('content type %j accepted: %s', (value, ok) => {
    expect(isSendContentType(value)).toBe(ok);
  });
});
