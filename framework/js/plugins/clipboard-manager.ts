import { invoke } from '../core.ts';

export function writeText(text: string): Promise<void> {
  return invoke('plugin:clipboard-manager|write_text', { text });
}

// Fails when the clipboard holds no text.
export function readText(): Promise<string> {
  return invoke('plugin:clipboard-manager|read_text');
}
