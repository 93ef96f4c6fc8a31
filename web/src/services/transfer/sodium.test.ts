/// <reference types="node" />
import { afterEach, expect, test, vi } from 'vitest';

import { canCompileWebAssembly } from './sodium.ts';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

test.each([
  ['this runtime', globalThis.WebAssembly, true],
  ['no WebAssembly at all', undefined, false],
  [
    'a policy that refuses compilation',
    {
      Module: class {
        constructor() {
          throw new WebAssembly.CompileError("Refused to create a WebAssembly object because 'wasm-unsafe-eval' is not allowed");
        }
      },
    },
    false,
  ],
])('canCompileWebAssembly with %s is %s', (_name, host, expected) => {
  expect(canCompileWebAssembly(host)).toBe(expected);
});

// In a page whose policy refuses WebAssembly, nothing is sealed or encrypted: every entry
// point fails with the clear message instead of falling back to a JavaScript build.
test('every crypto entry point refuses when the page cannot compile WebAssembly', async () => {
  // Instantiation still works here, so the library itself would start: only the engine's
  // own check can refuse.
  const refusing = Object.assign(Object.create(WebAssembly) as typeof WebAssembly, {
    Module: class {
      constructor() {
        throw new Error('refused by policy');
      }
    },
  });
  vi.stubGlobal('WebAssembly', refusing);
  const { webAssemblyUnavailableMessage } = await import('./sodium.ts');
  const { encryptFileBytes, decryptFileBytes } = await import('./file-crypto.ts');
  const { sealTransferPayload, openTransferPayload } = await import('./seal.ts');
  const { generateTransferKeyPair } = await import('./keys.ts');
  const key = Buffer.alloc(32, 9).toString('base64');
  const envelope = JSON.stringify({ v: 1, alg: 'nacl-box', nonce: Buffer.alloc(24).toString('base64'), ciphertext: Buffer.alloc(40).toString('base64'), senderPublicKey: key });

  const attempts: Array<Promise<unknown>> = [
    encryptFileBytes(new Uint8Array(8)),
    decryptFileBytes(new Uint8Array(32), new Uint8Array(32), new Uint8Array(24)),
    sealTransferPayload({ kind: 'text', body: 'x' }, key, new Uint8Array(32), new Uint8Array(32)),
    openTransferPayload(envelope, new Uint8Array(32)),
    generateTransferKeyPair(),
  ];
  for (const attempt of attempts) {
    await expect(attempt).rejects.toThrow(webAssemblyUnavailableMessage);
  }
});
