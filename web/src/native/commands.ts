// The seven native commands of the application, typed. Each answers its value or rejects
// with one human-readable text.
import { invoke } from '../../../framework/js/core.ts';

export interface DeviceInfo {
  name: string;
  platform: string;
  version: string;
}

export function copyToClipboard(text: string): Promise<void> {
  return invoke('copy_to_clipboard', { text });
}

// Fails when the clipboard holds no text.
export function readClipboard(): Promise<string> {
  return invoke('read_clipboard');
}

// Completes once the notification was handed on for display; a failure to display it is
// not reported.
export function showNotification(title: string, body: string): Promise<void> {
  return invoke('show_notification', { title, body });
}

export function getDeviceInfo(): Promise<DeviceInfo> {
  return invoke('get_device_info');
}

// The QR code of `data` as SVG markup.
export function generateQrCode(data: string): Promise<string> {
  return invoke('generate_qr_code', { data });
}

// Writes the bytes as `fileName` (a bare file name) into the Downloads folder; resolves to
// the written path. The bytes travel as the call's binary body.
export function saveFile(fileName: string, content: Uint8Array): Promise<string> {
  return invoke('save_file', { fileName }, { body: content });
}

// Opens the file with the desktop's default application.
export function openFile(path: string): Promise<void> {
  return invoke('open_file', { path });
}
