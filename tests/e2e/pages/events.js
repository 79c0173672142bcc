// Listening for events from a scenario page, as the page-side client
// library does: a page callback and the event group's listen command.
// Load it after report.js and probe.js.
window.listen = (event, target, handler) =>
  call('plugin:event|listen', { event, target, handler: window.__VIREO_INTERNALS__.transformCallback(handler) });
// Resolves once `check()` holds, or after `ms`.
window.settle = (check, ms = 5000) =>
  new Promise((resolve) => {
    const started = Date.now();
    const step = () => (check() || Date.now() - started > ms ? resolve() : setTimeout(step, 50));
    step();
  });
