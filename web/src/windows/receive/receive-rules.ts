// The receive window's rules that need neither the page nor the bridge: how names from a
// transfer become file names on this machine, which folder saves go to, and how a link is
// shortened for display. Lengths are UTF-16 code units, as the page counts them.

import { readAppSettings } from '../../foundation/settings.ts';

/** How long one toast stays. */
export const toastDurationMs = 2000;

const linkDisplayMax = 120;
const linkDisplayKeep = 117;
const extensionMax = 12;
const safeNameMax = 80;

/** True when the text parses as an absolute http or https URL. */
export function isHttpUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  return url.protocol === 'http:' || url.protocol === 'https:';
}

/** The link as the card shows it: whole up to 120 code units, else its first 117 and "…". */
export function linkDisplayText(url: string): string {
  return url.length > linkDisplayMax ? `${url.slice(0, linkDisplayKeep)}\u2026` : url;
}

/**
 * The extension offered in the save dialog's one filter: what follows the last dot, at most
 * 12 code units, lower-cased; "bin" when the name has no dot, or only a leading or trailing one.
 */
export function saveDialogExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return 'bin';
  return name.slice(dot + 1, dot + 1 + extensionMax).toLowerCase();
}

/**
 * A plain ASCII name for the files that Open writes: every run of other characters becomes
 * one "_", cut to 80 characters. It always follows the "lumvo-recv-<ms>-" prefix, so a
 * result made of dots still names a file inside the save folder.
 */
export function toSafeFileName(name: string): string {
  const safe = name.replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, safeNameMax);
  return safe === '' ? 'received' : safe;
}

/** The name of the file that one press of Open writes into the save folder. */
export function openedFileName(name: string, epochMs: number): string {
  return `lumvo-recv-${Math.trunc(epochMs)}-${toSafeFileName(name)}`;
}

/**
 * The name the save dialog suggests for a received image or file. The sender chose the name,
 * so only its last path segment is kept, without leading dots and control characters: a
 * name such as "../.config/autostart/x.desktop" must not point the dialog at another folder
 * or at a hidden file. Other characters stay, so the user sees the name they were sent.
 */
export function suggestedSaveName(name: string): string {
  const lastSegment = name.slice(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
  const visible = lastSegment.replace(/[\u0000-\u001f\u007f]/g, '_').replace(/^\.+/, '');
  return visible === '' ? 'received' : visible;
}

/** Whether a stored folder may be used as it stands: "/..." or a drive letter, ":" and a slash. */
export function isAbsoluteSavePath(path: string): boolean {
  return path.startsWith('/') || /^[A-Za-z]:[\\/]/.test(path);
}

/**
 * The save folder that the settings record names, or null for the system's Downloads folder:
 * the stored `downloadPath` when it is absolute. The default "~/Downloads", any other "~"
 * path, a relative path and every damaged record give null.
 */
export function savedFolderSetting(storedSettings: string | null): string | null {
  const { downloadPath } = readAppSettings(storedSettings);
  return isAbsoluteSavePath(downloadPath) ? downloadPath : null;
}
