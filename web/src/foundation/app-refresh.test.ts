import { describe, expect, it, vi } from 'vitest';

import { notifyAppRefresh, onAppRefresh } from './app-refresh.ts';

describe('the in-window refresh registry', () => {
  it('does nothing with no callback', () => {
    expect(() => notifyAppRefresh()).not.toThrow();
  });

  it('holds a callback added twice once, in first-added order, and one remover takes it out', () => {
    const calls: string[] = [];
    const first = () => calls.push('first');
    const second = () => calls.push('second');
    const removeFirst = onAppRefresh(first);
    const removeSecond = onAppRefresh(second);
    onAppRefresh(first);
    notifyAppRefresh();
    expect(calls).toEqual(['first', 'second']);
    removeFirst();
    notifyAppRefresh();
    expect(calls).toEqual(['first', 'second', 'second']);
    removeSecond();
  });

  it('starts every callback without waiting, and a failing one does not stop the rest', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const later = vi.fn();
    let release = (): void => {};
    const removeSlow = onAppRefresh(() => new Promise<void>((resolve) => (release = resolve)));
    const removeFailing = onAppRefresh(() => {
      throw new Error('refresh failed');
    });
    const removeLater = onAppRefresh(later);
    notifyAppRefresh();
    expect(later).toHaveBeenCalledOnce();
    release();
    removeSlow();
    removeFailing();
    removeLater();
    vi.restoreAllMocks();
  });
});
