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
import { scaledImagePreview } from '../../ui/scaled-image-preview.ts';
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
