import { afterEach, describe, expect, it, vi } from 'vitest';

import { DisposableStore, toDisposable } from './disposables.ts';

afterEach(() => vi.useRealTimers());

describe('DisposableStore', () => {
  it('disposes everything newest first on clear and stays usable', () => {
    const order: string[] = [];
    const store = new DisposableStore();
    store.addCallback(() => order.push('listener'));
    store.addCallback(() => order.push('channel'));
    store.clear();
    expect(order).toEqual(['channel', 'listener']);
    store.addCallback(() => order.push('next run'));
    store.clear();
    expect(order).toEqual(['channel', 'listener', 'next run']);
  });

  it('disposes what is added after the store itself was disposed, at once', () => {
    const store = new DisposableStore();
    store.dispose();
    const late = vi.fn();
    store.addCallback(late);
    expect(late).toHaveBeenCalledOnce();
  });

  it('disposes every item even when one fails, then reports the failure', () => {
    const store = new DisposableStore();
    const after = vi.fn();
    store.addCallback(after);
    store.addCallback(() => {
      throw new Error('remove failed');
    });
    expect(() => store.clear()).toThrow('remove failed');
    expect(after).toHaveBeenCalledOnce();
  });

  it('stops its timers when cleared', () => {
    vi.useFakeTimers();
    const store = new DisposableStore();
    const tick = vi.fn();
    const once = vi.fn();
    store.interval(tick, 2500);
    store.timeout(once, 5000);
    vi.advanceTimersByTime(2500);
    store.clear();
    vi.advanceTimersByTime(10_000);
    expect(tick).toHaveBeenCalledOnce();
    expect(once).not.toHaveBeenCalled();
  });

  it('runs a disposable once however often it is disposed', () => {
    const dispose = vi.fn();
    const item = toDisposable(dispose);
    item.dispose();
    item.dispose();
    expect(dispose).toHaveBeenCalledOnce();
  });
});
