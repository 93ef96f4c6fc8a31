import './styles/index.css';

import { currentWindowLabel } from './native/windows.ts';
import { showFailureView } from './ui/failure-view.ts';
import { MenuWindow } from './windows/main/menu-window.ts';

// A window class: built with no arguments, mounted into the page's root element.
export interface WindowClass {
  mount(root: HTMLElement): Promise<void> | void;
}

export type WindowConstructor = new () => WindowClass;

// Label -> the window's class. Only the popover's class is part of the main script; every
// other window loads its own module (a chunk of the same name) on demand.
export const windowRoutes: ReadonlyMap<string, () => Promise<WindowConstructor>> = new Map<
  string,
  () => Promise<WindowConstructor>
>([
  ['main', async () => MenuWindow],
  ['receive', async () => (await import('./windows/receive/receive-window.ts')).ReceiveWindow],
  ['settings', async () => (await import('./windows/settings/settings-window.ts')).SettingsWindow],
  ['qr-pairing', async () => (await import('./windows/qr-pairing/qr-pairing-window.ts')).QRPairingWindow],
  [
    'transfer-history',
    async () => (await import('./windows/transfer-history/transfer-history-window.ts')).TransferHistoryWindow,
  ],
  ['help', async () => (await import('./windows/help/help-window.ts')).HelpWindow],
  ['send', async () => (await import('./windows/send/send-window.ts')).SendWindow],
]);

export interface BootOptions {
  label: string;
  document: Document;
  routes?: ReadonlyMap<string, () => Promise<WindowConstructor>>;
  // Runs after the popover's mount: the deep-link sign-in.
  afterMainMount?: () => Promise<void>;
}

async function startDeepLinkSignIn(): Promise<void> {
  const { initDesktopAuthDeepLink } = await import('./services/deep-link-auth.ts');
  await initDesktopAuthDeepLink();
}

// Mounts the class of the window's label; any failure replaces the page with the failure
// view. Nothing is retried.
export async function bootWindowWith({
  label,
  document: doc,
  routes = windowRoutes,
  afterMainMount = startDeepLinkSignIn,
}: BootOptions): Promise<void> {
  try {
    const load = routes.get(label);
    if (!load) {
      throw new Error(`Unknown window label: ${label}`);
    }
    const WindowClassOfLabel = await load();
    const instance = new WindowClassOfLabel();
    const root = doc.getElementById('app');
    if (!root) {
      throw new Error('Missing #app root element');
    }
    await instance.mount(root);
    if (label === 'main') {
      await afterMainMount();
    }
  } catch (error) {
    showFailureView(error, doc);
  }
}

export function bootWindow(): Promise<void> {
  let label: string;
  try {
    label = currentWindowLabel();
  } catch (error) {
    showFailureView(error);
    return Promise.resolve();
  }
  return bootWindowWith({ label, document });
}

// The entry runs the bootstrap once per page load; tests import this module without it.
if (!import.meta.env.VITEST) {
  void bootWindow();
}
