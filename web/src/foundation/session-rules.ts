// What a stored sign-in is and when its access token needs renewing. Pure: the store and
// the refresh itself live in services/session.ts.

export interface DesktopSessionUser {
  id: string;
  email: string | null;
}

export interface DesktopSession {
  access_token: string;
  refresh_token: string;
  user: DesktopSessionUser;
}

// An access token with fewer seconds than this left is renewed before it is sent.
export const sessionRefreshMarginSeconds = 120;

// A stored value counts as a session when both tokens are texts (an empty text passes) and
// the user has a text id. Nothing else is tested, and a value that passes is returned as
// it was stored, further members included.
export function readDesktopSession(value: unknown): DesktopSession | null {
  if (!isRecord(value)) {
    return null;
  }
  if (typeof value.access_token !== 'string' || typeof value.refresh_token !== 'string') {
    return null;
  }
  if (!isRecord(value.user) || typeof value.user.id !== 'string') {
    return null;
  }
  return value as unknown as DesktopSession;
}

// The part of a backend session (as the auth service or the code exchange answers it)
// that the desktop keeps.
export interface BackendSessionLike {
  access_token: string;
  refresh_token: string;
  user?: { id: string; email?: string | null } | null;
}

export function toDesktopSession(session: BackendSessionLike): DesktopSession {
  return {
    access_token: session.access_token,
    refresh_token: session.refresh_token,
    user: { id: session.user?.id ?? '', email: session.user?.email ?? null },
  };
}

// The payload of a JWT, or null when the token has not three parts or its middle part is
// not base64url-encoded JSON.
export function decodeJwtPayload(token: string): unknown {
  const parts = token.split('.');
  if (parts.length !== 3) {
    return null;
  }
  let middle = parts[1]!.replace(/-/g, '+').replace(/_/g, '/');
  while (middle.length % 4 !== 0) {
    middle += '=';
  }
  try {
    const binary = atob(middle);
    const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
    return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return null;
  }
}

// A token without a numeric `exp` counts as expiring, so it is always renewed.
export function isAccessTokenExpiring(
  token: string,
  marginSeconds: number = sessionRefreshMarginSeconds,
  nowMs: number = Date.now(),
): boolean {
  const payload = decodeJwtPayload(token);
  if (!isRecord(payload) || typeof payload.exp !== 'number') {
    return true;
  }
  return payload.exp - Math.floor(nowMs / 1000) < marginSeconds;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
