// Pure rules of the send window: payload limits, names and sizes of picked files, the
// counter, URL validity, whether a press of Send has something to send, and the order of
// the target devices. No DOM, no bridge.

export const sendTextLimit = 10_000;
export const sendFileLimitBytes = 52_428_800;
export const sendFileTooLargeMessage = `File is too large (max ${sendFileLimitBytes / 1_048_576} MB).`;

// What the image picker offers; a picture of another kind can still be sent as a file.
export const imagePickerExtensions = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'heic', 'bmp'] as const;

export const sendContentTypes = ['text', 'url', 'image', 'file'] as const;
export type SendContentType = (typeof sendContentTypes)[number];

export function isSendContentType(value: unknown): value is SendContentType {
  return typeof value === 'string' && (sendContentTypes as readonly string[]).includes(value);
}

// Cuts to at most `limit` UTF-16 code units. A character outside the Basic Multilingual
// Plane is two code units; a cut between them would leave a lone surrogate that shows as a
// replacement character and corrupts the sent text, so the cut falls before the pair.
export function cutToCodeUnits(text: string, limit: number): string {
  if (text.length <= limit) {
    return text;
  }
  let end = limit;
  if (end > 0 && isHighSurrogate(text.charCodeAt(end - 1)) && isLowSurrogate(text.charCodeAt(end))) {
    end -= 1;
  }
  return text.slice(0, end);
}

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLowSurrogate(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

// "1,234 / 10,000" in an English locale; `locale` undefined is the page's default.
export function counterText(codeUnits: number, locale?: string): string {
  const format = new Intl.NumberFormat(locale);
  return `${format.format(codeUnits)} / ${format.format(sendTextLimit)}`;
}

export function isCounterAtLimit(codeUnits: number): boolean {
  return codeUnits >= sendTextLimit;
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) {
    return `${bytes} B`;
  }
  if (bytes < 1_048_576) {
    return `${oneDecimal(bytes, 1024)} KB`;
  }
  return `${oneDecimal(bytes, 1_048_576)} MB`;
}

// The quotient with one decimal taken from its exact value, a tie rounding up. Integer
// arithmetic, because floating point turns 1.25 into 1.2 through toFixed.
function oneDecimal(value: number, divisor: number): string {
  const tenths = Math.floor((value * 20 + divisor) / (2 * divisor));
  return `${Math.floor(tenths / 10)}.${tenths % 10}`;
}

export function fileNameFromPath(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? '';
  return last === '' ? 'file' : last;
}

const mimeTypesBySuffix: ReadonlyArray<readonly [string, string]> = [
  ['.png', 'image/png'],
  ['.jpg', 'image/jpeg'],
  ['.jpeg', 'image/jpeg'],
  ['.gif', 'image/gif'],
  ['.webp', 'image/webp'],
  ['.heic', 'image/heic'],
  ['.pdf', 'application/pdf'],
  ['.txt', 'text/plain'],
  ['.zip', 'application/zip'],
];

export function mimeTypeForFileName(name: string): string {
  const lower = name.toLowerCase();
  return mimeTypesBySuffix.find(([suffix]) => lower.endsWith(suffix))?.[1] ?? 'application/octet-stream';
}

// An absolute URL under the WHATWG URL Standard, any scheme; no base URL, so a bare host
// name is no URL. Callers trim first.
export function isValidUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

// What the four tabs hold; the image and file slots are independent of each other.
export interface SendPayload {
  contentType: SendContentType;
  textContent: string;
  urlContent: string;
  imageBytes: Uint8Array | null;
  fileBytes: Uint8Array | null;
}

export function hasSendablePayload(payload: SendPayload): boolean {
  switch (payload.contentType) {
    case 'text':
      return payload.textContent.trim() !== '';
    case 'url': {
      const url = payload.urlContent.trim();
      return url !== '' && isValidUrl(url);
    }
    case 'image':
      return (payload.imageBytes?.length ?? 0) > 0;
    case 'file':
      return (payload.fileBytes?.length ?? 0) > 0;
  }
}

// The fields of a device row that the ordering and filtering read.
export interface ListedDeviceFields {
  id: string;
  name: string;
  is_active?: boolean | null;
}

// The targets offered: inactive devices (only the boolean false) and this desktop left out,
// sorted by name where case and accents do not count, equal names by id. Array sort is
// stable, so rows equal in both keep the web API's order.
export function listTargetDevices<T extends ListedDeviceFields>(devices: readonly T[], myDeviceRowId: string | null): T[] {
  const byName = new Intl.Collator(undefined, { sensitivity: 'base' });
  const byId = new Intl.Collator(undefined);
  return devices
    .filter((device) => device.is_active !== false && (myDeviceRowId === null || device.id !== myDeviceRowId))
    .sort((a, b) => byName.compare(a.name, b.name) || byId.compare(a.id, b.id));
}

export function onlineCountText(online: number): string {
  return `${online} device${online === 1 ? '' : 's'} online`;
}
