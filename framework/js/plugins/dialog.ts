import { invoke } from '../core.ts';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  // A picked folder brings everything below it into the file-system scope.
  recursive?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';
export type MessageButtons = 'Ok' | 'OkCancel' | 'YesNo' | 'YesNoCancel';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  buttons?: MessageButtons;
}

// The picked path (a list with `multiple`), or null when the user cancelled. Every picked
// path becomes readable through the fs plugin until the application exits.
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

// The chosen path, or null when the user cancelled; it becomes writable through fs.
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

// Resolves with the pressed button ("Ok", "Cancel", "Yes" or "No") once the user answered.
export function message(text: string, options: string | MessageDialogOptions = {}): Promise<string> {
  const fields = typeof options === 'string' ? { title: options } : options;
  return invoke('plugin:dialog|message', { message: text, ...fields });
}
