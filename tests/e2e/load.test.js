// The real application under load and faults: many invokes and channel
// messages, a reload with calls in flight, the window closed and the
// application quit with worker commands running, and its web process killed.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');


const { withApp } = h;

// Resident memory of a process, in bytes.
function rss(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]) * 1024;
}

// The application's web processes: its children of that name.
function webProcesses(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    // pid (comm) state ppid ...: comm may hold blanks and parentheses.
    const close = stat.lastIndexOf(')');
    const comm = stat.slice(stat.indexOf('(') + 1, close);
    const ppid = Number(stat.slice(close + 2).split(' ')[1]);
    if (ppid === pid && comm.startsWith('WebKitWebProces')) found.push(Number(entry));
  }
  return found;
}

const running = (app) => app.child.exitCode === null && app.child.signalCode === null;

// Ends within `ms`, or the test fails (and teardown kills it).
async function endsWithin(app, ms) {
  const ended = await Promise.race([app.exited, h.sleep(ms).then(() => 'still running')]);
  return ended;
}

// Not in a ThreadSanitizer build: its calls are of a main-thread command, so
// no code of ours runs on another thread for the sanitizer to check, and the
// run takes two minutes under it.
const MAIN_THREAD_ONLY = h.THREAD_SANITIZER && 'a main-thread command only: nothing for ThreadSanitizer to check';

test('100k sequential and 10k concurrent invokes settle once each; memory stays flat', { ...h.runs(6), skip: MAIN_THREAD_ONLY }, async (t) => {
  const { server, app } = await withApp(t, { capsule: 'load.html' });
  const pid = app.child.pid;
  const memory = {};
  for (const name of ['start', 'half', 'sequential']) {
    const at = await server.report(name, { timeoutMs: 480000 });
    memory[name] = rss(pid);
    assert.equal(at.rejected, 0, at.firstError);
    server.release(name);
  }
  const page = await server.report('load', { timeoutMs: 480000 });
  assert.equal(page.failed, undefined);
  assert.equal(page.expected, '1.0.0');
  assert.deepEqual(
    { resolved: page.resolved, rejected: page.rejected, wrong: page.wrong, twice: page.twice },
    { resolved: 110000, rejected: 0, wrong: 0, twice: 0 });
  // Nothing left behind in the registry, and no answer came for a callback
  // that had already gone.
  assert.deepEqual([page.before, page.after], [0, 0]);
  assert.deepEqual(page.warnings, []);
  assert.deepEqual(page.errors, []);
  assert.equal(page.relayed, 0);
  // 50k calls in each half: a leak of a few dozen bytes per call shows.
  const first = memory.half - memory.start;
  const second = memory.sequential - memory.half;
  t.diagnostic(`UI process RSS MiB: start ${(memory.start / 2 ** 20).toFixed(1)}, ` +
    `+${(first / 2 ** 20).toFixed(2)} first half, +${(second / 2 ** 20).toFixed(2)} second half; ` +
    `10k concurrent took ${Math.round(page.concurrentMs)} ms`);
  assert.ok(second <= 2 * 2 ** 20, `second half grew the UI process by ${second} bytes`);
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stderr, '');
});

// The application has no command of its own that streams over a channel (a
// menu item's handler needs a click per message): the bench application,
// Murmurlet's context and shell with a `stream` command, stands in.
test('10k channel messages arrive in order, once, and leave no callback behind', h.runs(1), async (t) => {
  const { server, app } = await withApp(t, { capsule: 'load-channel.html', bench: true });
  const page = await server.report('load-channel', { timeoutMs: 120000 });
  assert.equal(page.failed, undefined);
  assert.deepEqual(page, {
    received: 10000, outOfOrder: 0, wrong: 0, afterEnd: 0, end: 10000, last: 9999,
    before: 0, after: 0, warnings: [], errors: [], relayed: 0,
  });
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
});

