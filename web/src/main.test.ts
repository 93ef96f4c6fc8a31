// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bootWindowWith, windowRoutes, type WindowConstructor } from './main.ts';

function page(withRoot = true): Document {
  document.body.innerHTML = withRoot ? '<div id="app"><p>old</p></div>' : '<p>no root</p>';
  return document;
}

const failureText = (): string | null => document.querySelector('pre.boot-failure')?.textContent ?? null;

class Renders {
  async mount(root: HTMLElement): Promise<void> {
    root.innerHTML = '<span id="view">mounted</span>';
  }
}

class FailsToMount {
  async mount(): Promise<void> {
    throw new Error('<b>mount</b> broke');
  }
}

const routesOf = (cls: WindowConstructor) => new Map([['main', async () => cls], ['send', async () => cls]]);

describe('bootWindow', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
  afterEach(() => vi.restoreAllMocks());

  it('knows exactly the seven configured labels', () => {
    expect([...windowRoutes.keys()].sort()).toEqual(
      ['help', 'main', 'qr-pairing', 'receive', 'send', 'settings', 'transfer-history'].sort(),
    );
  });

  it.each([
    { name: 'a label outside the table', label: 'auth', withRoot: true, cls: Renders, text: 'Error: Unknown window label: auth' },
    { name: 'a label that only matches a prototype member', label: 'constructor', withRoot: true, cls: Renders, text: 'Error: Unknown window label: constructor' },
    { name: 'a page without the root', label: 'send', withRoot: false, cls: Renders, text: 'Error: Missing #app root element' },
    { name: 'a failing mount, shown as text', label: 'send', withRoot: true, cls: FailsToMount, text: 'Error: <b>mount</b> broke' },
  ])('shows the failure view for $name', async ({ label, withRoot, cls, text }) => {
    const afterMainMount = vi.fn(async () => {});
    await bootWindowWith({ label, document: page(withRoot), routes: routesOf(cls), afterMainMount });
    expect(failureText()).toBe(text);
    expect(document.body.children).toHaveLength(1);
    expect(document.querySelector('b')).toBeNull();
    expect(document.getElementById('view')).toBeNull();
    expect(afterMainMount).not.toHaveBeenCalled();
  });

  it('starts the deep-link sign-in after the popover mounted, and only there', async () => {
    const afterMainMount = vi.fn(async () => {});
    await bootWindowWith({ label: 'send', document: page(), routes: routesOf(Renders), afterMainMount });
    expect(afterMainMount).not.toHaveBeenCalled();
    await bootWindowWith({ label: 'main', document: page(), routes: routesOf(Renders), afterMainMount });
    expect(afterMainMount).toHaveBeenCalledOnce();
    expect(document.getElementById('view')?.textContent).toBe('mounted');
    expect(failureText()).toBeNull();
  });

  it('replaces the mounted popover with the failure view when the deep-link start fails', async () => {
    const afterMainMount = async () => {
      throw new Error('deep-link start failed');
    };
    await bootWindowWith({ label: 'main', document: page(), routes: routesOf(Renders), afterMainMount });
    expect(document.getElementById('view')).toBeNull();
    expect(failureText()).toBe('Error: deep-link start failed');
  });
});
