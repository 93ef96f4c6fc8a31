// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';

import type { Run } from './window-base.ts';
import { WindowBase } from './window-base.ts';

class Probe extends WindowBase {
  runs: Run[] = [];
  protected async onMount(): Promise<void> {}
  restart(onDispose: () => void): Run {
    const run = this.beginRun();
    run.disposables.addCallback(onDispose);
    this.runs.push(run);
    return run;
  }
  keep(onDispose: () => void): void {
    this.disposables.addCallback(onDispose);
  }
}

describe('WindowBase', () => {
  it('ends the previous run on restart, so only the latest run is current', async () => {
    const probe = new Probe();
    await probe.mount(document.createElement('div'));
    const firstStopped = vi.fn();
    const first = probe.restart(firstStopped);
    const second = probe.restart(() => {});
    expect(firstStopped).toHaveBeenCalledOnce();
    expect(first.isCurrent()).toBe(false);
    expect(second.isCurrent()).toBe(true);
  });

  it('disposes the run and everything the window kept when the page goes away', async () => {
    const probe = new Probe();
    await probe.mount(document.createElement('div'));
    const runStopped = vi.fn();
    const kept = vi.fn();
    const run = probe.restart(runStopped);
    probe.keep(kept);
    window.dispatchEvent(new Event('pagehide'));
    expect(runStopped).toHaveBeenCalledOnce();
    expect(kept).toHaveBeenCalledOnce();
    expect(run.isCurrent()).toBe(false);
    // Work that ends after the close leaves nothing running.
    const late = vi.fn();
    const lateRun = probe.restart(late);
    expect(late).toHaveBeenCalledOnce();
    expect(lateRun.isCurrent()).toBe(false);
  });
});
