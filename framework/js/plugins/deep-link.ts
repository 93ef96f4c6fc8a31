import { invoke } from '../core.ts';
import { listen } from '../event.ts';

export const newUrlEvent = 'deep-link://new-url';

// The application's own-scheme URLs the process was started with, or null.
export function getCurrent(): Promise<string[] | null> {
  return invoke('plugin:deep-link|get_current');
}

// Calls `handler` with each later arrival: URLs handed over by a second start of the
// application, or a page's navigation to one of them. Resolves with the unlisten function.
export function onOpenUrl(handler: (urls: string[]) => void): Promise<() => Promise<void>> {
  return listen<string[]>(newUrlEvent, (message) => handler(message.payload));
}
