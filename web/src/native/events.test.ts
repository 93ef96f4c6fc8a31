import { afterEach, describe, expect, it, vi } from 'vitest';

import { appEvents, emitAuthChanged, emitDevicesRefresh, onAuthChanged, onDevicesRefresh } from './events.ts';

type Delivery = (message: { event: string; id: number; payload: unknown }) => void;

// The page bridge the framework injects, as far as events go: emit reaches every listener
// of the name, the sender's included.
function fakeBridge() {
  const listeners = new Map<string, Delivery[]>();
  const bridge = {
    label: 'main',
    invoke: vi.fn(async (cmd: string, args: { event: string; payload: unknown }) => {
      if (cmd !== 'plugin:event|emit') throw new Error(`unexpected ${cmd}`);
      for (const deliver of listeners.get(args.event) ?? []) deliver({ event: args.event, id: 1, payload: args.payload });
      return null;
    }),
    listen: async (event: string, handler: Delivery) => {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return async () => listeners.set(event, (listeners.get(event) ?? []).filter((h) => h !== handler));
    },
  };
  (globalThis as { __BRIDGE__?: unknown }).__BRIDGE__ = bridge;
  return bridge;
}

afterEach(() => {
  delete (globalThis as { __BRIDGE__?: unknown }).__BRIDGE__;
});

describe('application events', () => {
  it('delivers "lumvo-auth-changed" to the emitting window too, an empty payload as {}', async () => {
    const bridge = fakeBridge();
    const seen: unknown[] = [];
    const remove = await onAuthChanged((payload) => seen.push(payload));
    await emitAuthChanged({ toast: 'This device was removed from your account.' });
    await emitAuthChanged();
    await bridge.invoke('plugin:event|emit', { event: appEvents.authChanged, payload: null });
    await remove();
    await emitAuthChanged();
    expect(seen).toEqual([{ toast: 'This device was removed from your account.' }, {}, {}]);
  });

  it('sends "lumvo-devices-refresh" with an empty object and calls its handler with nothing', async () => {
    const bridge = fakeBridge();
    const handler = vi.fn();
    await onDevicesRefresh(handler);
    await emitDevicesRefresh();
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:event|emit', { event: 'lumvo-devices-refresh', payload: {} }, undefined);
    expect(handler).toHaveBeenCalledWith();
  });

  it('fails with the bus error', async () => {
    const bridge = fakeBridge();
    bridge.invoke.mockRejectedValueOnce('Command plugin:event|emit not allowed by ACL');
    await expect(emitAuthChanged()).rejects.toBe('Command plugin:event|emit not allowed by ACL');
  });
});
