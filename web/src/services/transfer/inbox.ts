// The popover's incoming-transfer inbox on the real services (see inbox-core.ts).

import type { DesktopSession } from '../../foundation/session-rules.ts';
import { inboxServices } from './engine-services.ts';
import { createTransferInbox } from './inbox-core.ts';

const inbox = createTransferInbox(inboxServices());

// Called with this device's row id, or with the session before it as the popover does;
// the session is not needed: the channel runs on the window's shared backend client, which
// the popover has set up with the signed-in session.
export function startTransferInbox(deviceRowId: string): Promise<void>;
export function startTransferInbox(session: DesktopSession | null, deviceRowId: string): Promise<void>;
export function startTransferInbox(...args: [string] | [DesktopSession | null, string]): Promise<void> {
  return inbox.startTransferInbox(args.length === 2 ? args[1] : args[0]);
}

export function stopTransferInbox(): void {
  inbox.stopTransferInbox();
}

export function openReceiveWindowForTransfer(transferId: string): Promise<void> {
  return inbox.openReceiveWindowForTransfer(transferId);
}

export function getOrCreateReceiveWindow() {
  return inbox.getOrCreateReceiveWindow();
}