test('a reload with 2000 calls in flight: the new page starts clean and its calls work', h.runs(2), async (t) => {
  for (const fallback of [false, true]) {
    await t.test(fallback ? 'fallback transport' : 'ipc scheme', h.runs(1), async (t) => {
      const { server, app } = await withApp(t, {
        capsule: 'load-reload.html',
        headers: fallback ? { '/load-reload.html': { 'Content-Security-Policy': "connect-src 'self'" } } : {},
      });
      const first = await server.report('reload-first');
      assert.equal(first.relayed, 0);
      const page = await server.report('reload-second', { timeoutMs: 60000 });
      assert.equal(page.failed, undefined);
      assert.equal(page.load, 1);
      // The reload came from the page's hundredth answer, with the rest of
      // its calls in flight.
      assert.equal(page.settledBeforeReload, 100);
      assert.deepEqual(page.version, { ok: '1.0.0' });
      assert.equal(page.sizes, 1);
      assert.deepEqual(page.size, { ok: { width: 380, height: 84 } });
      assert.deepEqual(page.errors, []);
      assert.equal(page.callbacks, 0);
      // Answers by script reach the new document of the same origin, each as
      // one warning about a callback this page never had. On the scheme, a
      // fetch the reload cancels is not sent again by the fallback (the call
      // may have run already): nothing reaches the new page.
      const stale = page.warnings.filter((w) => /^\[Vireo\] Couldn't find callback id \d+\./.test(w));
      const other = page.warnings.filter((w) => !stale.includes(w));
      assert.ok(stale.length <= 2000 - page.settledBeforeReload, String(stale.length));
      if (!fallback) {
        assert.equal(stale.length, 0);
        // This page's own calls went by the scheme.
        assert.deepEqual(other, []);
        assert.equal(page.relayed, 0);
      } else {
        assert.equal(other.length, 1, other.join('\n'));
        assert.match(other[0], /^\[Vireo\] IPC custom protocol failed, falling back/);
      }
      t.diagnostic(`${2000 - page.settledBeforeReload} calls in flight at the reload, ` +
        `${2000 - page.settledAtPagehide} when the page went; ${stale.length} answers reached the new page`);
      assert.ok(running(app));
      app.child.kill('SIGTERM');
      assert.deepEqual(await app.exited, { code: 0, signal: null });
      assert.equal(app.stderr, '');
    });
  }
});

test('ending with worker commands in flight: status 0, promptly', h.runs(3), async (t) => {
  const ways = [
    ['the window closed by the window manager', ({ display, id }) => h.requestClose(display, id)],
    ['SIGTERM', ({ app }) => app.child.kill('SIGTERM')],
    ['Ctrl+Q', ({ display, id }) => {
      h.x(display, 'xdotool', ['windowactivate', '--sync', id]);
      h.x(display, 'xdotool', ['key', '--clearmodifiers', 'ctrl+q']);
    }],
  ];
  for (const [name, end] of ways) {
    await t.test(name, h.runs(1), async (t) => {
      const run = await withApp(t, { capsule: 'load-busy.html', wm: name === 'Ctrl+Q' });
      const busy = await run.server.report('busy', { timeoutMs: 60000 });
      assert.equal(busy.failed, 0);
      assert.equal(busy.callbacks, 2 * 300);
      end(run);
      assert.deepEqual(await endsWithin(run.app, 10000), { code: 0, signal: null });
      assert.equal(run.app.stdout, '');
      assert.equal(run.app.stderr, '');
    });
  }
});

test('a killed web process: the page is loaded again, a few times at most', h.runs(2), async (t) => {
  const { server, app } = await withApp(t, { capsule: 'load-crash.html' });
  const pid = app.child.pid;
  const loaded = (index, timeoutMs) => server.report('crash-loaded', { index, timeoutMs });
  const first = await loaded(0);
  assert.deepEqual(first, { load: 0, version: { ok: '1.0.0' }, relayed: 0, warnings: [] });
  const killed = [];
  for (let round = 1; round <= 3; round++) {
    const web = await h.until('a web process', () => webProcesses(pid).find((p) => !killed.includes(p)));
    process.kill(web, 'SIGKILL');
    killed.push(web);
    // The same tab again, its session storage kept; the page's bridge works
    // in the new process. The 100 calls in flight in the old one are gone
    // with it: the application's answers to them reach no page.
    const page = await loaded(round, 30000);
    assert.deepEqual(page, { load: round, version: { ok: '1.0.0' }, relayed: 0, warnings: [] }, `round ${round}`);
  }
  // A fourth crash within the minute is not answered with a reload: the
  // application stays, with an empty web view.
  const web = await h.until('a web process', () => webProcesses(pid).find((p) => !killed.includes(p)));
  process.kill(web, 'SIGKILL');
  await h.sleep(8000);
  assert.equal(server.reports.get('crash-loaded').length, 4);
  assert.ok(running(app), app.stderr);
  app.child.kill('SIGTERM');
  assert.deepEqual(await endsWithin(app, 10000), { code: 0, signal: null });
  assert.equal(app.stdout, '');
  assert.equal(app.stderr, '');
});
