// A hand-made call that is right in everything but its invoke key, sent on
// the transport that the loading page names in data-via ("scheme" or
// "handler"). It must get no answer at all.
(() => {
  const via = document.currentScript.dataset.via;
  const WRONG_KEY = 'wrong-key-0123456789';
  const internals = window.__VIREO_INTERNALS__;

  const byScheme = () =>
    fetch('ipc://localhost/resize_window', {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'Vireo-Callback': '1',
        'Vireo-Error': '2',
        'Vireo-Invoke-Key': WRONG_KEY,
      },
      body: JSON.stringify({ expanded: true }),
    }).then(
      async (response) => ({ status: response.status, body: await response.text() }),
      (error) => ({ failed: String(error) }));

  // The message the fallback transport would post, with callbacks that an
  // answer would run.
  const byHandler = () =>
    new Promise((resolve) => {
      const callback = internals.transformCallback((value) => resolve({ ok: value }), true);
      const error = internals.transformCallback((value) => resolve({ error: value }), true);
      window.ipc.postMessage(JSON.stringify({
        cmd: 'resize_window', callback, error, payload: { expanded: true }, __VIREO_INVOKE_KEY__: WRONG_KEY,
      }));
    });

  (async () => {
    const outcome = await within(via === 'scheme' ? byScheme() : byHandler(), 3000);
    await heightChange(84, 1000);
    const inner = [window.innerWidth, window.innerHeight];
    // The application goes on: the same call through the bridge is answered.
    const afterwards = await call('resize_window', { expanded: false });
    report('wrong-key', { via, key: WRONG_KEY, outcome, inner, afterwards, ...seen });
  })().catch((e) => report('wrong-key', { failed: String(e) }));
})();
