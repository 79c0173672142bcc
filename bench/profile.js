#!/usr/bin/env node
// A JavaScript profile of one bench figure in the web process: where the
// page's own script time goes (the bridge's page scripts, the engine's
// built-ins such as fetch) when a figure runs. Start it through
// bench/profile, which builds the programs and gives the run a network
// namespace of its own.
//
// The program runs with WebKit's remote inspector served over HTTP; this
// script connects to the page's inspector socket (devserver/inspector.js,
// which scripts/dev's page watcher shares) and uses the engine's own
// sampling profiler (the ScriptProfiler domain of the inspector protocol).
// The sampler records a stack only while the page is running script, so the
// samples show how script time splits, not where the wall-clock time of a
// round trip goes (waiting for the answer leaves no sample).
//
//   bench/profile [options] FIGURE     (FIGURE: a page name of bench/run.js)
//   --floor           profile the bare floor program instead of the bench app
//   --floor-scripts FILE   the floor, running these page scripts (the format
//                     of vireo-bench-app --page-scripts; implies --floor)
//   --bridge-floor    the floor, running the bridge's own page scripts
//   --calls N         calls per block of the call figures (default 10000; a
//                     profile of much more may not get through the inspector)
//   --top N           rows per table (default 25)
//   --build DIR       build directory (default build/bench)
//   --json FILE       also write the raw samples
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const h = require('../tests/e2e/harness.js');
const { startBenchServer } = require('./server.js');
const { connect } = require('../devserver/inspector.js');
const { MAIN_FIGURES, FALLBACK_FIGURES, readOptions, writeBridgePageScripts } = require('./common.js');

const ROOT = path.resolve(__dirname, '..');
const INSPECTOR = '127.0.0.1:9222';
const FIGURES = [...MAIN_FIGURES, ...FALLBACK_FIGURES];

function options(argv) {
  const o = { build: path.join(ROOT, 'build/bench'), floor: false, scripts: null, bridge: false, calls: 10000, top: 25, json: null, figure: null };
  readOptions(argv, (a, take) => {
    if (a === '--floor') o.floor = true;
    else if (a === '--floor-scripts') [o.floor, o.scripts] = [true, path.resolve(take.value())];
    else if (a === '--bridge-floor') [o.floor, o.bridge] = [true, true];
    else if (a === '--calls') o.calls = take.count();
    else if (a === '--top') o.top = take.count();
    else if (a === '--build') o.build = path.resolve(take.value());
    else if (a === '--json') o.json = path.resolve(take.value());
    else if (a.startsWith('--')) throw new Error(`unknown option ${a}`);
    else if (o.figure) throw new Error(`one figure only (${o.figure}, ${a})`);
    else o.figure = a;
  });
  if (!o.figure) throw new Error('usage: bench/profile [--floor | --bridge-floor | --floor-scripts FILE] [--calls N] FIGURE');
  // The page would wait for good on a name it does not know.
  if (!FIGURES.includes(o.figure)) throw new Error(`unknown figure ${o.figure} (one of ${FIGURES.join(', ')})`);
  return o;
}

// Native functions have no line; the engine's own script built-ins (promise
// jobs) and evaluated scripts have no URL. The injected scripts are
// "user-script:<n>".
const scriptOf = (f) => (f.url ? path.basename(f.url).split('?')[0] : f.line > 0 ? '(no URL)' : '(native)');

// Self and total sample counts per function (name, script, line), and self
// counts per script.
function tables(stackTraces) {
  const self = new Map();
  const total = new Map();
  const scripts = new Map();
  const add = (map, key) => map.set(key, (map.get(key) || 0) + 1);
  for (const trace of stackTraces) {
    const frames = trace.stackFrames.map((f) => `${f.name || '(anonymous)'}  ${scriptOf(f)}${f.line > 0 ? `:${f.line}` : ''}`);
    add(self, frames[0] || '(no frame)');
    add(scripts, trace.stackFrames.length ? scriptOf(trace.stackFrames[0]) : '(no frame)');
    for (const frame of new Set(frames)) add(total, frame);
  }
  return { self, total, scripts };
}

function show(title, map, all, top) {
  const rows = [...map].sort((a, b) => b[1] - a[1]).slice(0, top);
  const lines = rows.map(([name, n]) => `${String(n).padStart(7)}  ${((100 * n) / all).toFixed(1).padStart(5)} %  ${name}`);
  return `${title}\n${lines.join('\n')}`;
}

async function main() {
  const o = options(process.argv.slice(2));
  const binary = path.join(o.build, o.floor ? 'vireo-bench-floor' : 'vireo-bench-app');
  if (!fs.existsSync(binary)) throw new Error(`${binary} is missing (bench/profile builds it)`);
  const display = await h.startDisplay();
  const server = await startBenchServer();
  const home = h.makeHome();
  let app = null;
  try {
    const scripts = o.bridge ? writeBridgePageScripts(o.build, display) : o.scripts;
    const suite = FALLBACK_FIGURES.includes(o.figure) ? 'fallback' : 'main';
    const query = new URLSearchParams({ run: '1', suite, seq: o.calls, flight: o.calls });
    const args = [`http://localhost:3000/bench.html?${query}`];
    if (scripts) args.push(scripts);
    app = h.launchApp({ display, home, binary, args, env: { WEBKIT_INSPECTOR_HTTP_SERVER: INSPECTOR } });
    await server.report('1', 'loaded', { exited: app.exited, timeoutMs: 60000 });
    let step = 0;
    const block = async () => {
      const key = 'step' + step++;
      server.open('1', key, o.figure);
      return server.report('1', key, { exited: app.exited, timeoutMs: 1800000 });
    };
    // A warm-up block, a block without the profiler (its cost shows beside
    // the profiled one), then the profiled block.
    await block();
    const plain = await block();
    const inspector = await connect(INSPECTOR);
    await inspector.call('ScriptProfiler.startTracking', { includeSamples: true });
    const started = Date.now();
    const profiled = await block();
    const wallMs = Date.now() - started;
    // A large profile does not get through the inspector's socket: neither
    // the answer nor the profile comes (some 4,000 samples, 20,000 calls in
    // flight, did not; 2,000 did).
    await inspector.call('ScriptProfiler.stopTracking').catch((e) => {
      throw new Error(`${e.message} (a profile this large may not get through; try fewer --calls)`);
    });
    const done = await h.until('the profile', () => inspector.events.find((e) => e.method === 'ScriptProfiler.trackingComplete'), 60000);
    inspector.close();
    const traces = done.params.samples ? done.params.samples.stackTraces : [];
    if (!traces.length) throw new Error('the profiler recorded no sample');
    if (o.json) fs.writeFileSync(o.json, JSON.stringify(done.params.samples));
    const { self, total, scripts: byScript } = tables(traces);
    const program = o.floor ? `the floor${scripts ? ` with ${path.basename(scripts)}` : ''}` : 'the bench app';
    process.stdout.write(`${o.figure} on ${program}: ${JSON.stringify(plain)} without the profiler, ${JSON.stringify(profiled)} with it ` +
      `(${(wallMs / 1000).toFixed(1)} s)\n${traces.length} samples of running script\n\n` +
      `${show('self, by script', byScript, traces.length, o.top)}\n\n` +
      `${show('self (the function running when sampled)', self, traces.length, o.top)}\n\n` +
      `${show('total (on the stack when sampled)', total, traces.length, o.top)}\n`);
  } finally {
    if (app) await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
    await server.close();
    await display.stop();
  }
}

main().catch((e) => {
  process.stderr.write(`profile: ${e.message}\n`);
  process.exit(1);
});
