// Runs each script of a JSON array (file argv[2]) in this context, as the
// web view would, with a runCallback that records what it was given. Prints
// one JSON line per script: the value as JSON text, whether an object got a
// prototype other than Object.prototype, or the error.
'use strict';
const fs = require('fs');
const vm = require('vm');
const scripts = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
let received;
globalThis.window = globalThis;
window.__VIREO_INTERNALS__ = {
  runCallback(id, value) {
    let foreignPrototype = false;
    (function walk(v) {
      if (v === null || typeof v !== 'object') return;
      const proto = Object.getPrototypeOf(v);
      if (proto !== Object.prototype && proto !== Array.prototype) foreignPrototype = true;
      for (const key of Object.keys(v)) walk(v[key]);
    })(value);
    received = { id, json: JSON.stringify(value), foreignPrototype };
  },
};
for (const script of scripts) {
  received = undefined;
  try {
    vm.runInThisContext(script);
    process.stdout.write(JSON.stringify(received || { error: 'runCallback not called' }) + '\n');
  } catch (e) {
    process.stdout.write(JSON.stringify({ error: String(e) }) + '\n');
  }
}
