import { invoke } from '../core.ts';

// Opens a URL of the opener's URL scope with the desktop's default handler.
export function openUrl(url: string | URL): Promise<void> {
  return invoke('plugin:opener|open_url', { url: String(url) });
}

// Opens a file of the opener's path scope with its default application.
export function openPath(path: string): Promise<void> {
  return invoke('plugin:opener|open_path', { path });
}

// Shows the items selected in the file manager.
export function revealItemInDir(paths: string | string[]): Promise<void> {
  return invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] });
}
