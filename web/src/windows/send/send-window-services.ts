// The real services behind the send window: the stored session, the device list, this
// window's own events, dialogs, the clipboard, files, and the engine's send pipeline.

import { bytesToBase64 } from '../../foundation/base64.ts';
import { readClipboard } from '../../native/commands.ts';
import { message, open } from '../../native/dialog.ts';
import { onSendOpen } from '../../native/events.ts';
import { readFile, stat } from '../../native/fs.ts';
import { emitSendReady } from '../../native/send-ready.ts';
import { currentWindow, onCloseRequested, onFocusChanged } from '../../native/windows.ts';
import { fetchDevices, loadDeviceRowId } from '../../services/devices.ts';
import { ensureFreshSession, loadStoredSession } from '../../services/session.ts';
import { handleSend } from '../../services/transfer/send-pipeline.ts';
import { scaledImagePreview } from '../../ui/scaled-image-preview.ts';
import { imagePickerExtensions } from './send-payload.ts';
import type { SendWindowServices } from './send-window.ts';

export function sendWindowServices(): SendWindowServices {
  return {
    loadStoredSession,
    ensureFreshSession,
    loadDeviceRowId,
    fetchDevices,
    onCloseRequested: (handler) =>
      onCloseRequested((event) => {
        event.preventDefault();
        handler();
      }),
    onFocused: (handler) => onFocusChanged((focused) => focused && handler()),
    onSendOpen: (handler) => onSendOpen(handler),
    announceReady: emitSendReady,
    hideWindow: () => currentWindow().hide(),
    isWindowVisible: () => currentWindow().isVisible(),
    showErrorDialog: async (text) => {
      await message(text, { title: 'Lumvo', kind: 'error' });
    },
    readClipboard,
    openFileDialog: (images) =>
      open(images ? { multiple: false, filters: [{ name: 'Images', extensions: [...imagePickerExtensions] }] } : { multiple: false }),
    fileSize: async (path) => (await stat(path)).size,
    readFile,
    bytesToBase64,
    scaledImagePreview,
    handleSend,
  };
}
