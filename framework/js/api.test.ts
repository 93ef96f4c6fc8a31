import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { emit } from './event.ts';
import { Window, getCurrentWindow, type DragDropEvent } from './window.ts';
import { WebviewWindow } from './webview-window.ts';

// A stand-in for the injected bridge: records calls, answers from a table, and lets a
// test deliver events to the registered listeners.
class FakeBridge {
  label = 'main';
  calls: { cmd: string; args: unknown }[] = [];
  answers = new Map<string, (args: Record<string, unknown>) => unknown>();
  listeners = new Map<string, ((message: unknown) => void)[]>();

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    return answer ? answer(args) : null;
  }
  transformCallback(): number {
    return 1;
  }
  unregisterCallback(): void {}
  async listen(event: string, handler: (message: unknown) => void): Promise<() => Promise<void>> {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), handler]);
    return async () => {
      this.listeners.set(event, (this.listeners.get(event) ?? []).filter((h) => h !== handler));
    };
  }
  deliver(event: string, payload: unknown = null): void {
    for (const handler of this.listeners.get(event) ?? []) {
      handler({ event, id: 1, payload });
    }
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
let fake: FakeBridge;

beforeEach(() => {
  fake = new FakeBridge();
  (globalThis as { __BRIDGE__?: unknown }).__BRIDGE__ = fake;
});

afterEach(() => {
  delete (globalThis as { __BRIDGE__?: unknown }).__BRIDGE__;
});

describe('WebviewWindow', () => {
  it('notifies created exactly once, also to a handler added after the answer', async () => {
    const created: unknown[] = [];
    const errors: unknown[] = [];
    const window = new WebviewWindow('send', { url: '/', width: 420, height: 640 });
    window.once('created', (event) => created.push(event.payload));
    window.once('error', (event) => errors.push(event.payload));
    await settle();
    window.once('created', (event) => created.push(event.payload));
    window.once('error', (event) => errors.push(event.payload));
    expect(created).toEqual([null, null]);
    expect(errors).toEqual([]);
    expect(fake.calls[0]).toEqual({
      cmd: 'plugin:webview|create_webview_window',
      args: { options: { url: '/', width: 420, height: 640, label: 'send' } },
    });
  });

  it('hands the failure text to the error handlers only', async () => {
    fake.answers.set('plugin:webview|create_webview_window', () => {
      throw 'a window with label `send` already exists';
    });
    const created: unknown[] = [];
    const errors: unknown[] = [];
    const window = new WebviewWindow('send');
    window.once('created', (event) => created.push(event.payload));
    window.once('error', (event) => errors.push(event.payload));
    await settle();
    expect(created).toEqual([]);
    expect(errors).toEqual(['a window with label `send` already exists']);
  });
});

describe('Window', () => {
  it('knows its own label without a request and targets other windows by label', async () => {
    expect(getCurrentWindow().label).toBe('main');
    expect(fake.calls).toEqual([]);
    fake.answers.set('plugin:window|get_all_windows', () => ['main', 'receive']);
    expect((await Window.getByLabel('receive'))?.label).toBe('receive');
    expect(await Window.getByLabel('auth')).toBeNull();
    await new Window('receive').show();
    expect(fake.calls.at(-1)).toEqual({ cmd: 'plugin:window|show', args: { label: 'receive' } });
  });

  it('destroys on a close request unless a handler prevents it', async () => {
    const window = getCurrentWindow();
    let prevent = true;
    await window.onCloseRequested(async (event) => {
      if (prevent) {
        event.preventDefault();
        await window.hide();
      }
    });
    fake.deliver('framework://close-requested');
    await settle();
    expect(fake.calls.map((c) => c.cmd)).toEqual(['plugin:window|hide']);
    prevent = false;
    fake.deliver('framework://close-requested');
    await settle();
    expect(fake.calls.map((c) => c.cmd)).toEqual(['plugin:window|hide', 'plugin:window|destroy']);
  });

  it('reports focus and blur to one handler', async () => {
    const seen: boolean[] = [];
    const unlisten = await getCurrentWindow().onFocusChanged((focused) => seen.push(focused));
    fake.deliver('framework://focus');
    fake.deliver('framework://blur');
    await unlisten();
    fake.deliver('framework://focus');
    expect(seen).toEqual([true, false]);
  });
});

describe('drag and drop', () => {
  it('reports the four framework events to one handler until unlistened', async () => {
    const seen: DragDropEvent[] = [];
    const unlisten = await getCurrentWindow().onDragDropEvent((event) => seen.push(event));
    const paths = ['/home/user/a photo.png'];
    fake.deliver('framework://drag-enter', { paths, position: { x: 1, y: 2 } });
    fake.deliver('framework://drag-over', { position: { x: 3, y: 4 } });
    fake.deliver('framework://drag-leave');
    fake.deliver('framework://drag-drop', { paths, position: { x: 5, y: 6 } });
    await unlisten();
    fake.deliver('framework://drag-drop', { paths, position: { x: 7, y: 8 } });
    expect(seen).toEqual([
      { type: 'enter', paths, position: { x: 1, y: 2 } },
      { type: 'over', position: { x: 3, y: 4 } },
      { type: 'leave' },
      { type: 'drop', paths, position: { x: 5, y: 6 } },
    ]);
  });
  it('registers nothing when one of the events cannot be listened to', async () => {
    const listen = fake.listen.bind(fake);
    fake.listen = async (event, handler) => {
      if (event === 'framework://drag-drop') {
        throw 'listening is not allowed';
      }
      return listen(event, handler);
    };
    const seen: DragDropEvent[] = [];
    await expect(getCurrentWindow().onDragDropEvent((event) => seen.push(event))).rejects.toBe(
      'listening is not allowed',
    );
    fake.deliver('framework://drag-enter', { paths: ['/a'], position: { x: 1, y: 2 } });
    fake.deliver('framework://drag-over', { position: { x: 3, y: 4 } });
    fake.deliver('framework://drag-leave');
    expect(seen).toEqual([]);
    expect([...fake.listeners.values()].flat()).toEqual([]);
  });
});

describe('events', () => {
  it('sends null for a missing payload', async () => {
    await emit('lumvo-devices-refresh');
    expect(fake.calls).toEqual([
      { cmd: 'plugin:event|emit', args: { event: 'lumvo-devices-refresh', payload: null } },
    ]);
  });
});
