// The receive window's connection to the rest of the application: the receive pipeline, the
// native commands and plugins, web storage and the clock.

import { APP_SETTINGS_KEY } from '../../foundation/settings.ts';
import { copyToClipboard, openFile } from '../../native/commands.ts';
import { save } from '../../native/dialog.ts';
import { onTransferIncoming } from '../../native/events.ts';
import { writeFile, writeTextFile } from '../../native/fs.ts';
import { downloadDir, join } from '../../native/path.ts';
import { openWithShell } from '../../native/shell.ts';
import { hideOnCloseRequest } from '../../native/windows.ts';
import { receivePipelineServices } from '../../services/transfer/engine-services.ts';
import { openIncomingTransfer } from '../../services/transfer/receive-pipeline.ts';
import type { ReceiveServices } from './receive-window.ts';

export function createReceiveServices(): ReceiveServices {
  const pipeline = receivePipelineServices();
  return {
    openIncomingTransfer: (transferId) => openIncomingTransfer(transferId, pipeline),
    hideOnCloseRequest: () => hideOnCloseRequest('[ReceiveWindow]'),
    onTransferIncoming: (handler) => onTransferIncoming(handler),
    copyText: copyToClipboard,
    downloadDir,
    joinPath: (folder, name) => join(folder, name),
    saveDialog: (request) => save(request),
    writeFile: (path, bytes) => writeFile(path, bytes),
    writeTextFile: (path, text) => writeTextFile(path, text),
    openFile,
    openUrl: openWithShell,
    readStoredSettings: () => localStorage.getItem(APP_SETTINGS_KEY),
    now: () => Date.now(),
    scaledImagePreview,
  };
}

// Twice the window's width, for sharp pictures on high-density screens.
const previewWidth = 840;

// Decodes the bytes without a URL and draws them at most `previewWidth` wide.
async function scaledImagePreview(bytes: Uint8Array, mime: string): Promise<string> {
  const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }));
  try {
    const scale = Math.min(1, previewWidth / bitmap.width);
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(bitmap.width * scale));
    canvas.height = Math.max(1, Math.round(bitmap.height * scale));
    const context = canvas.getContext('2d');
    if (!context) throw new Error('no 2d canvas');
    context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/png');
  } finally {
    bitmap.close();
  }
}
