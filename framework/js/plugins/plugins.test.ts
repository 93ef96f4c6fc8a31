import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as dialog from './dialog.ts';
import * as fs from './fs.ts';
import * as deepLink from './deep-link.ts';
import { Store } from './store.ts';

interface Call {
  cmd: string;
  args: unknown;
  options?: { body?: ArrayBuffer | ArrayBufferView };
}

// Stands in for the bridge that the framework injects into every page.
function installBridge(answer: (call: Call) => unknown) {
  const calls: Call[] = [];
  const listeners = new Map<string, (message: { event: string; payload: unknown }) => void>();
  (globalThis as Record<string, unknown>).__BRIDGE__ = {
    label: 'main',
    invoke: async (cmd: string, args: unknown, options?: Call['options']) => {
      const call = { cmd, args, options };
      calls.push(call);
      return answer(call);
    },
    listen: async (event: string, handler: (message: { event: string; payload: unknown }) => void) => {
      listeners.set(event, handler);
      return async () => void listeners.delete(event);
    },
  };
  return { calls, listeners };
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__BRIDGE__;
});

describe('fs', () => {
  it('moves whole files as binary bodies, never as JSON arrays', async () => {
    const bytes = new Uint8Array([0, 1, 254, 255]);
    const { calls } = installBridge((call) => (call.cmd === 'plugin:fs|read_file' ? bytes.buffer : null));

    await fs.writeFile('/home/u/Downloads/a.bin', bytes);
    expect(calls[0]).toEqual({ cmd: 'plugin:fs|write_file', args: { path: '/home/u/Downloads/a.bin', options: {} }, options: { body: bytes } });
    expect(JSON.stringify(calls[0].args)).not.toContain('254');

    await expect(fs.readFile('/home/u/Downloads/a.bin')).resolves.toEqual(bytes);
  });

  it('sends text as UTF-8 bytes and decodes what comes back', async () => {
    const utf8 = new TextEncoder().encode('grüße');
    const { calls } = installBridge((call) => (call.cmd === 'plugin:fs|read_text_file' ? utf8.buffer : null));
    await fs.writeTextFile('/tmp/t.txt', 'grüße');
    expect(new Uint8Array(calls[0].options!.body as Uint8Array)).toEqual(utf8);
    await expect(fs.readTextFile('/tmp/t.txt')).resolves.toBe('grüße');
  });

  it('passes the native failure text through unchanged', async () => {
    installBridge(() => Promise.reject('forbidden path: /etc/passwd'));
    await expect(fs.readFile('/etc/passwd')).rejects.toBe('forbidden path: /etc/passwd');
  });
});

describe('store', () => {
  let values: Map<string, unknown>;
  beforeEach(() => {
    values = new Map();
    installBridge(({ cmd, args }) => {
      const { key, value } = args as { key: string; value: unknown };
      switch (cmd) {
        case 'plugin:store|load':
          return 7;
        case 'plugin:store|set':
          values.set(key, value);
          return null;
        case 'plugin:store|get':
          return [values.has(key) ? values.get(key) : null, values.has(key)];
        default:
          return null;
      }
    });
  });

  it('tells a stored null apart from a missing key', async () => {
    const store = await Store.load('lumvo-auth.store.json');
    await store.set('desktop_device_row_id', null);
    await expect(store.get('desktop_device_row_id')).resolves.toBeNull();
    await expect(store.get('desktop_session')).resolves.toBeUndefined();
  });
});

describe('dialog', () => {
  it('sends the message with its title and kind beside it', async () => {
    const { calls } = installBridge(() => 'Ok');
    await expect(dialog.message('Could not load devices: x', { title: 'Lumvo', kind: 'error' })).resolves.toBe('Ok');
    await dialog.message('Saved', 'Lumvo');
    expect(calls.map((c) => c.args)).toEqual([
      { message: 'Could not load devices: x', title: 'Lumvo', kind: 'error' },
      { message: 'Saved', title: 'Lumvo' },
    ]);
  });
});

describe('deep-link', () => {
  it('hands each new-URL event to the handler until unlistened', async () => {
    const { listeners } = installBridge(() => null);
    const seen: string[][] = [];
    const unlisten = await deepLink.onOpenUrl((urls) => seen.push(urls));
    listeners.get('deep-link://new-url')!({ event: 'deep-link://new-url', payload: ['lumvo://x?code=abc'] });
    await unlisten();
    expect(seen).toEqual([['lumvo://x?code=abc']]);
    expect(listeners.size).toBe(0);
  });
});
