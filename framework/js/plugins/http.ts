import { invoke } from '../core.ts';

// Requests through the native side. This application's scope grants no URL, so every
// request is refused with "url not allowed on the configured scope: " and the URL;
// pages use the webview's own `fetch` instead.
export function fetch(url: string, init: { method?: string; headers?: Record<string, string> } = {}): Promise<never> {
  return invoke('plugin:http|fetch', {
    clientConfig: { url, method: init.method ?? 'GET', headers: Object.entries(init.headers ?? {}) },
  });
}
