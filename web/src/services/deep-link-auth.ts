// The deep-link sign-in, run in the popover's window: a "lumvo" URL carrying a one-time
// code ends a sign-in on the web pages. Loaded on demand by the bootstrap.
import { notifyAppRefresh } from '../foundation/app-refresh.ts';
import { findAuthCode } from '../foundation/deep-link-code.ts';
import { errorMessageOf } from '../foundation/errors.ts';
import { showNotification } from '../native/commands.ts';
import { getStartUrls, onNewUrls } from '../native/deep-link.ts';
import { emitAuthChanged } from '../native/events.ts';
import { closeAuthWindow, exchangeDesktopAuthCode, isSignInPending } from './sign-in-pages.ts';
import { saveStoredSession } from './session.ts';

// Codes this window has already taken: the link page's automatic redirect and a click on
// its link deliver the same code twice, and the second exchange would fail.
const takenCodes = new Set<string>();

export async function handleDeepLinkUrls(urls: readonly unknown[]): Promise<void> {
  const code = findAuthCode(urls);
  if (code === null) {
    return;
  }
  if (takenCodes.has(code)) {
    console.info('[desktop-auth] ignoring a sign-in code that was already used');
    return;
  }
  // Taken before the first wait, so that the same code arriving meanwhile is not exchanged
  // a second time.
  takenCodes.add(code);
  // Any program or web page can open a "lumvo" URL; only a sign-in this desktop started
  // (its sign-in window still open) may end in one.
  if (!(await isSignInPending())) {
    takenCodes.delete(code);
    console.warn('[desktop-auth] ignoring a sign-in link: no sign-in is pending');
    return;
  }
  try {
    const session = await exchangeDesktopAuthCode(code);
    await saveStoredSession(session);
    notifyAppRefresh();
    await emitAuthChanged({});
    await closeAuthWindow();
  } catch (error) {
    try {
      await showNotification('Sign in failed', errorMessageOf(error));
    } catch (notifyError) {
      console.error('[desktop-auth] sign-in failed:', errorMessageOf(error), notifyError);
    }
  }
}

// The URLs the application was started with first, then every later arrival, each
// handled on its own.
export async function initDesktopAuthDeepLink(): Promise<void> {
  const urls = await getStartUrls();
  if (urls.length > 0) {
    await handleDeepLinkUrls(urls);
  }
  await onNewUrls((arrived) => {
    void handleDeepLinkUrls(arrived);
  });
}
