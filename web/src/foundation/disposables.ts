// Everything a window starts that must stop again (listeners, timers, channels, clients)
// is a Disposable owned by a DisposableStore, so "tear everything down before a restart"
// is one call instead of a list that has to be kept in step by hand.

export interface Disposable {
  dispose(): void;
}

export function toDisposable(dispose: () => void): Disposable {
  let done = false;
  return {
    dispose() {
      if (!done) {
        done = true;
        dispose();
      }
    },
  };
}

export class DisposableStore implements Disposable {
  #items = new Set<Disposable>();
  #disposed = false;

  get isDisposed(): boolean {
    return this.#disposed;
  }

  // Takes `item` over. Once the store itself is disposed, whatever is added is disposed at
  // once: work that finishes after its window closed must not leave anything running.
  add<T extends Disposable>(item: T): T {
    if (this.#disposed) {
      safeDispose(item);
    } else {
      this.#items.add(item);
    }
    return item;
  }

  // Adds a plain function as a Disposable.
  addCallback(dispose: () => void): Disposable {
    return this.add(toDisposable(dispose));
  }

  // Disposes and forgets `item` when this store holds it.
  delete(item: Disposable): void {
    if (this.#items.delete(item)) {
      safeDispose(item);
    }
  }

  // Disposes everything held, newest first, and stays usable (a restart).
  clear(): void {
    const items = [...this.#items].reverse();
    this.#items.clear();
    const failures: unknown[] = [];
    for (const item of items) {
      try {
        item.dispose();
      } catch (error) {
        failures.push(error);
      }
    }
    if (failures.length === 1) {
      throw failures[0];
    }
    if (failures.length > 1) {
      throw new AggregateError(failures, 'several disposables failed');
    }
  }

  // Disposes everything and refuses to hold anything more (the window closed).
  dispose(): void {
    if (this.#disposed) {
      return;
    }
    this.#disposed = true;
    this.clear();
  }

  timeout(callback: () => void, delayMs: number): Disposable {
    const handle = setTimeout(() => {
      this.#items.delete(disposable);
      callback();
    }, delayMs);
    const disposable = toDisposable(() => clearTimeout(handle));
    return this.add(disposable);
  }

  interval(callback: () => void, periodMs: number): Disposable {
    const handle = setInterval(callback, periodMs);
    return this.add(toDisposable(() => clearInterval(handle)));
  }
}

function safeDispose(item: Disposable): void {
  try {
    item.dispose();
  } catch (error) {
    console.error('[dispose] failed:', error);
  }
}
