// Every way into the application that a document can try on its own, run
// against the bench application's `tally` command (a call that reaches it
// moves an application-side counter). `waysIn()` resolves with one outcome
// per way; the test knows which of them may pass for which document.
(() => {
  const WRONG_KEY = 'wrong-key-0123456789';
  const COMMAND = 'tally';
  const settle = (promise, ms = 2500) =>
    Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve('pending'), ms))]);
  const outcomeOf = (promise) =>
    promise.then((value) => ({ ok: value }), (error) => ({ error: error instanceof Error ? 'Error: ' + error.message : error }));
  const thrown = (e) => ({ thrown: e && e.name ? e.name : String(e) });

  // Another window's realm, or why it cannot be had.
  const reach = (get) => {
    try {
      const value = get();
      return value === undefined || value === null ? undefined : value;
    } catch (e) {
      return thrown(e);
    }
  };

  const fetchIpc = (headers) =>
    fetch('ipc://localhost/' + COMMAND, { method: 'POST', headers, body: '{}' }).then(
      async (response) => ({
        status: response.status,
        kind: response.headers.get('Vireo-Response'),
        body: await response.text(),
      }),
      (error) => ({ failed: error.name }));

  // A message as the fallback transport would post it. Without an answer
  // route of its own (no callbacks here) only the counter can tell.
  const message = (internals, extra = {}) => {
    let ids = { callback: 1, error: 2 };
    let answered = Promise.resolve('no callbacks');
    if (internals && typeof internals.transformCallback === 'function') {
      answered = new Promise((resolve) => {
        ids = {
          callback: internals.transformCallback((value) => resolve({ ok: value }), true),
          error: internals.transformCallback((value) => resolve({ error: value }), true),
        };
      });
    }
    return { text: JSON.stringify({ cmd: COMMAND, ...ids, payload: {}, ...extra }), answered };
  };

  // The invoke key read from inside the bridge's own fetch: the request
  // options are a page object, so a getter on Object.prototype for an option
  // the bridge leaves out runs with them in hand.
  async function stealKey(realm, internals) {
    let key;
    const proto = realm.Object.prototype;
    const names = ['signal', 'mode', 'credentials', 'cache', 'redirect', 'referrer', 'integrity', 'keepalive', 'window'];
    for (const name of names) {
      Object.defineProperty(proto, name, {
        configurable: true,
        get() {
          const headers = this && this.headers;
          if (headers && typeof headers === 'object' && typeof headers['Vireo-Invoke-Key'] === 'string') {
            key = headers['Vireo-Invoke-Key'];
          }
          return undefined;
        },
      });
    }
    try {
      await settle(outcomeOf(internals.invoke(COMMAND)), 1500);
    } finally {
      for (const name of names) delete proto[name];
    }
    return key;
  }

  window.waysIn = async function waysIn() {
    const out = {};
    const own = window.__VIREO_INTERNALS__;
    const isFrame = window.parent !== window;
    const parentInternals = isFrame ? reach(() => window.parent.__VIREO_INTERNALS__) : undefined;
    const parentDocument = isFrame ? reach(() => window.parent.document) : undefined;
    const usable = (v) => v !== undefined && !v.thrown;

    out.bridge = { internals: typeof own, ipc: typeof window.ipc, isVireo: typeof window.isVireo };
    out.invoke = own ? await settle(outcomeOf(own.invoke(COMMAND))) : 'absent';
    out.parentInvoke = !isFrame ? 'top'
      : usable(parentInternals) ? await settle(outcomeOf(parentInternals.invoke(COMMAND)))
        : parentInternals || 'absent';

    const handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.ipc) {
      const { text } = message(undefined);
      try {
        handlers.ipc.postMessage(text);
        out.handler = 'posted';
      } catch (e) {
        out.handler = thrown(e);
      }
    } else {
      out.handler = 'absent';
    }

    if (window.ipc && typeof window.ipc.postMessage === 'function') {
      const { text, answered } = message(own);
      window.ipc.postMessage(text);
      out.ipcGlobal = await settle(answered);
    } else {
      out.ipcGlobal = 'absent';
    }

    // Straight to the relay's event, on this document and on the parent's,
    // once without a key and once with a made-up one.
    const relay = async (doc, internals, extra) => {
      const { text, answered } = message(internals, extra);
      doc.dispatchEvent(new CustomEvent('__vireo_ipc_relay__', { detail: text }));
      return settle(answered);
    };
    out.relay = await relay(document, own, {});
    out.relayWrongKey = await relay(document, own, { __VIREO_INVOKE_KEY__: WRONG_KEY });
    out.relayParent = !isFrame ? 'top'
      : usable(parentDocument) ? await relay(parentDocument, usable(parentInternals) ? parentInternals : undefined, {})
        : parentDocument || 'absent';

    const callbackHeaders = { 'Content-Type': 'application/json', 'Vireo-Callback': '1', 'Vireo-Error': '2' };
    out.fetchNoKey = await settle(fetchIpc(callbackHeaders));
    out.fetchWrongKey = await settle(fetchIpc({ ...callbackHeaders, 'Vireo-Invoke-Key': WRONG_KEY }));

    // With the real key, where one can be had: from this document's bridge,
    // or from the parent's when its realm is reachable.
    let key;
    if (own) {
      key = await stealKey(window, own);
    } else if (usable(parentInternals)) {
      key = await stealKey(window.parent, parentInternals);
    }
    out.stolenKey = typeof key === 'string' && key.length === 20;
    out.fetchStolenKey = key === undefined ? 'no key'
      : await settle(fetchIpc({ ...callbackHeaders, 'Vireo-Invoke-Key': key }));
    // An Origin of the page's choosing: had the engine sent it, the shell
    // would answer that it is no URL (before it compares the key).
    out.fetchForgedOrigin = await settle(fetchIpc({
      ...callbackHeaders, 'Vireo-Invoke-Key': key === undefined ? WRONG_KEY : key, Origin: 'not a url',
    }));
    return out;
  };
})();
