// The page's way to native code, injected at document start into every page of every
// window (the body of a function that receives `config` = { label, scheme }).
//
// window.__BRIDGE__:
//   label                              this window's label, known without a request
//   invoke(cmd, args, options)         Promise of the command's JSON answer, or of an
//                                      ArrayBuffer when the command answers with bytes;
//                                      rejects with the failure text. `args` may itself be
//                                      an ArrayBuffer or typed array (sent as the raw body),
//                                      or `options.body` carries bytes beside JSON `args`.
//   transformCallback(fn, once)        registers fn for native callbacks; returns its id
//   unregisterCallback(id)
//   listen(event, handler)             Promise of an unlisten function; handler gets
//                                      { event, id, payload }
//   emit(event, payload), emitTo(label, event, payload)
//
// Every call travels as one POST to "<scheme>://localhost/__ipc__/<call id>?cmd=<name>"
// (plus "&args=<JSON>&len=<byte count>" when the body is binary, and "&token=<id>", under
// which a large binary answer may be handed over ahead of the response) and is answered by
// that request's response, so each call gets exactly one answer and bytes travel unencoded
// in both directions. A large binary body goes ahead in parts ("?part=<upload>&offset=..."),
// and its call names the upload ("&staged=<upload>") instead of carrying it. The endpoint is on the page's own origin, so
// the page's content-security policy ('self') admits it.
'use strict';
if (window.__BRIDGE__) {
  return;
}
const callbacks = new Map();
// Large binary answers that the native side handed over ahead of their call's response,
// by token (see framework/src/platform/gtk/bytes_delivery.hpp). Only the token of a call
// this page is still waiting for is taken, so bytes meant for a page this one replaced (a
// reload of the same address) are refused and go back to travel the slow way.
const deliveredBytes = new Map();
const pendingTokens = new Set();
const mapGet = Map.prototype.get;
const mapSet = Map.prototype.set;
const mapDelete = Map.prototype.delete;
const setHas = Set.prototype.has;
const setAdd = Set.prototype.add;
const setDelete = Set.prototype.delete;
let nextCallId = 1;
let nextCallback = 1;

function isBinary(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

// WebKit carries several medium requests side by side far faster than one large one, so a
// binary body above this size goes ahead in parts of this size, gathered by the native side
// for the call that names them; up to what the native side will hold for it.
const PART_SIZE = 8 * 1024 * 1024;
const MOST_STAGED = 1024 * 1024 * 1024;
const PARTS_AT_ONCE = 8;

async function post(url, body) {
  try {
    return await fetch(url, { method: 'POST', body });
  } catch (error) {
    throw 'the native side could not be reached: ' + String(error);
  }
}

// The failure text of an answer that is not ok: its JSON string, else the raw text.
async function failureOf(response) {
  const text = await response.text();
  try {
    const value = JSON.parse(text);
    return typeof value === 'string' ? value : text;
  } catch {
    return text;
  }
}

function randomId() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Sends `body` in parts to the upload it returns, a few at a time so that a very large body
// is not copied into WebKit all at once.
async function sendParts(endpoint, body) {
  const bytes = body instanceof ArrayBuffer
    ? new Uint8Array(body)
    : new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  const upload = randomId();
  let next = 0;
  let failure;
  async function sender() {
    while (failure === undefined && next < bytes.length) {
      const offset = next;
      next += PART_SIZE;
      const part = bytes.subarray(offset, Math.min(offset + PART_SIZE, bytes.length));
      const url = endpoint + '?part=' + upload + '&offset=' + offset + '&len=' + part.length +
        '&total=' + bytes.length;
      try {
        const response = await post(url, part);
        if (!response.ok) {
          throw await failureOf(response);
        }
      } catch (error) {
        failure ??= error;
      }
    }
  }
  await Promise.all(Array.from({ length: PARTS_AT_ONCE }, sender));
  if (failure !== undefined) {
    throw failure;
  }
  return upload;
}

async function invoke(cmd, args, options) {
  const callId = nextCallId++;
  const endpoint = config.scheme + '://localhost/__ipc__/' + callId;
  let url = endpoint + '?cmd=' + encodeURIComponent(cmd);
  let body;
  if (isBinary(args)) {
    url += '&args=null';
    body = args;
  } else if (options && options.body !== undefined && isBinary(options.body)) {
    url += '&args=' + encodeURIComponent(JSON.stringify(args === undefined ? {} : args));
    body = options.body;
  } else {
    body = JSON.stringify(args === undefined ? {} : args);
  }
  if (typeof body !== 'string') {
    // The native side learns no Content-Length from WebKit; with the size it reads the
    // body into one buffer instead of growing one.
    url += '&len=' + body.byteLength;
    if (body.byteLength > PART_SIZE && body.byteLength <= MOST_STAGED) {
      url += '&staged=' + (await sendParts(endpoint, body));
      body = undefined;
    }
  }
  const token = randomId();
  url += '&token=' + token;
  setAdd.call(pendingTokens, token);
  try {
    return await answerOf(await post(url, body), token);
  } finally {
    setDelete.call(pendingTokens, token);
    mapDelete.call(deliveredBytes, token);
  }
}

async function answerOf(response, token) {
  if (!response.ok) {
    throw await failureOf(response);
  }
  const type = response.headers.get('Content-Type') || '';
  if (type.startsWith('application/octet-stream')) {
    return response.arrayBuffer();
  }
  if (type.startsWith('application/x-bridge-delivered')) {
    const bytes = mapGet.call(deliveredBytes, token);
    if (bytes === undefined) {
      throw 'the native side could not be reached: the answer\'s bytes went missing';
    }
    return bytes;
  }
  const text = await response.text();
  return text === '' ? null : JSON.parse(text);
}

function transformCallback(fn, once) {
  const id = nextCallback++;
  callbacks.set(id, { fn, once: Boolean(once) });
  return id;
}

function unregisterCallback(id) {
  callbacks.delete(id);
}

async function listen(event, handler) {
  const callback = transformCallback(handler, false);
  let id;
  try {
    id = await invoke('plugin:event|listen', { event, handler: callback });
  } catch (error) {
    unregisterCallback(callback);
    throw error;
  }
  return async function unlisten() {
    unregisterCallback(callback);
    await invoke('plugin:event|unlisten', { event, eventId: id });
  };
}

Object.defineProperty(window, '__BRIDGE__', {
  value: Object.freeze({
    label: config.label,
    invoke,
    transformCallback,
    unregisterCallback,
    listen,
    emit: (event, payload) => invoke('plugin:event|emit', { event, payload }),
    emitTo: (label, event, payload) =>
      invoke('plugin:event|emit_to', { target: label, event, payload }),
    __acceptBytes(token, bytes) {
      const key = String(token);
      if (!setHas.call(pendingTokens, key) || mapGet.call(deliveredBytes, key) !== undefined) {
        throw new Error('no call is waiting for these bytes');
      }
      mapSet.call(deliveredBytes, key, bytes);
    },
    __deliver(id, message) {
      const entry = callbacks.get(id);
      if (!entry) {
        return;
      }
      if (entry.once) {
        callbacks.delete(id);
      }
      entry.fn(message);
    },
  }),
  writable: false,
  configurable: false,
});
