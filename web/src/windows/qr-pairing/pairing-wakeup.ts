// The wake-up channel "pair:<channel id>": a public broadcast channel on a backend client
// that only this flow uses, acting with the publishable key alone. The phone's approval
// broadcasts "pairing" on it, so the window checks the status at once instead of at the
// next poll.
import type { Disposable } from '../../foundation/disposables.ts';
import { isPairingChannelId, isRecord } from './pairing-rules.ts';

export const pairingWakeupEvent = 'pairing';

// The part of a backend client's realtime side this module needs.
export interface WakeupChannel {
  on(type: 'broadcast', filter: { event: string }, callback: (message: { payload?: unknown }) => void): WakeupChannel;
  subscribe(callback: (status: string, error?: Error) => void): unknown;
}

export interface WakeupClient {
  channel(name: string, options: { config: { broadcast: { self: boolean }; private: boolean } }): WakeupChannel;
  removeChannel(channel: WakeupChannel): Promise<unknown>;
  // Ends whatever the client still holds (its connection).
  dispose(): void;
}

// Joins "pair:<channelId>" on `client` and resolves once the join is confirmed, with the
// Disposable that leaves the channel and ends the client. Every payload that is an object
// goes to `onPayload`. A join that fails, times out or is closed before it was confirmed
// rejects, so a setup never waits without end; the channel and the client are dropped then.
// After the confirmation, an error or time-out only removes the channel: the status checks
// carry on without it.
export function subscribePairingWakeup(
  client: WakeupClient,
  channelId: string,
  onPayload: (payload: Record<string, unknown>) => void,
): Promise<Disposable> {
  if (!isPairingChannelId(channelId)) {
    client.dispose();
    return Promise.reject(new Error('Invalid pairing channel id'));
  }
  const channel = client
    .channel(`pair:${channelId}`, { config: { broadcast: { self: true }, private: false } })
    .on('broadcast', { event: pairingWakeupEvent }, (message) => {
      if (isRecord(message.payload)) {
        onPayload(message.payload);
      }
    });
  let ended = false;
  const end = (): void => {
    if (ended) return;
    ended = true;
    void client
      .removeChannel(channel)
      .catch(() => undefined)
      .finally(() => client.dispose());
  };
  return new Promise((resolve, reject) => {
    let confirmed = false;
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') {
        if (!confirmed) {
          confirmed = true;
          resolve({ dispose: end });
        }
        return;
      }
      if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT' || status === 'CLOSED') {
        if (!confirmed) {
          // The realtime client would keep rejoining a failed channel by itself.
          end();
          reject(error ?? new Error(status));
        } else if (status !== 'CLOSED') {
          end();
        }
      }
    });
  });
}
