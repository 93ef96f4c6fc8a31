// The one-time sign-in code of a "lumvo" deep link: the first URL of the list whose scheme
// is "lumvo" (any letter case) and whose query has a non-empty `code` gives it; host, path
// and other parameters carry no meaning.
export const deepLinkScheme = 'lumvo';

export function findAuthCode(urls: readonly unknown[]): string | null {
  for (const text of urls) {
    if (typeof text !== 'string') {
      continue;
    }
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      continue;
    }
    if (url.protocol.toLowerCase() !== `${deepLinkScheme}:`) {
      continue;
    }
    const code = url.searchParams.get('code');
    if (code) {
      return code;
    }
  }
  return null;
}
