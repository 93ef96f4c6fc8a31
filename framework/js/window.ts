import { currentLabel, invoke } from './core.ts';
import { emitTo, listen, type EventMessage, type UnlistenFn } from './event.ts';

// Window events the framework sends to a window's own label.
export const windowEvents = {
  focus: 'framework://focus',
  blur: 'framework://blur',
  closeRequested: 'framework://close-requested',
  dragEnter: 'framework://drag-enter',
  dragOver: 'framework://drag-over',
  dragDrop: 'framework://drag-drop',
  dragLeave: 'framework://drag-leave',
} as const;

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

// Files dragged onto this window from another application. Positions are physical pixels
// from the top-left corner of the window's content; paths are the files' local paths.
export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: PhysicalPosition }
  | { type: 'over'; position: PhysicalPosition }
  | { type: 'drop'; paths: string[]; position: PhysicalPosition }
  | { type: 'leave' };

type DraggedFiles = { paths: string[]; position: PhysicalPosition };

export class CloseRequestedEvent {
  private prevented = false;
  preventDefault(): void {
    this.prevented = true;
  }
  isPreventDefault(): boolean {
    return this.prevented;
  }
}

// A handle of a window by label. Operations fail with "window not found: <label>" once
// the window is gone.
export class Window {
  constructor(readonly label: string) {}

  private call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label, ...args });
  }

  show(): Promise<void> {
    return this.call('show');
  }
  hide(): Promise<void> {
    return this.call('hide');
  }
  setFocus(): Promise<void> {
    return this.call('set_focus');
  }
  // A close request: this window's close handlers may refuse it.
  close(): Promise<void> {
    return this.call('close');
  }
  destroy(): Promise<void> {
    return this.call('destroy');
  }
  isVisible(): Promise<boolean> {
    return this.call('is_visible');
  }
  isFocused(): Promise<boolean> {
    return this.call('is_focused');
  }
  title(): Promise<string> {
    return this.call('title');
  }
  theme(): Promise<'light' | 'dark'> {
    return this.call('theme');
  }
  scaleFactor(): Promise<number> {
    return this.call('scale_factor');
  }
  outerSize(): Promise<PhysicalSize> {
    return this.call('outer_size');
  }
  innerSize(): Promise<PhysicalSize> {
    return this.call('inner_size');
  }
  outerPosition(): Promise<PhysicalPosition> {
    return this.call('outer_position');
  }
  innerPosition(): Promise<PhysicalPosition> {
    return this.call('inner_position');
  }
  currentMonitor(): Promise<Monitor | null> {
    return this.call('current_monitor');
  }

  // Listens to events sent to this window (emitTo with its label, or emit to all).
  listen<T>(event: string, handler: (message: EventMessage<T>) => void): Promise<UnlistenFn> {
    return listen<T>(event, handler);
  }

  emit(event: string, payload?: unknown): Promise<void> {
    return emitTo(this.label, event, payload);
  }

  // Runs when the user (or a page) asks to close this window. Unless the handler calls
  // preventDefault, the window is destroyed afterwards. Only the page of this window
  // receives its close requests.
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    return listen(windowEvents.closeRequested, async () => {
      const event = new CloseRequestedEvent();
      await handler(event);
      if (!event.isPreventDefault()) {
        await this.destroy();
      }
    });
  }

  // Focus gained (true) or lost (false) by this window.
  async onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn> {
    const offFocus = await listen(windowEvents.focus, () => handler(true));
    const offBlur = await listen(windowEvents.blur, () => handler(false));
    return async () => {
      await offFocus();
      await offBlur();
    };
  }

  // Files dragged over this window and dropped on it, for windows whose configuration
  // leaves drag and drop enabled. The page's own drop events do not see these files.
  async onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
    const results = await Promise.allSettled([
      listen<DraggedFiles>(windowEvents.dragEnter, ({ payload }) => handler({ type: 'enter', ...payload })),
      listen<{ position: PhysicalPosition }>(windowEvents.dragOver, ({ payload }) =>
        handler({ type: 'over', position: payload.position }),
      ),
      listen<DraggedFiles>(windowEvents.dragDrop, ({ payload }) => handler({ type: 'drop', ...payload })),
      listen(windowEvents.dragLeave, () => handler({ type: 'leave' })),
    ]);
    const unlisteners = results.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
    const failed = results.find((result) => result.status === 'rejected');
    if (failed) {
      // Half a registration would keep calling the handler with no way to stop it.
      await Promise.allSettled(unlisteners.map((unlisten) => unlisten()));
      throw failed.reason;
    }
    return async () => {
      for (const unlisten of unlisteners) {
        await unlisten();
      }
    };
  }

  static getCurrent(): Window {
    return getCurrentWindow();
  }

  static async getByLabel(label: string): Promise<Window | null> {
    return (await getAllWindows()).find((window) => window.label === label) ?? null;
  }

  static getAll(): Promise<Window[]> {
    return getAllWindows();
  }
}

export function getCurrentWindow(): Window {
  return new Window(currentLabel());
}

export async function getAllWindows(): Promise<Window[]> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.map((label) => new Window(label));
}

export function availableMonitors(): Promise<Monitor[]> {
  return invoke('plugin:window|available_monitors');
}

export function monitorFromPoint(x: number, y: number): Promise<Monitor | null> {
  return invoke('plugin:window|monitor_from_point', { x, y });
}
