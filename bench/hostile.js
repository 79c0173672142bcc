// The hostile figures of bench/run: for each attack of bench/pages/hostile.js,
// on a fresh bench application, the UI process's longest main-loop stall
// while the attack lasts and its peak resident set over its steady one.
//
// The bench application runs with --loop-stall: a 5 ms ticker on its main
// loop keeps the longest gap between ticks, read (and started over) by
// SIGUSR2, which the loop answers on stderr. The runner reads it once before
// the attack (to start over) and once after. The peak is the kernel's: the
// high-water mark is reset through clear_refs before the attack and VmHWM
// read after it.
//
// An attack is over when its answer has come, or once the page has sent it
// and the UI process and WebKit's helpers have spent next to no CPU for a
// while (a call dropped without an answer gives the page nothing to wait
// for); every attack ends within its timeout, reported as such, so that a
// run on an application that never recovers still ends.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const h = require('../tests/e2e/harness.js');

// [name of the page's attack, what it is, stall goal (ms), peak goal (MB)].
const FOREIGN_GOAL = [50, 32];
const PRODUCT_GOAL = [100, 64];
const ATTACKS = [
  // No attack (goals null: reported): the stall and peak the harness reads
  // around one small call, which the rows below stand against.
  ['baseline', 'product page: one small invoke (no attack)', null, null],
  ['foreignInvoke60m', 'foreign page: 60 MB ipc body, right key, command not granted', ...FOREIGN_GOAL],
  ['foreignFallback120m', 'foreign page: 120 MB message on the fallback', ...FOREIGN_GOAL],
  ['foreignScheme400m', 'foreign page: 400 MB POST to the app scheme', ...FOREIGN_GOAL],
  ['foreignWrongKey160m', 'foreign page: 160 MiB ipc body, wrong key', ...FOREIGN_GOAL],
  ['pathResolve640k', 'product page: path resolve of 640,000 parts', ...PRODUCT_GOAL],
  ['menu1000x1000', 'product page: 1,000-item submenu x 1,000, app menu', ...PRODUCT_GOAL],
];

// Seconds without work that end an attack nobody answers, and the CPU time
// (ms, all processes together) that still counts as none.
const QUIET_MS = 2000;
const QUIET_CPU_MS = 40;
const POLL_MS = 100;

function statusKb(pid, field) {
  try {
    const m = new RegExp(`${field}:\\s+(\\d+) kB`).exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

function cpuMs(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) * 10;
  } catch {
    return 0;
  }
}

// The CPU time of the UI process and of every WebKit helper it started: a
// body on its way may be in any of them.
function treeCpuMs(pid, childrenNamed) {
  return [pid, ...childrenNamed(pid, 'WebKit')].reduce((sum, p) => sum + cpuMs(p), 0);
}

// Asks the main loop for its longest stall since the last read: the number
// of ms, or null when the loop has not answered by `deadline`.
async function readStall(app, deadline) {
  const from = app.stderr.length;
  app.child.kill('SIGUSR2');
  for (;;) {
    const m = /loop_stall ([\d.]+)\n/.exec(app.stderr.slice(from));
    if (m) return Number(m[1]);
    if (Date.now() >= deadline || app.child.exitCode !== null || app.child.signalCode !== null) return null;
    await h.sleep(20);
  }
}

let hostileRun = 0;

