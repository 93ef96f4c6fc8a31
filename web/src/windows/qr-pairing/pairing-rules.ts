// The pairing flow's rules that need neither the page nor the network: the poll secret,
// the QR payload, the channel-id test of the wake-up channel, and how the replies of the
// web API's pairing routes are read.

export type PairingMode = 'add_device' | 'desktop_auth';

export const pairingPollIntervalMs = 30_000;

// How long the web API keeps a pairing channel open (the view says "Valid for 5 minutes"),
// and how close to that end a shown window stops offering the old code: a phone needs a
// moment to scan and approve, so a code with less than a minute left is replaced.
export const pairingChannelLifetimeMs = 300_000;
export const pairingRenewMarginMs = 60_000;

export const pairingPayloadPrefix = 'lumvo://p?c=';

// A hyphenated UUID of versions 1 to 5 with the standard variant, letters in either case.
export const pairingChannelIdPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export type JsonRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// 32 random bytes as 64 lowercase hexadecimal digits; the only credential of the status
// requests, so it comes from the cryptographic source and is never stored or shown.
export function newPollSecret(randomBytes: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = randomBytes(new Uint8Array(32));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// encodeURIComponent leaves exactly the letters, the digits and - _ . ! ~ * ' ( ) as they
// are, so a UUID passes unchanged.
export function pairingQrPayload(channelId: string): string {
  return pairingPayloadPrefix + encodeURIComponent(channelId);
}

export function isPairingChannelId(channelId: string): boolean {
  return pairingChannelIdPattern.test(channelId);
}

// The text of a refused reply: its `message`, else its `error`, else the fallback.
export function replyFailureText(body: unknown, fallback: string): string {
  if (isRecord(body)) {
    if (typeof body.message === 'string') return body.message;
    if (typeof body.error === 'string') return body.error;
  }
  return fallback;
}

// The channel id of a start reply, or the error the setup fails with. A success status
// without a usable id fails too, naming that success status.
export function channelIdOfStartReply(httpStatus: number, body: unknown): string {
  const ok = httpStatus >= 200 && httpStatus <= 299;
  const channelId = isRecord(body) ? body.channel_id : undefined;
  if (!ok || typeof channelId !== 'string' || channelId === '') {
    throw new Error(replyFailureText(body, `pairing_channel_start_failed_${httpStatus}`));
  }
  return channelId;
}

// What one status reply means for the flow of `mode`.
export type StatusOutcome =
  | { kind: 'failed'; text: string; ended: boolean } // a refused request; 404 and 410 end the flow
  | { kind: 'paired' } // add_device: the phone added this desktop
  | { kind: 'ready'; code: string } // desktop_auth: a one-time sign-in code
  | { kind: 'waiting' };

export function interpretStatusReply(mode: PairingMode, httpStatus: number, body: unknown): StatusOutcome {
  if (httpStatus < 200 || httpStatus > 299) {
    return {
      kind: 'failed',
      text: replyFailureText(body, `status_${httpStatus}`),
      ended: httpStatus === 404 || httpStatus === 410,
    };
  }
  const status = isRecord(body) ? body.status : undefined;
  if (mode === 'add_device' && status === 'paired') {
    return { kind: 'paired' };
  }
  if (mode === 'desktop_auth' && status === 'ready' && isRecord(body) && typeof body.code === 'string' && body.code !== '') {
    return { kind: 'ready', code: body.code };
  }
  return { kind: 'waiting' };
}

// Whether a wake-up broadcast asks the flow of `mode` to check its status now. Only an
// object payload counts; its `e` names the event the phone finished.
export function isWakeupFor(mode: PairingMode, payload: unknown): boolean {
  if (!isRecord(payload)) return false;
  return (mode === 'desktop_auth' && payload.e === 'ready') || (mode === 'add_device' && payload.e === 'paired');
}

// Where a flow stands, as far as showing the window is concerned.
export type FlowState = 'setting-up' | 'setup-failed' | 'waiting' | 'ended' | 'paired' | 'signed-in';

// Whether showing the window should replace its flow by a new one: the window is made at
// application start, so by the time the user looks at it the code may be dead or about to
// be. A channel the server ended (or a sign-in that failed) is replaced at once; a waiting
// one when it is within the margin of its lifetime. A finished pairing keeps its card.
export function shouldRenewOnShow(state: FlowState, startedAtMs: number | null, nowMs: number): boolean {
  if (state === 'ended') return true;
  if (state !== 'waiting' || startedAtMs === null) return false;
  return nowMs - startedAtMs >= pairingChannelLifetimeMs - pairingRenewMarginMs;
}
