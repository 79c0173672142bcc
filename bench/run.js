#!/usr/bin/env node
// Runs every bench figure on the bench application (the Vireo bridge) and on
// the bare WebKitGTK floor program, interleaved, and prints medians, ratios
// and goals. Start it through bench/run, which builds both programs and gives
// the run a network namespace of its own (the pages live on port 3000).
//
//   --build DIR       build directory with vireo-bench-app and vireo-bench-floor
//   --launches N      launches of each program per suite (default 3)
//   --blocks N        blocks of each figure per launch (default 3)
//   --invokes N       calls of the memory run (default 100000)
//   --stream-mb N     MiB pushed through channels in the memory run (default 1024)
//   --settle-s N      seconds the memory run waits after streaming before its
//                     last sample (default 30: WebKit's web process gives
//                     freed memory back some 10 to 20 s after a collection)
//   --no-memory       skip the memory run
//   --only A,B        run only these figures (page names: seq, seqShaped, query,
//                     flight16, echo1m, echo10m, chan1k, chan1kShaped,
//                     chan64k, events1k, emitSelf, fallback, fallbackShaped,
//                     and memory for the memory run)
//   --bridge-floor    the floor runs the bridge's own page scripts (from
//                     vireo-bench-app --page-scripts): the page calls
//                     `invoke` on both, so the ratio is what the shell adds
//                     beyond the bridge's page-side work and wire format.
//                     Round-trip figures only (seq, flight16, echo1m,
//                     echo10m, fallback); no memory run.
//   --floor-scripts FILE  --bridge-floor with these page scripts instead (same
//                     format: NUL-ended scripts): measures a change to the
//                     page scripts against the application's unchanged ones.
//   --before DIR      the floor is the bench app of another build (DIR, e.g.
//                     one of an earlier commit): each ratio is this build's
//                     figure over that one's, for the round trips
//                     (seq, fallback, flight16, echo1m, echo10m, chan1k,
//                     chan64k, start-up) and the window query and emit
//                     (query, emitSelf); with --only, some of them
//   --hostile         only the hostile figures: for each attack of
//                     bench/pages/hostile.js, on an application of its own,
//                     the UI main loop's longest stall and the UI process's
//                     peak RSS over its steady RSS (see bench/hostile.js);
//                     part of the full run, or `--only hostile`
//   --no-hostile      skip the hostile figures
//   --attacks A,B     only these attacks (names in bench/hostile.js)
//   --attack-timeout-s N  seconds after which an attack counts as not ended
//                     (default 120)
//   --json FILE       also write every sample (default: DIR/bench-results.json)
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../tests/e2e/harness.js');
const { startBenchServer } = require('./server.js');
const { hostileRows, HOSTILE_HEAD } = require('./hostile.js');
const { MAIN_FIGURES, FALLBACK_FIGURES, OURS_ONLY_FIGURES, readOptions, writeBridgePageScripts } = require('./common.js');

const ROOT = path.resolve(__dirname, '..');

