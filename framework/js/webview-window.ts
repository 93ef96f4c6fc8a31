import { invoke } from './core.ts';
import { Window, getAllWindows } from './window.ts';

// The properties of a window made from a page; sizes are logical pixels.
export interface WindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  resizable?: boolean;
  maximizable?: boolean;
  minimizable?: boolean;
  closable?: boolean;
  visible?: boolean;
  focus?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  center?: boolean;
  dragDropEnabled?: boolean;
}

type CreationHandler = (event: { payload: unknown }) => void;

// A window made from this page. Creating the object asks the framework for the window;
// the answer is delivered to this object only, once: "created" when the window and its
// webview exist, or "error" with the failure text. Register with once() right away.
export class WebviewWindow extends Window {
  private outcome: { kind: 'created' | 'error'; payload: unknown } | null = null;
  private readonly handlers: { created: CreationHandler[]; error: CreationHandler[] } = {
    created: [],
    error: [],
  };

  constructor(label: string, options: WindowOptions = {}) {
    super(label);
    invoke('plugin:webview|create_webview_window', { options: { ...options, label } }).then(
      () => this.settle('created', null),
      (error: unknown) => this.settle('error', error),
    );
  }

  once(kind: 'created' | 'error', handler: CreationHandler): void {
    if (this.outcome) {
      if (this.outcome.kind === kind) {
        handler({ payload: this.outcome.payload });
      }
      return;
    }
    this.handlers[kind].push(handler);
  }

  private settle(kind: 'created' | 'error', payload: unknown): void {
    if (this.outcome) {
      return;
    }
    this.outcome = { kind, payload };
    const handlers = this.handlers[kind];
    this.handlers.created = [];
    this.handlers.error = [];
    for (const handler of handlers) {
      handler({ payload });
    }
  }

  static async getByLabel(label: string): Promise<Window | null> {
    return (await getAllWindows()).find((window) => window.label === label) ?? null;
  }
}

export function getAllWebviews(): Promise<{ label: string; windowLabel: string }[]> {
  return invoke('plugin:webview|get_all_webviews');
}
