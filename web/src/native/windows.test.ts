import { describe, expect, it } from 'vitest';

import { waitForWindowCreated, type WebviewWindow } from './windows.ts';

type Kind = 'created' | 'error';

// A window object whose creation answer the test gives, in any order and any number.
function pendingWindow() {
  const handlers: Record<Kind, ((event: { payload: unknown }) => void)[]> = { created: [], error: [] };
  return {
    window: { once: (kind: Kind, handler: (event: { payload: unknown }) => void) => handlers[kind].push(handler) } as unknown as WebviewWindow,
    answer: (kind: Kind, payload: unknown) => handlers[kind].forEach((handler) => handler({ payload })),
  };
}

describe('waitForWindowCreated', () => {
  it('completes on the created notification; a later error is ignored', async () => {
    const { window, answer } = pendingWindow();
    const waiting = waitForWindowCreated(window);
    answer('created', null);
    answer('error', 'late');
    await expect(waiting).resolves.toBeUndefined();
  });

  it.each([
    ['a text', 'a window labelled auth already exists', 'a window labelled auth already exists'],
    ['a record with a message', { message: 'no display' }, 'no display'],
  ])('fails with the text of an error notification carrying %s', async (_, payload, text) => {
    const { window, answer } = pendingWindow();
    const waiting = waitForWindowCreated(window);
    answer('error', payload);
    answer('created', null);
    await expect(waiting).rejects.toThrow(new Error(text));
  });
});
