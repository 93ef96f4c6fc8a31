// Calls of the product's web API: the authenticated pattern (one refresh and one repeat
// after a 401) and the error texts of failing answers.
import type { DesktopSession } from '../foundation/session-rules.ts';
import { syncBackendSession } from './backend-client.ts';
import { getWebOrigin } from './build-settings.ts';
import { ensureFreshSession, renewRefusedSession } from './session.ts';

export type JsonRecord = Record<string, unknown>;

export type WebApiMethod = 'GET' | 'POST';

export interface WebApiRequest {
  method: WebApiMethod;
  // The path on the web origin, starting with "/".
  path: string;
  body?: unknown;
  // Names the operation in failure texts: "<prefix>_<status>".
  errorPrefix: string;
}

export interface WebApiAnswer {
  status: number;
  body: JsonRecord;
}

// A body that is not a JSON object counts as an empty record.
export async function readJsonRecord(response: Response): Promise<JsonRecord> {
  try {
    const value: unknown = JSON.parse(await response.text());
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as JsonRecord) : {};
  } catch {
    return {};
  }
}

// The failure text of a non-2xx answer. Reads: the body's `error` when present and not
// null; writes: its `message` when a text, else its `error` when a text; else both fall
// back to "<prefix>_<status>".
export function webApiErrorText(method: WebApiMethod, status: number, body: JsonRecord, prefix: string): string {
  if (method === 'GET') {
    if (body.error !== undefined && body.error !== null) {
      return typeof body.error === 'string' ? body.error : JSON.stringify(body.error);
    }
  } else {
    if (typeof body.message === 'string') {
      return body.message;
    }
    if (typeof body.error === 'string') {
      return body.error;
    }
  }
  return `${prefix}_${status}`;
}

// The failure of a 2xx answer of the wrong shape.
export function invalidPayload(name: string): Error {
  return new Error(`invalid_${name}_payload`);
}

async function send(origin: string, request: WebApiRequest, accessToken: string | null): Promise<Response> {
  const headers: Record<string, string> = {};
  if (accessToken !== null) {
    headers.Authorization = `Bearer ${accessToken}`;
  }
  let body: string | undefined;
  if (request.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(request.body);
  }
  return fetch(origin + request.path, { method: request.method, headers, body });
}

async function finish(request: WebApiRequest, response: Response): Promise<JsonRecord> {
  const body = await readJsonRecord(response);
  if (response.status < 200 || response.status > 299) {
    throw new Error(webApiErrorText(request.method, response.status, body, request.errorPrefix));
  }
  return body;
}

// The authenticated call: a fresh token, and after a 401 one refresh (stored and handed to
// the shared client) and one repeat, whose answer is final. Calls refused together (the
// popover loads its profile and devices at once) share the window's one refresh: each
// refresh of one token forks the session, and the forks overwrite each other in the store.
// Resolves to the body of a 2xx answer; the caller tests its shape.
export async function callWebApi(session: DesktopSession, request: WebApiRequest): Promise<JsonRecord> {
  const origin = getWebOrigin();
  const fresh = await ensureFreshSession(session);
  let response = await send(origin, request, fresh.access_token);
  if (response.status === 401) {
    const renewed = await renewRefusedSession(fresh);
    await syncBackendSession(renewed);
    response = await send(origin, request, renewed.access_token);
  }
  return finish(request, response);
}

// A call without authorization (the sign-in code exchange): the writing rule's texts.
export async function callWebApiAnonymously(request: WebApiRequest): Promise<JsonRecord> {
  const origin = getWebOrigin();
  return finish(request, await send(origin, request, null));
}
