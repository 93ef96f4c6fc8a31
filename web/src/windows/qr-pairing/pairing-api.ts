// The web API's two pairing routes. Unlike the other web-API calls, a reply body that is
// not JSON fails the call with the parser's own text, whatever the HTTP status: a 404 page
// from a proxy must not end a flow the server never ended.
import type { PairingMode } from './pairing-rules.ts';

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

const pageFetch: FetchLike = (input, init) => fetch(input, init);

export interface PairingReply {
  httpStatus: number;
  body: unknown;
}

async function readReply(response: Response): Promise<PairingReply> {
  const text = await response.text();
  return { httpStatus: response.status, body: JSON.parse(text) as unknown };
}

export interface StartRequest {
  origin: string;
  mode: PairingMode;
  installationId: string;
  pollSecret: string;
  // add_device only: the name this desktop gets in the account, and the bearer token.
  deviceName?: string;
  accessToken?: string;
}

// The body's keys go in this order: installation_id, poll_secret, device_name, device_type.
export function startRequestBody(request: StartRequest): Record<string, string> {
  const body: Record<string, string> = {
    installation_id: request.installationId,
    poll_secret: request.pollSecret,
  };
  if (request.mode === 'add_device') {
    body.device_name = request.deviceName ?? '';
    body.device_type = 'desktop';
  }
  return body;
}

export async function postPairingStart(request: StartRequest, fetchFn: FetchLike = pageFetch): Promise<PairingReply> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (request.mode === 'add_device') {
    headers.Authorization = `Bearer ${request.accessToken ?? ''}`;
  }
  const response = await fetchFn(`${request.origin}/api/pairing/channel/start`, {
    method: 'POST',
    headers,
    body: JSON.stringify(startRequestBody(request)),
  });
  return readReply(response);
}

// The poll secret is the request's only credential; it never carries the session.
export async function getPairingStatus(
  origin: string,
  channelId: string,
  pollSecret: string,
  fetchFn: FetchLike = pageFetch,
): Promise<PairingReply> {
  const response = await fetchFn(`${origin}/api/pairing/channel/status?channel_id=${encodeURIComponent(channelId)}`, {
    method: 'GET',
    headers: { 'X-Pair-Secret': pollSecret },
  });
  return readReply(response);
}
