// The base of every window class: it owns the window's DisposableStore (listeners, timers,
// channels, clients) and empties it before every restart and when the page goes away, and
// it counts runs so that async work of an earlier run can tell it is stale.
import { DisposableStore, type Disposable } from '../foundation/disposables.ts';

export interface Run {
  readonly generation: number;
  // True while no later run has started and the window is not closed.
  isCurrent(): boolean;
  // Owned by this run: disposed when the next run starts or the window closes.
  readonly disposables: DisposableStore;
}

export abstract class WindowBase implements Disposable {
  protected root: HTMLElement | null = null;
  // Lives as long as the page: disposed only when the window closes.
  protected readonly disposables = new DisposableStore();
  #runDisposables = new DisposableStore();
  #generation = 0;

  async mount(root: HTMLElement): Promise<void> {
    this.root = root;
    const onPageHide = (): void => this.dispose();
    window.addEventListener('pagehide', onPageHide);
    this.disposables.addCallback(() => window.removeEventListener('pagehide', onPageHide));
    await this.onMount(root);
  }

  protected abstract onMount(root: HTMLElement): Promise<void>;

  // Ends the current run (its disposables are disposed) and starts a new one.
  protected beginRun(): Run {
    this.#runDisposables.dispose();
    this.#runDisposables = new DisposableStore();
    if (this.disposables.isDisposed) {
      this.#runDisposables.dispose();
    }
    this.#generation += 1;
    const generation = this.#generation;
    const disposables = this.#runDisposables;
    return {
      generation,
      disposables,
      isCurrent: () => generation === this.#generation && !this.disposables.isDisposed,
    };
  }

  // Registers a promise-returning listener registration (events, window events) so that
  // its remover runs with the window's disposables. A registration that completes after the
  // window closed is removed at once.
  protected async own(registration: Promise<() => Promise<void>>, store: DisposableStore = this.disposables): Promise<void> {
    const remove = await registration;
    store.addCallback(() => {
      void remove().catch((error: unknown) => console.warn('[window] listener removal failed:', error));
    });
  }

  dispose(): void {
    this.#runDisposables.dispose();
    this.disposables.dispose();
  }
}