function options(argv) {
  const o = { build: path.join(ROOT, 'build/bench'), launches: 3, blocks: 3, invokes: 100000, streamMb: 1024, settleS: 30, memory: true, only: null, json: null,
    hostile: true, attackTimeoutS: 120 };
  readOptions(argv, (a, take) => {
    if (a === '--build') o.build = path.resolve(take.value());
    else if (a === '--launches') o.launches = take.count();
    else if (a === '--blocks') o.blocks = take.count();
    else if (a === '--invokes') o.invokes = take.count();
    else if (a === '--stream-mb') o.streamMb = take.count();
    else if (a === '--settle-s') o.settleS = take.count();
    else if (a === '--no-memory') o.memory = false;
    else if (a === '--no-hostile') o.hostile = false;
    else if (a === '--attack-timeout-s') o.attackTimeoutS = take.count();
    else if (a === '--attacks') o.attacks = new Set(take.value().split(','));
    else if (a === '--hostile') {
      o.only = new Set(['hostile']);
      o.memory = false;
    }
    else if (a === '--json') o.json = path.resolve(take.value());
    else if (a === '--bridge-floor') o.bridgeFloor = true;
    else if (a === '--before') o.before = path.resolve(take.value());
    else if (a === '--floor-scripts') {
      o.bridgeFloor = true;
      o.floorScripts = path.resolve(take.value());
    }
    else if (a === '--only') {
      o.only = new Set(take.value().split(','));
      o.memory = o.only.has('memory');
    }
    else throw new Error(`unknown option ${a}`);
  });
  if (o.only) o.hostile = o.hostile && o.only.has('hostile');
  if (o.bridgeFloor) {
    const allowed = ['seq', 'flight16', 'echo1m', 'echo10m', 'fallback'];
    const asked = o.only ? [...o.only] : allowed;
    const other = asked.filter((name) => !allowed.includes(name));
    if (other.length) throw new Error(`--bridge-floor runs only ${allowed.join(', ')} (not ${other.join(', ')})`);
    o.only = new Set(asked);
    o.memory = false;
    o.hostile = false;
  }
  if (o.before) {
    if (o.bridgeFloor || o.floorScripts) throw new Error('--before takes the place of the floor: not with --bridge-floor');
    const allowed = ['seq', 'flight16', 'echo1m', 'echo10m', 'chan1k', 'chan64k', 'fallback', 'query', 'emitSelf'];
    const asked = o.only ? [...o.only] : allowed;
    const other = asked.filter((name) => !allowed.includes(name));
    if (other.length) throw new Error(`--before runs only ${allowed.join(', ')} (not ${other.join(', ')})`);
    o.only = new Set(asked);
    o.memory = false;
    o.hostile = false;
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

function webProcess(pid) {
  const web = childrenNamed(pid, 'WebKitWebProces');
  if (web.length !== 1) throw new Error(`expected one web process of ${pid}, found ${web.length}`);
  return web[0];
}

// MB (10^6 bytes) of the UI process and of its web process.
function sampleMemory(pid) {
  const mb = (kb) => (kb * 1024) / 1e6;
  return { ui: mb(rssKb(pid)), web: mb(rssKb(webProcess(pid))) };
}

// User and system time of a process in ms (clock ticks of 10 ms).
function cpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

// ---- one page in one process

let runCounter = 0;

// Starts a program on the bench page and waits until the page has loaded
// and answered its first call.
async function openPage(ctx, mode, suite, query = {}) {
  const run = String(++runCounter);
  const params = new URLSearchParams({ run, suite, ...query });
  const binary = mode === 'ours' ? path.join(ctx.o.build, 'vireo-bench-app')
    : ctx.o.before ? path.join(ctx.o.before, 'vireo-bench-app') : path.join(ctx.o.build, 'vireo-bench-floor');
  const home = h.makeHome();
  const started = Date.now();
  const args = [`http://localhost:3000/bench.html?${params}`];
  if (mode === 'floor' && ctx.pageScripts) args.push(ctx.pageScripts);
  const app = h.launchApp({ display: ctx.display, home, binary, args });
  const pid = app.child.pid;
  const fail = (e) => {
    if (app.stderr) e.message += `\n--- stderr of ${path.basename(binary)}:\n${app.stderr.slice(-3000)}`;
    return e;
  };
  const wait = (name, timeoutMs) => ctx.server.report(run, name, { exited: app.exited, timeoutMs }).catch((e) => {
    e.message = `${mode}, ${suite} suite: ${e.message}`;
    throw fail(e);
  });
  // Also waits for WebKit's helper processes, so that none is still busy
  // ending while the next program is timed.
  const close = async () => {
    const helpers = [...childrenNamed(pid, 'WebKit')];
    await app.stop();
    const gone = (p) => {
      try {
        const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
        return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z';
      } catch {
        return true;
      }
    };
    await h.until('WebKit helper processes to end', () => helpers.every(gone), 20000)
      .catch(() => {});
    fs.rmSync(home, { recursive: true, force: true });
  };
  let loaded;
  try {
    loaded = await wait('loaded', 60000).catch(async (e) => {
      const script = await ctx.server.report(run, 'script', { timeoutMs: 1 }).catch(() => null);
      e.message += script ? ' (its script ran; its first call was never answered)' : ' (its script never ran)';
      throw e;
    });
    // With the bridge's page scripts, the floor's page calls `invoke` too.
    const bridged = mode === 'ours' || Boolean(ctx.pageScripts) || Boolean(ctx.o.before);
    if (loaded.ours !== bridged) throw new Error(`run ${run}: the page thinks it is ${loaded.ours ? 'ours' : 'the floor'}`);
  } catch (e) {
    await close();
    throw e;
  }
  let step = 0;
  const web = webProcess(pid);
  const cpu = () => [cpuMs(pid), cpuMs(web)];
  return {
    mode,
    startMs: loaded.answered - started,
    memory: () => sampleMemory(pid),
    // Runs one block of a figure in the page: its report, and the CPU time
    // that the UI and web processes spent on it.
    async figure(name, timeoutMs = 600000) {
      const key = 'step' + step++;
      const before = cpu();
      ctx.server.open(run, key, name);
      const value = await wait(key, timeoutMs);
      const after = cpu();
      return { value, uiCpuMs: after[0] - before[0], webCpuMs: after[1] - before[1] };
    },
    close,
  };
}

const settle = () => h.sleep(1000);

// Both programs stay open side by side (only one works at a time), and each
// figure runs in blocks alternating between them, so that a change in the
// machine's load falls on both.
async function pairRun(ctx, order, suite, figures, samples) {
  const pages = {};
  try {
    for (const mode of order) {
      pages[mode] = await openPage(ctx, mode, suite);
      if (suite === 'main') samples.start[mode].push(pages[mode].startMs);
    }
    if (suite === 'main') {
      await settle();
      for (const mode of order) samples.load[mode].push(pages[mode].memory());
    }
    for (const name of figures) {
      for (let b = 0; b < ctx.o.blocks; b++) {
        for (const mode of order) {
          // Against an earlier build, its bench app runs them too.
          if (OURS_ONLY_FIGURES.has(name) && mode !== 'ours' && !ctx.o.before) continue;
          if (!samples[name]) {
            samples[name] = { ours: [], floor: [], oursCpu: [], floorCpu: [], oursUiCpu: [], floorUiCpu: [] };
          }
          const { value, uiCpuMs, webCpuMs } = await pages[mode].figure(name);
          samples[name][mode].push(value);
          samples[name][mode + 'Cpu'].push(uiCpuMs + webCpuMs);
          samples[name][mode + 'UiCpu'].push(uiCpuMs);
        }
      }
    }
  } finally {
    for (const page of Object.values(pages)) await page.close();
  }
}

// Two runs on fresh pages, so that each goal is measured against the load
// figure of its own page: many calls (the UI process must stay flat), and
// many bytes through channels (the web process must give them back).
async function memoryRun(ctx, mode) {
  const { invokes, streamMb } = ctx.o;
  const out = {};
  let page = await openPage(ctx, mode, 'memory', { invokes, streamMb });
  try {
    await settle();
    out.load = page.memory();
    out.invoked = (await page.figure('invokes', 1800000)).value;
    await settle();
    out.afterInvokes = page.memory();
  } finally {
    await page.close();
  }
  page = await openPage(ctx, mode, 'memory', { invokes, streamMb });
  try {
    await settle();
    out.streamLoad = page.memory();
    out.streamed = (await page.figure('streamed', 1800000)).value;
    await settle();
    out.afterStream = page.memory();
    await h.sleep(Math.max(0, ctx.o.settleS - 1) * 1000);
    out.afterStreamSettled = page.memory();
  } finally {
    await page.close();
  }
  return out;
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
  ['small invoke, sequential (primary)', 'ms', 'time', 'seq', (v) => v],
  ['  same, floor fetch with the bridge headers', 'ms', 'time', 'seqShaped', (v) => v],
  ['small invoke, fallback', 'ms', 'time', 'fallback', (v) => v],
  ['  same, floor script runCallback-shaped', 'ms', 'time', 'fallbackShaped', (v) => v],
  ['16 invokes in flight, per call', 'ms', 'time', 'flight16', (v) => v],
  ['1 MiB binary echo', 'ms', 'time', 'echo1m', (v) => v],
  ['10 MiB binary echo', 'ms', 'time', 'echo10m', (v) => v],
  ['channel, 1 KiB JSON messages', 'msg/s', 'rate', 'chan1k', (v) => v.perSecond],
  ['channel, 1 KiB JSON messages', 'MB/s', 'rate', 'chan1k', (v) => v.mbPerSecond],
  ['  same, floor script runCallback-shaped', 'msg/s', 'rate', 'chan1kShaped', (v) => v.perSecond],
  ['channel, 64 KiB binary messages', 'msg/s', 'rate', 'chan64k', (v) => v.perSecond],
  ['channel, 64 KiB binary messages', 'MB/s', 'rate', 'chan64k', (v) => v.mbPerSecond],
  ['start -> first answered invoke', 'ms', 'time', 'start', (v) => v],
];

// Figures of ours alone, against another figure of the same blocks:
// [label, unit, key, the part measured, the part it is measured against, goal
// (null: reported)]. A worker command pays two thread hops that the small
// invoke, answered on the main thread, does not: the worker-answered echo
// shows what they cost on this machine.
const OWN_FIGURES = [
  ['window query (inner_size), sequential', 'ms', 'query', 'query', 'invoke', 1.15],
  ['page emit -> own listener, round trip', 'ms', 'emitSelf', 'emit', 'invoke', 1.1],
  ['  small invoke answered from a worker', 'ms', 'emitSelf', 'worker', 'invoke', null],
  ['  page emit against that worker invoke', 'ms', 'emitSelf', 'emit', 'worker', null],
];

// Ours-only figures, each beside a figure of ours from the same run:
// application -> page events against the channel rate.
// [label, unit, key, beside key, get, beside label, beside get, kind, goal]:
// a `rate` passes at or above goal x the figure beside it, a `time` at or
// below.
const BESIDE = [
  ['app -> page events, 1 KiB payloads, one listener', 'msg/s', 'events1k', 'chan1k', (v) => v.perSecond,
    'channel 1 KiB msg/s', (v) => v.perSecond, 'rate', 0.9],
];

const fmt = (x) => (x >= 1000 ? x.toFixed(0) : x >= 100 ? x.toFixed(1) : x >= 1 ? x.toFixed(2) : x.toFixed(3));
const signed = (x) => (x >= 0 ? '+' : '') + x.toFixed(1);

function rows(samples, memory, o) {
  const out = [];
  for (const [label, unit, kind, key, get] of FIGURES) {
    if (!samples[key]) continue;
    const ours = samples[key].ours.map(get);
    const floor = samples[key].floor.map(get);
    const ratio = median(ours) / median(floor);
    const paired = ours.map((x, i) => x / floor[i]);
    const pass = kind === 'time' ? ratio <= 1.1 : ratio >= 0.9;
    // The same work in both programs: CPU spent by ours over the floor's.
    const cpuRatio = (ours, floor) => (median(samples[key][ours]) / median(samples[key][floor])).toFixed(2);
    const cpu = samples[key].oursCpu ? `${cpuRatio('oursCpu', 'floorCpu')} (UI ${cpuRatio('oursUiCpu', 'floorUiCpu')})` : '-';
    out.push({
      figure: `${label} (${unit})`, ours: fmt(median(ours)), floor: fmt(median(floor)),
      compare: `${ratio.toFixed(2)} [${Math.min(...paired).toFixed(2)}-${Math.max(...paired).toFixed(2)}]`,
      cpu, goal: kind === 'time' ? '<= 1.10' : '>= 0.90', pass,
    });
  }
  for (const [label, unit, key, part, against, goal] of OWN_FIGURES) {
    if (!samples[key]) continue;
    if (o.before) {
      // This build's figure over the earlier one's, block by block.
      const now = samples[key].ours.map((v) => v[part]);
      const then = samples[key].floor.map((v) => v[part]);
      const ratio = median(now) / median(then);
      const paired = now.map((x, i) => x / then[i]);
      out.push({
        figure: `${label} (${unit})`, ours: fmt(median(now)), floor: fmt(median(then)),
        compare: `${ratio.toFixed(2)} [${Math.min(...paired).toFixed(2)}-${Math.max(...paired).toFixed(2)}]`,
        cpu: '-', goal: '<= 1.10', pass: ratio <= 1.1,
      });
      continue;
    }
    const ours = samples[key].ours.map((v) => v[part]);
    const base = samples[key].ours.map((v) => v[against]);
    const ratio = median(ours) / median(base);
    const paired = ours.map((x, i) => x / base[i]);
    out.push({
      figure: `${label} (${unit})`, ours: fmt(median(ours)), floor: `${fmt(median(base))} (ours, ${against})`,
      compare: `${ratio.toFixed(2)} [${Math.min(...paired).toFixed(2)}-${Math.max(...paired).toFixed(2)}]`,
      cpu: '-', goal: goal === null ? '(reported)' : `<= ${goal.toFixed(2)} x ${against}`,
      pass: goal === null ? null : ratio <= goal,
    });
  }
  for (const [label, unit, key, besideKey, get, besideLabel, besideGet, kind, goal] of BESIDE) {
    if (!samples[key] || !samples[besideKey]) continue;
    const ours = median(samples[key].ours.map(get));
    const beside = median(samples[besideKey].ours.map(besideGet));
    const ratio = ours / beside;
    out.push({
      figure: `${label} (${unit})`, ours: fmt(ours), floor: '-',
      compare: `${ratio.toFixed(2)} x ours' ${besideLabel} (${fmt(beside)})`,
      cpu: '-', goal: `${kind === 'rate' ? '>=' : '<='} ${goal.toFixed(2)} x ${besideLabel}`,
      pass: kind === 'rate' ? ratio >= goal : ratio <= goal,
    });
  }
  const load = (mode, which) => median(samples.load[mode].map((m) => m[which]));
  const uiDelta = load('ours', 'ui') - load('floor', 'ui');
  out.push({ figure: 'UI RSS after load (MB)', ours: fmt(load('ours', 'ui')), floor: fmt(load('floor', 'ui')),
    compare: `${signed(uiDelta)} MB`, cpu: '-', goal: '<= floor + 10 MB', pass: uiDelta <= 10 });
  out.push({ figure: 'web RSS after load (MB)', ours: fmt(load('ours', 'web')), floor: fmt(load('floor', 'web')),
    compare: `${(load('ours', 'web') / load('floor', 'web')).toFixed(2)}`, cpu: '-', goal: '(reported)', pass: null });
  if (memory) {
    const [ours, floor] = [memory.ours, memory.floor];
    const drift = ours.afterInvokes.ui - ours.load.ui;
    out.push({ figure: `UI RSS after ${o.invokes} invokes (MB)`, ours: fmt(ours.afterInvokes.ui), floor: fmt(floor.afterInvokes.ui),
      compare: `${signed(drift)} MB vs own load`, cpu: '-', goal: 'within +-5 MB', pass: Math.abs(drift) <= 5 });
    out.push({ figure: `web RSS after ${o.invokes} invokes (MB)`, ours: fmt(ours.afterInvokes.web), floor: fmt(floor.afterInvokes.web),
      compare: `${(ours.afterInvokes.web / ours.load.web).toFixed(2)} x own load (floor ${(floor.afterInvokes.web / floor.load.web).toFixed(2)} x)`,
      cpu: '-', goal: '(reported)', pass: null });
    const ratio = (run, which) => (run[which].web / run.streamLoad.web).toFixed(2);
    out.push({ figure: `web RSS 1 s after ${o.streamMb} MiB by channel (MB)`, ours: fmt(ours.afterStream.web), floor: fmt(floor.afterStream.web),
      compare: `${ratio(ours, 'afterStream')} x own load (floor ${ratio(floor, 'afterStream')} x)`, cpu: '-', goal: '(reported)', pass: null });
    out.push({ figure: `web RSS ${o.settleS} s after ${o.streamMb} MiB by channel (MB)`, ours: fmt(ours.afterStreamSettled.web),
      floor: fmt(floor.afterStreamSettled.web), compare: `${ratio(ours, 'afterStreamSettled')} x own load (floor ${ratio(floor, 'afterStreamSettled')} x)`, cpu: '-',
      goal: '<= 1.20 x load', pass: ours.afterStreamSettled.web / ours.streamLoad.web <= 1.2 });
    out.push({ figure: `UI RSS after ${o.streamMb} MiB by channel (MB)`, ours: fmt(ours.afterStream.ui), floor: fmt(floor.afterStream.ui),
      compare: `${signed(ours.afterStream.ui - ours.streamLoad.ui)} MB vs own load`, cpu: '-', goal: '(reported)', pass: null });
  }
  return out;
}

const HEAD = { figure: 'figure', ours: 'ours', floor: 'floor', compare: 'ratio [range] / delta', cpu: 'CPU ratio', goal: 'goal', result: 'result' };

// Rows with a `pass` (true, false or null: reported) get their result here;
// rows that carry a `result` keep it.
function table(list, head = HEAD) {
  const lines = list.map((r) => ('result' in r ? r : { ...r, result: r.pass === null ? '-' : r.pass ? 'pass' : 'MISS' }));
  const cols = Object.keys(head);
  const width = Object.fromEntries(cols.map((c) => [c, Math.max(...[head, ...lines].map((r) => String(r[c]).length))]));
  const line = (r) => cols.map((c, i) => (i === 0 || c === 'answer' ? String(r[c]).padEnd(width[c]) : String(r[c]).padStart(width[c]))).join('  ').trimEnd();
  return [line(head), cols.map((c) => '-'.repeat(width[c])).join('  '), ...lines.map(line)].join('\n');
}

// ---- main

async function main() {
  const o = options(process.argv.slice(2));
  for (const name of ['vireo-bench-app', 'vireo-bench-floor']) {
    if (!fs.existsSync(path.join(o.build, name))) throw new Error(`${path.join(o.build, name)} is missing (bench/run builds it)`);
  }
  if (o.before && !fs.existsSync(path.join(o.before, 'vireo-bench-app'))) {
    throw new Error(`${path.join(o.before, 'vireo-bench-app')} is missing (build it there with --target vireo-bench-app)`);
  }
  const display = await h.startDisplay();
  const server = await startBenchServer();
  const ctx = { o, display, server, pageScripts: null };
  if (o.floorScripts) {
    ctx.pageScripts = o.floorScripts;
  } else if (o.bridgeFloor) {
    ctx.pageScripts = writeBridgePageScripts(o.build, display);
  }
  const log = (text) => process.stderr.write(text + '\n');
  const began = Date.now();
  const loadAtStart = os.loadavg()[0];
  try {
    const samples = { start: { ours: [], floor: [] }, load: { ours: [], floor: [] } };
    const pick = (names) => names.filter((name) => !o.only || o.only.has(name));
    // --hostile alone opens no pair of programs.
    const paired = !o.only || pick([...MAIN_FIGURES, ...FALLBACK_FIGURES]).length > 0;
    for (let i = 0; paired && i < o.launches; i++) {
      // Alternate which program goes first.
      const order = i % 2 ? ['ours', 'floor'] : ['floor', 'ours'];
      await pairRun(ctx, order, 'main', pick(MAIN_FIGURES), samples);
      const fallback = pick(FALLBACK_FIGURES);
      if (fallback.length) await pairRun(ctx, order, 'fallback', fallback, samples);
      log(`launch ${i + 1}/${o.launches} done (${((Date.now() - began) / 1000).toFixed(0)} s)`);
    }
    let memory = null;
    if (o.memory) {
      memory = {};
      for (const mode of ['floor', 'ours']) {
        memory[mode] = await memoryRun(ctx, mode);
        log(`memory run (${mode}) done (${((Date.now() - began) / 1000).toFixed(0)} s)`);
      }
    }
    // Last: an attack may leave the machine short of memory for a while.
    const hostile = o.hostile ? await hostileRows(ctx, childrenNamed, log) : null;
    const list = paired ? rows(samples, memory, o) : [];
    fs.writeFileSync(o.json, JSON.stringify({
      date: new Date().toISOString(), options: { ...o, only: o.only && [...o.only], attacks: o.attacks && [...o.attacks] }, samples, memory, table: list,
      hostile: hostile && hostile.raw, hostileTable: hostile && hostile.rows,
    }, null, 1));
    if (hostile) {
      process.stdout.write(`\n${table(hostile.rows, HOSTILE_HEAD)}\n\nhostile figures: each attack on a bench app of its ` +
        `own; stall = longest gap between two ticks of a 5 ms timer on the UI main loop while the attack lasted (until ` +
        `answered, or sent and the UI and WebKit processes idle for 2 s; at most ${o.attackTimeoutS} s); peak = the UI ` +
        `process's VmHWM (reset before the attack) over its VmRSS before it; answer = what the page was told.\n`);
    }
    if (!paired) return;
    const floorIs = o.before ? `floor = the bench app of ${o.before} (before; a ratio near 1.00 is no change); `
      : o.bridgeFloor ? 'floor = the bare engine running the bridge\'s own page scripts; ' : '';
    process.stdout.write(`\n${table(list)}\n\n${floorIs}medians of ${o.launches * o.blocks} blocks per figure ` +
      `(${o.launches} launches of each program, start-up and RSS after load once per launch), floor and ours ` +
      `interleaved; [range] = lowest and highest ratio of neighbouring blocks; CPU ratio = CPU time of the UI and web ` +
      `processes (and of the UI process alone), ours over the floor's, for the same blocks.\nload average ${loadAtStart.toFixed(1)} at the start, ` +
      `${os.loadavg()[0].toFixed(1)} at the end, on ${os.cpus().length} cores (other work on the machine makes every ` +
      `figure noisier); samples in ${path.relative(process.cwd(), o.json)}\n`);
  } finally {
    await server.close();
    await display.stop();
  }
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.message}\n`);
  process.exit(1);
});
