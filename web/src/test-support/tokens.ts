// Unsigned JWTs for tests: the front end reads only a token's claims (its expiry), never its
// signature.
export const base64Url = (text: string): string =>
  btoa(String.fromCharCode(...new TextEncoder().encode(text))).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

export const unsignedToken = (payload: unknown): string => `e30.${base64Url(JSON.stringify(payload))}.sig`;

// An access token with an hour left, told apart from others by `name`.
export const freshAccessToken = (name: string): string => unsignedToken({ sub: 'u1', exp: Math.floor(Date.now() / 1000) + 3600, name });
