import { invoke } from '../core.ts';

// Opens a mailto:, tel:, http: or https: target with the desktop's default handler.
export function open(path: string): Promise<void> {
  return invoke('plugin:shell|open', { path });
}
