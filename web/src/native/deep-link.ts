import { getCurrent, onOpenUrl } from '../../../framework/js/plugins/deep-link.ts';

// The URLs the application was started with. The service may answer null: that is no URL.
export async function getStartUrls(): Promise<string[]> {
  return (await getCurrent()) ?? [];
}

// Each later arrival of URLs: a second start of the application, or a page navigating to
// one of them.
export function onNewUrls(handler: (urls: string[]) => void): Promise<() => Promise<void>> {
  return onOpenUrl((urls) => handler(Array.isArray(urls) ? urls : []));
}