async function attackRun(ctx, name, childrenNamed) {
  const timeoutMs = ctx.o.attackTimeoutS * 1000;
  const run = `hostile${++hostileRun}`;
  const foreign = name.startsWith('foreign');
  // The product's origin is http://localhost:3000; the same server named by
  // its address is another origin.
  const origin = foreign ? 'http://127.0.0.1:3000' : 'http://localhost:3000';
  const home = h.makeHome();
  const app = h.launchApp({
    display: ctx.display, home,
    binary: path.join(ctx.o.build, 'vireo-bench-app'),
    args: [`${origin}/hostile.html?run=${run}&attack=${name}`, '--loop-stall'],
  });
  const pid = app.child.pid;
  const out = { name, answer: null, stallMs: null, steadyMb: null, peakMb: null, timedOut: false, ended: null };
  let stopping = false;
  app.exited.then((how) => {
    if (!stopping) out.ended = how;
  });
  try {
    const loaded = await ctx.server.report(run, 'loaded', { exited: app.exited, timeoutMs: 60000 });
    if (loaded.origin !== origin) throw new Error(`${name}: the page is on ${loaded.origin}, not ${origin}`);
    await h.sleep(1000);
    const ready = await readStall(app, Date.now() + 10000);
    if (ready === null) throw new Error(`${name}: the bench app answers no loop_stall read (built without it?)`);
    out.steadyMb = (statusKb(pid, 'VmRSS') * 1024) / 1e6;
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');

    const deadline = Date.now() + timeoutMs;
    let sent = false;
    let answered = false;
    let failed = null;
    const wait = (key) => ctx.server.report(run, key, { timeoutMs }).catch((e) => {
      if (/the page failed/.test(e.message)) failed = e.message;
      return null;
    });
    wait('sent').then((r) => (sent = r !== null));
    wait('answered').then((r) => {
      if (r === null) return;
      answered = true;
      out.answer = r.answer;
    });
    ctx.server.open(run, 'attack');
    // Over once the attack has left and every process has been idle for a
    // while; an answer, when one comes, has come by then.
    const samples = [];
    for (;;) {
      const now = Date.now();
      samples.push([now, treeCpuMs(pid, childrenNamed)]);
      while (samples.length > 1 && samples[1][0] <= now - QUIET_MS) samples.shift();
      const quiet = samples[0][0] <= now - QUIET_MS && samples.at(-1)[1] - samples[0][1] <= QUIET_CPU_MS;
      if ((answered || sent) && quiet) break;
      if (failed) throw new Error(`${name}: ${failed}`);
      if (out.ended) break;
      if (now >= deadline) {
        out.timedOut = true;
        break;
      }
      await h.sleep(POLL_MS);
    }
    if (!out.ended) {
      // The read waits for the loop until the attack's deadline (at least a
      // second): a loop that has not come back by then is a timeout.
      out.stallMs = await readStall(app, Math.max(deadline, Date.now() + 1000));
      if (out.stallMs === null && !out.ended) out.timedOut = true;
      const peak = statusKb(pid, 'VmHWM');
      if (peak !== null) out.peakMb = (peak * 1024) / 1e6;
    }
  } catch (e) {
    if (app.stderr) e.message += `\n--- stderr of vireo-bench-app:\n${app.stderr.slice(-3000)}`;
    throw e;
  } finally {
    stopping = true;
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
  return out;
}

const fmt = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));

function row([name, label, stallGoal, peakGoal], r, timeoutS) {
  const over = r.peakMb === null ? null : r.peakMb - r.steadyMb;
  let result;
  if (r.ended) result = `MISS (app ended: ${r.ended.signal || `code ${r.ended.code}`})`;
  else if (r.timedOut) result = `MISS (timeout ${timeoutS} s)`;
  else if (stallGoal === null) result = '-';
  else result = r.stallMs <= stallGoal && over <= peakGoal ? 'pass' : 'MISS';
  return {
    attack: `${label} [${name}]`,
    stall: r.stallMs === null ? (r.timedOut ? `>= ${timeoutS} s` : '-') : fmt(r.stallMs),
    peak: over === null ? '-' : `${over >= 0 ? '+' : ''}${fmt(over)} (of ${fmt(r.steadyMb)})`,
    goal: stallGoal === null ? '(reported)' : `<= ${stallGoal} ms, <= +${peakGoal} MB`,
    answer: r.answer === null ? (r.timedOut || r.ended ? '(none)' : '(no answer)') : r.answer,
    result,
  };
}

// Runs every attack, each on an application of its own, and returns the
// rows of the table and the raw figures.
async function hostileRows(ctx, childrenNamed, log) {
  const rows = [];
  const raw = [];
  const unknown = [...(ctx.o.attacks || [])].filter((name) => !ATTACKS.some(([known]) => known === name));
  if (unknown.length) throw new Error(`no attack ${unknown.join(', ')} (attacks: ${ATTACKS.map(([n]) => n).join(', ')})`);
  for (const attack of ATTACKS.filter(([name]) => !ctx.o.attacks || ctx.o.attacks.has(name))) {
    const r = await attackRun(ctx, attack[0], childrenNamed);
    raw.push(r);
    rows.push(row(attack, r, ctx.o.attackTimeoutS));
    log(`hostile ${attack[0]}: ${rows.at(-1).result}`);
  }
  return { rows, raw };
}

const HEAD = {
  attack: 'attack', stall: 'UI loop stall (ms)', peak: 'UI peak RSS over steady (MB)', goal: 'goal',
  result: 'result', answer: 'answer',
};

module.exports = { hostileRows, HOSTILE_HEAD: HEAD };
