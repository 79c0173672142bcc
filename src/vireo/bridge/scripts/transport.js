// The transport behind the internals object's `postMessage`. An invocation
// goes as a POST on the `ipc` scheme; once that fails in this page load (a
// content security policy that blocks the scheme, say), this and every later
// message is posted to the native `ipc` handler instead and answered by a
// callback script.
//
// The invoke key lives only in this closure. It never becomes a property of a
// page object, and `fetch`, `JSON.stringify` and the native handler are taken
// before any page script runs, so a page library that wraps them later (as
// request loggers do) never sees it. Messages to the native handler go
// without it: the shell's relay adds it out of the page's sight.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  const invokeKey = __TEMPLATE_invoke_key__;
  const fetchIpc = typeof window.fetch === 'function' ? window.fetch.bind(window) : undefined;
  const NativeHeaders = window.Headers;
  const stringify = JSON.stringify;
  const nativeHandler = window.ipc;

  const TO_IPC_KEY = '__VIREO_TO_IPC_KEY__';
  const JSON_TYPE = 'application/json';
  const BYTES_TYPE = 'application/octet-stream';

  // Set by the first failed fetch; lasts until the page is reloaded.
  let customProtocolIpcBlocked = false;

  // When the page last heard that it is about to be left. A navigation
  // cancels the fetches of the page it leaves; sent again by the handler, a
  // call that had already reached the application would run twice.
  const LEAVING_MS = 5000;
  const SETTLE_MS = 1000;
  let leavingSince = -Infinity;
  window.addEventListener('beforeunload', () => {
    leavingSince = Date.now();
  }, true);

  function replacer(_key, value) {
    if (value !== null && typeof value === 'object') {
      if (typeof value[TO_IPC_KEY] === 'function') return value[TO_IPC_KEY]();
      if (value instanceof Map) return Object.fromEntries(value);
      if (value instanceof Uint8Array) return Array.from(value);
      if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    }
    return value;
  }

  function processIpcMessage(value) {
    if (value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value)) {
      return { contentType: BYTES_TYPE, data: value };
    }
    return { contentType: JSON_TYPE, data: stringify(value, replacer) };
  }

  // Names the transport sets itself (and Origin, which the engine sets):
  // never taken from the caller, on either transport.
  const OWN_NAMES = new Set(['content-type', 'vireo-callback', 'vireo-error', 'vireo-invoke-key', 'origin']);

  // The caller's headers (a record, a Headers object or a list of pairs) as
  // a list of pairs of texts, without the transport's own names. A name or
  // value that a request cannot carry throws the engine's TypeError here:
  // that is the caller's error, and must not pass for a failed fetch, which
  // would move the page to the fallback for good.
  function callerHeaders(custom) {
    const list = [];
    if (!custom) return list;
    const pairs = typeof custom[Symbol.iterator] === 'function' ? custom : Object.entries(custom);
    for (const [name, value] of pairs) {
      if (!OWN_NAMES.has(String(name).toLowerCase())) list.push([String(name), String(value)]);
    }
    new NativeHeaders(list);
    return list;
  }

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0];
    if (contentType === JSON_TYPE) return response.json();
    if (contentType === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function sendByHandler(message) {
    const { cmd, callback, error, payload, options } = message;
    const sent = { ...options, customProtocolIpcBlocked };
    if (options && options.headers) sent.headers = Object.fromEntries(callerHeaders(options.headers));
    const record = { cmd, callback, error, options: sent, payload };
    nativeHandler.postMessage(processIpcMessage(record).data);
  }

  // The fetch of one call. Throws when the payload or the caller's headers
  // cannot be written: that is the caller's error, not the transport's.
  function ipcRequest(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = processIpcMessage(payload);
    // The objects that hold the key have no prototype, and no iteration
    // touches them: the engine looks up request options it was not given,
    // and a getter or iterator that page code put on a prototype would run
    // with these objects in hand.
    const caller = callerHeaders(options && options.headers);
    const headers = Object.create(null);
    for (let i = 0; i < caller.length; i++) headers[caller[i][0]] = caller[i][1];
    headers['Content-Type'] = contentType;
    headers['Vireo-Callback'] = String(callback);
    headers['Vireo-Error'] = String(error);
    headers['Vireo-Invoke-Key'] = invokeKey;
    const init = Object.create(null);
    init.method = 'POST';
    init.body = data;
    init.headers = headers;
    return { url: internals.convertFileSrc(cmd, 'ipc'), init };
  }

  // Written as plain promise chains: every call goes through here, and each
  // async function would add promises and turns of the microtask queue.
  function sendByFetch(request, callback, error) {
    return fetchIpc(request.url, request.init).then((response) => {
      const id = response.headers.get('Vireo-Response') === 'ok' ? callback : error;
      return readBody(response).then((value) => ({ id, value }));
    });
  }

  // Returns a promise while the answer comes by fetch; sends by the handler
  // at once (a failure to hand the message over throws) once the fallback
  // flag is set. A payload that cannot be serialised (a BigInt, a cycle)
  // throws here, so that the call is rejected with that error; only a fetch
  // that fails, or an answer that cannot be read, switches to the handler.
  function postMessage(message) {
    if (customProtocolIpcBlocked) return sendByHandler(message);
    const request = ipcRequest(message);
    let sending;
    try {
      sending = sendByFetch(request, message.callback, message.error);
    } catch (reason) {
      sending = Promise.reject(reason);
    }
    return sending.then(
      (answer) => {
        internals.runCallback(answer.id, answer.value);
      },
      (reason) => {
        const fallBack = () => {
          console.warn(
            '[Vireo] IPC custom protocol failed, falling back to the ipc message handler ' +
              'for the rest of this page load:',
            reason,
          );
          customProtocolIpcBlocked = true;
          sendByHandler(message);
        };
        // While the page is being left, the call goes again only if the page
        // is still here a moment later (the navigation ended in a download,
        // say); a page that went takes the timer with it.
        if (Date.now() - leavingSince < LEAVING_MS) {
          setTimeout(fallBack, SETTLE_MS);
        } else {
          fallBack();
        }
      },
    );
  }

  Object.defineProperty(internals, 'postMessage', { value: postMessage });
})();
