// What the bridge scenario pages watch: which transport carried their calls
// and what the page console was told. Load it after report.js.
(() => {
  const seen = { relayed: 0, warnings: [], errors: [], violations: [] };
  window.seen = seen;
  // The fallback transport hands each message to the shell's relay as a DOM
  // event on the document; a capturing listener on the window sees it first.
  window.addEventListener('__vireo_ipc_relay__', () => seen.relayed++, true);
  document.addEventListener('securitypolicyviolation', (e) => seen.violations.push(e.blockedURI));
  for (const [level, list] of [['warn', seen.warnings], ['error', seen.errors]]) {
    const original = console[level];
    console[level] = (...args) => {
      list.push(args.map(String).join(' '));
      original.apply(console, args);
    };
  }
})();

// The outcome of one invoke: { ok: value } or { error: value }.
window.call = (cmd, payload, options) =>
  window.__VIREO_INTERNALS__.invoke(cmd, payload, options).then(
    (value) => ({ ok: value }),
    (error) => ({ error: error instanceof Error ? 'Error: ' + error.message : error }));

// The promise's value, or "pending" when it has not settled within `ms`.
window.within = (promise, ms) =>
  Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve('pending'), ms))]);

// Binary answers made JSON-friendly: an ArrayBuffer as { ArrayBuffer: [bytes] }.
window.plain = (value) =>
  value instanceof ArrayBuffer ? { ArrayBuffer: Array.from(new Uint8Array(value)) } : value;

// Resolves once the inner height differs from `from`, or after `ms`.
window.heightChange = (from, ms = 5000) =>
  new Promise((resolve) => {
    if (window.innerHeight !== from) return resolve();
    const done = () => {
      if (window.innerHeight === from) return;
      window.removeEventListener('resize', done);
      resolve();
    };
    window.addEventListener('resize', done);
    setTimeout(resolve, ms);
  });
