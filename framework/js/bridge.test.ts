import { describe, expect, it } from 'vitest';

import source from './bridge.js?raw';

// The injected bridge itself, run as the framework runs it: the body of a function that gets
// `config`, here with a stand-in window and fetch.

interface InjectedBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  __acceptBytes(token: string, bytes: ArrayBuffer): void;
}

type Fetch = (url: string, init: { body?: unknown }) => Promise<Response>;

function loadBridge(fetch: Fetch): InjectedBridge {
  const page = {} as { __BRIDGE__?: InjectedBridge };
  new Function('config', 'window', 'fetch', source)({ label: 'main', scheme: 'app' }, page, fetch);
  return page.__BRIDGE__!;
}

function deliveredMarker(): Response {
  return new Response('{"token":"ignored"}', {
    headers: { 'Content-Type': 'application/x-bridge-delivered' },
  });
}

describe('bytes handed over ahead of a response', () => {
  it('reach the call whose token they carry and no one else', async () => {
    const bytes = new Uint8Array([1, 2, 3]).buffer;
    const tokens: string[] = [];
    const bridge: InjectedBridge = loadBridge(async (url) => {
      const token = new URL(url).searchParams.get('token')!;
      tokens.push(token);
      expect(() => bridge.__acceptBytes('a'.repeat(32), bytes)).toThrow();
      bridge.__acceptBytes(token, bytes);
      // A second handover under the same token is refused as well.
      expect(() => bridge.__acceptBytes(token, bytes)).toThrow();
      return deliveredMarker();
    });
    await expect(bridge.invoke('read')).resolves.toBe(bytes);
    await expect(bridge.invoke('read')).resolves.toBe(bytes);
    expect(tokens[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(tokens[1]).not.toBe(tokens[0]);
    // Once its call is answered, its token takes nothing any more.
    expect(() => bridge.__acceptBytes(tokens[0]!, bytes)).toThrow();
  });

  it('meant for the page this one replaced are refused', () => {
    // The earlier page of the same address made the call; this page never did.
    const reloaded = loadBridge(async () => deliveredMarker());
    expect(() => reloaded.__acceptBytes('0123456789abcdef0123456789abcdef', new ArrayBuffer(4))).toThrow();
  });

  it('that went missing fail the call instead of answering it empty', async () => {
    const bridge = loadBridge(async () => deliveredMarker());
    await expect(bridge.invoke('read')).rejects.toBe(
      "the native side could not be reached: the answer's bytes went missing",
    );
  });
});
