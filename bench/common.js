// What bench/run.js and bench/profile.js share: the figures of the bench
// page, option reading, and the bridge's page scripts for the floor.
'use strict';

const { spawnSync } = require('node:child_process');
const path = require('node:path');

// The figures of bench/pages/bench.js, by suite: the fallback suite's page
// blocks the ipc scheme, so that the bridge answers through the handler.
const MAIN_FIGURES = ['seq', 'seqShaped', 'query', 'flight16', 'echo1m', 'echo10m', 'chan1k', 'chan1kShaped', 'chan64k', 'events1k', 'emitSelf'];
// Figures of surfaces the floor does not have: run on ours only and set
// beside one of ours of the same run.
const OURS_ONLY_FIGURES = new Set(['query', 'events1k', 'emitSelf']);
const FALLBACK_FIGURES = ['fallback', 'fallbackShaped'];

// Calls `each(option, take)` for every argument; `take.value()` and
// `take.count()` (a positive whole number) consume the option's value.
function readOptions(argv, each) {
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    const count = () => {
      const n = Number(value());
      if (!Number.isInteger(n) || n < 1) throw new Error(`${a} needs a positive whole number`);
      return n;
    };
    each(a, { value, count });
  }
}

// Writes the bridge's initialisation scripts, as the bench app installs
// them, to build/bridge-page-scripts.js and returns that path.
function writeBridgePageScripts(build, display) {
  const file = path.join(build, 'bridge-page-scripts.js');
  const made = spawnSync(path.join(build, 'vireo-bench-app'), ['--page-scripts', file],
    { env: { ...process.env, ...display.env }, encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`vireo-bench-app --page-scripts failed: ${made.stderr}`);
  return file;
}

module.exports = {
  OURS_ONLY_FIGURES, MAIN_FIGURES, FALLBACK_FIGURES, readOptions, writeBridgePageScripts };
