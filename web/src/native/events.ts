// Application events between windows, on the framework's event bus. An event emitted to
// all reaches every window, the sender's own listeners included.
import { emit, emitTo, listen } from '../../../framework/js/event.ts';

export const appEvents = {
  authChanged: 'lumvo-auth-changed',
  devicesRefresh: 'lumvo-devices-refresh',
  sendOpen: 'send-open',
  transferIncoming: 'transfer-incoming',
} as const;

export type AppEventName = (typeof appEvents)[keyof typeof appEvents];

export interface AuthChangedPayload {
  toast?: string;
}

export interface SendOpenPayload {
  contentType: string;
}

export interface TransferIncomingPayload {
  transferId: string;
}

// Unregisters a listener.
export type Remover = () => Promise<void>;

export { emit, emitTo };

export function listenApp<T>(event: AppEventName, handler: (payload: T) => void): Promise<Remover> {
  return listen<T>(event, (message) => handler(message.payload));
}

export function emitAuthChanged(payload: AuthChangedPayload = {}): Promise<void> {
  return emit(appEvents.authChanged, payload);
}

export function emitDevicesRefresh(): Promise<void> {
  return emit(appEvents.devicesRefresh, {});
}

export function onAuthChanged(handler: (payload: AuthChangedPayload) => void): Promise<Remover> {
  return listen<AuthChangedPayload | null>(appEvents.authChanged, (message) => handler(message.payload ?? {}));
}

export function onDevicesRefresh(handler: () => void): Promise<Remover> {
  return listen(appEvents.devicesRefresh, () => handler());
}

export function emitSendOpen(payload: SendOpenPayload): Promise<void> {
  return emitTo('send', appEvents.sendOpen, payload);
}

export function onSendOpen(handler: (payload: SendOpenPayload) => void): Promise<Remover> {
  return listenApp<SendOpenPayload>(appEvents.sendOpen, handler);
}

export function emitTransferIncoming(payload: TransferIncomingPayload): Promise<void> {
  return emitTo('receive', appEvents.transferIncoming, payload);
}

export function onTransferIncoming(handler: (payload: TransferIncomingPayload) => void): Promise<Remover> {
  return listenApp<TransferIncomingPayload>(appEvents.transferIncoming, handler);
}
