#!/usr/bin/env node
// Runs every bench figure on the bench application (the Vireo bridge) and on
// the bare WebKitGTK floor program, interleaved, and prints medians, ratios
// and goals. Start it through bench/run, which builds both programs and gives
// the run a network namespace of its own (the pages live on port 3000).
//
//   --build DIR       build directory with vireo-bench-app and vireo-bench-floor
//   --rounds N        launches of each suite and program (default 5)
//   --invokes N       calls of the memory run (default 100000)
//   --stream-mb N     MiB pushed through channels in the memory run (default 1024)
//   --no-memory       skip the memory run
//   --json FILE       also write every sample (default: DIR/bench-results.json)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const h = require('../tests/e2e/harness.js');
const { startBenchServer } = require('./server.js');

const ROOT = path.resolve(__dirname, '..');

function options(argv) {
  const o = { build: path.join(ROOT, 'build/bench'), rounds: 5, invokes: 100000, streamMb: 1024, memory: true, json: null };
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
    if (a === '--build') o.build = path.resolve(value());
    else if (a === '--rounds') o.rounds = count();
    else if (a === '--invokes') o.invokes = count();
    else if (a === '--stream-mb') o.streamMb = count();
    else if (a === '--no-memory') o.memory = false;
    else if (a === '--json') o.json = path.resolve(value());
    else throw new Error(`unknown option ${a}`);
  }
  o.json = o.json || path.join(o.build, 'bench-results.json');
  return o;
}

// ---- processes and memory

// Resident set size in kB of a process, or null when it is gone.
function rssKb(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

// WebKit's helper processes are children of the UI process.
function childrenNamed(pid, prefix) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid && comm.startsWith(prefix)) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// MB (10^6 bytes) of the UI process and of its web process.
function sampleMemory(pid) {
  const web = childrenNamed(pid, 'WebKitWebProces');
  if (web.length !== 1) throw new Error(`expected one web process of ${pid}, found ${web.length}`);
  const mb = (kb) => (kb * 1024) / 1e6;
  return { ui: mb(rssKb(pid)), web: mb(rssKb(web[0])) };
}

// ---- one launch

let runCounter = 0;

async function launch(ctx, mode, suite, query, steps) {
  const run = String(++runCounter);
  const params = new URLSearchParams({ run, suite, ...query });
  const url = `http://localhost:3000/bench.html?${params}`;
  const binary = path.join(ctx.o.build, mode === 'ours' ? 'vireo-bench-app' : 'vireo-bench-floor');
  const home = h.makeHome();
  const started = Date.now();
  const app = h.launchApp({ display: ctx.display, home, binary, args: [url] });
  const pid = app.child.pid;
  const wait = (name, timeoutMs = 180000) => ctx.server.report(run, name, { exited: app.exited, timeoutMs });
  try {
    const loaded = await wait('loaded', 60000);
    if (loaded.ours !== (mode === 'ours')) throw new Error(`run ${run}: the page thinks it is ${loaded.ours ? 'ours' : 'the floor'}`);
    const out = { run, startMs: loaded.answered - started };
    await steps({ run, pid, wait, open: (name) => ctx.server.open(run, name), out });
    return out;
  } catch (e) {
    if (app.stderr) e.message += `\n--- stderr of ${path.basename(binary)}:\n${app.stderr.slice(-3000)}`;
    throw e;
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const settle = () => h.sleep(1000);

function mainRun(ctx, mode) {
  return launch(ctx, mode, 'main', {}, async ({ pid, wait, open, out }) => {
    await settle();
    out.load = sampleMemory(pid);
    open('go');
    out.figures = await wait('results');
  });
}

function fallbackRun(ctx, mode) {
  return launch(ctx, mode, 'fallback', {}, async ({ wait, open, out }) => {
    open('go');
    out.figures = await wait('results');
  });
}

function memoryRun(ctx, mode) {
  const { invokes, streamMb } = ctx.o;
  return launch(ctx, mode, 'memory', { invokes, streamMb }, async ({ pid, wait, open, out }) => {
    await settle();
    out.load = sampleMemory(pid);
    open('go');
    out.invoked = await wait('invoked', 900000);
    await settle();
    out.afterInvokes = sampleMemory(pid);
    open('streamed');
    out.streamed = await wait('streamed', 900000);
    await settle();
    out.afterStream = sampleMemory(pid);
    open('done');
  });
}

// ---- figures and the table

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// `time`: lower is better, goal ours <= 1.10 x floor; `rate`: higher is
// better, goal ours >= 0.90 x floor.
const FIGURES = [
  ['small invoke, sequential (primary)', 'ms', 'time', (r) => r.main.figures.seq],
  ['small invoke, fallback', 'ms', 'time', (r) => r.fallback.figures.fallback],
  ['16 invokes in flight, per call', 'ms', 'time', (r) => r.main.figures.flight16],
  ['1 MiB binary echo', 'ms', 'time', (r) => r.main.figures.echo1m],
  ['10 MiB binary echo', 'ms', 'time', (r) => r.main.figures.echo10m],
  ['channel, 1 KiB JSON messages', 'msg/s', 'rate', (r) => r.main.figures.chan1k.perSecond],
  ['channel, 1 KiB JSON messages', 'MB/s', 'rate', (r) => r.main.figures.chan1k.mbPerSecond],
  ['channel, 64 KiB binary messages', 'msg/s', 'rate', (r) => r.main.figures.chan64k.perSecond],
  ['channel, 64 KiB binary messages', 'MB/s', 'rate', (r) => r.main.figures.chan64k.mbPerSecond],
  ['start -> first answered invoke', 'ms', 'time', (r) => r.main.startMs],
];

const fmt = (x) => (x >= 1000 ? x.toFixed(0) : x >= 100 ? x.toFixed(1) : x >= 1 ? x.toFixed(2) : x.toFixed(3));
const signed = (x) => (x >= 0 ? '+' : '') + x.toFixed(1);

function rows(rounds, memory, o) {
  const out = [];
  for (const [label, unit, kind, get] of FIGURES) {
    const ours = rounds.map((r) => get(r.ours));
    const floor = rounds.map((r) => get(r.floor));
    const ratio = median(ours) / median(floor);
    const paired = rounds.map((_, i) => ours[i] / floor[i]);
    const pass = kind === 'time' ? ratio <= 1.1 : ratio >= 0.9;
    out.push({
      figure: `${label} (${unit})`, ours: fmt(median(ours)), floor: fmt(median(floor)),
      compare: `${ratio.toFixed(2)} [${Math.min(...paired).toFixed(2)}-${Math.max(...paired).toFixed(2)}]`,
      goal: kind === 'time' ? '<= 1.10' : '>= 0.90', pass,
    });
  }
  const load = (mode, which) => median(rounds.map((r) => r[mode].main.load[which]));
  const uiDelta = load('ours', 'ui') - load('floor', 'ui');
  out.push({ figure: 'UI RSS after load (MB)', ours: fmt(load('ours', 'ui')), floor: fmt(load('floor', 'ui')),
    compare: `${signed(uiDelta)} MB`, goal: '<= floor + 10 MB', pass: uiDelta <= 10 });
  out.push({ figure: 'web RSS after load (MB)', ours: fmt(load('ours', 'web')), floor: fmt(load('floor', 'web')),
    compare: `${(load('ours', 'web') / load('floor', 'web')).toFixed(2)}`, goal: '(reported)', pass: null });
  if (memory) {
    const [ours, floor] = [memory.ours, memory.floor];
    const drift = ours.afterInvokes.ui - ours.load.ui;
    out.push({ figure: `UI RSS after ${o.invokes} invokes (MB)`, ours: fmt(ours.afterInvokes.ui), floor: fmt(floor.afterInvokes.ui),
      compare: `${signed(drift)} MB vs own load`, goal: 'within +-5 MB', pass: Math.abs(drift) <= 5 });
    const grown = ours.afterStream.web / ours.load.web;
    out.push({ figure: `web RSS after ${o.streamMb} MiB by channel (MB)`, ours: fmt(ours.afterStream.web), floor: fmt(floor.afterStream.web),
      compare: `${grown.toFixed(2)} x own load`, goal: '<= 1.20 x load', pass: grown <= 1.2 });
    out.push({ figure: `UI RSS after ${o.streamMb} MiB by channel (MB)`, ours: fmt(ours.afterStream.ui), floor: fmt(floor.afterStream.ui),
      compare: `${signed(ours.afterStream.ui - ours.load.ui)} MB vs own load`, goal: '(reported)', pass: null });
  }
  return out;
}

function table(list) {
  const head = { figure: 'figure', ours: 'ours', floor: 'floor', compare: 'ratio [range] / delta', goal: 'goal', result: 'result' };
  const lines = list.map((r) => ({ ...r, result: r.pass === null ? '-' : r.pass ? 'pass' : 'MISS' }));
  const cols = Object.keys(head);
  const width = Object.fromEntries(cols.map((c) => [c, Math.max(...[head, ...lines].map((r) => String(r[c]).length))]));
  const line = (r) => cols.map((c, i) => (i === 0 ? String(r[c]).padEnd(width[c]) : String(r[c]).padStart(width[c]))).join('  ');
  return [line(head), cols.map((c) => '-'.repeat(width[c])).join('  '), ...lines.map(line)].join('\n');
}

// ---- main

async function main() {
  const o = options(process.argv.slice(2));
  for (const name of ['vireo-bench-app', 'vireo-bench-floor']) {
    if (!fs.existsSync(path.join(o.build, name))) throw new Error(`${path.join(o.build, name)} is missing (bench/run builds it)`);
  }
  const display = await h.startDisplay();
  const server = await startBenchServer();
  const ctx = { o, display, server };
  const log = (text) => process.stderr.write(text + '\n');
  const began = Date.now();
  try {
    const rounds = [];
    for (let i = 0; i < o.rounds; i++) {
      // Alternate which program goes first.
      const order = i % 2 ? ['ours', 'floor'] : ['floor', 'ours'];
      const round = { ours: {}, floor: {} };
      for (const mode of order) round[mode].main = await mainRun(ctx, mode);
      for (const mode of order) round[mode].fallback = await fallbackRun(ctx, mode);
      rounds.push(round);
      log(`round ${i + 1}/${o.rounds} done (${((Date.now() - began) / 1000).toFixed(0)} s)`);
    }
    let memory = null;
    if (o.memory) {
      memory = {};
      for (const mode of ['floor', 'ours']) {
        memory[mode] = await memoryRun(ctx, mode);
        log(`memory run (${mode}) done (${((Date.now() - began) / 1000).toFixed(0)} s)`);
      }
    }
    const list = rows(rounds, memory, o);
    fs.writeFileSync(o.json, JSON.stringify({ date: new Date().toISOString(), options: o, rounds, memory, table: list }, null, 1));
    process.stdout.write(`\n${table(list)}\n\nmedians of ${o.rounds} rounds, floor and ours interleaved; ` +
      `range = lowest and highest ratio of one round's pair; samples in ${path.relative(process.cwd(), o.json)}\n`);
  } finally {
    await server.close();
    await display.stop();
  }
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.message}\n`);
  process.exit(1);
});
