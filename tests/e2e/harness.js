// The end-to-end harness: an Xvfb display (optionally with openbox), the
// development server on port 3000 serving a scenario page as /capsule, and
// the real application, with helpers to look at its window from outside.
'use strict';

const test = require('node:test');
const { spawn, execFileSync } = require('node:child_process');
const { once } = require('node:events');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { createServer } = require('../../devserver/server.js');

const ROOT = path.resolve(__dirname, '../..');
const BUILD = process.env.MURMURLET_BUILD || path.join(ROOT, 'build/dev');
const APP = path.join(BUILD, 'murmurlet');
const FAILING_CONTEXT_APP = path.join(BUILD, 'murmurlet-failing-context');
const WM_DELETE = path.join(BUILD, 'vireo-e2e-wm-delete');

// Whether the build is the tsan preset's (ThreadSanitizer). GLib, GTK and
// WebKit are not built with the sanitizer: their own locks are invisible to
// it, and what their code does through the functions the sanitizer
// intercepts (malloc and free, memcpy, strdup) reads as racing from the
// first window. ignore_noninstrumented_modules leaves out those intercepted
// calls made from libraries that are not instrumented; every access made by
// our own code is still checked, against our code's and the intercepted
// ones alike. The hand-overs our code makes through GLib's thread pool are
// told to the sanitizer where they happen (platform/gtk/thread_handoff.hpp).
// A run with a report fails the test file (sanitizerReports).
const THREAD_SANITIZER = (() => {
  try {
    const cache = fs.readFileSync(path.join(BUILD, 'CMakeCache.txt'), 'utf8');
    return /^CMAKE_CXX_FLAGS:STRING=.*-fsanitize=thread/m.test(cache);
  } catch {
    return false;
  }
})();
// The runs of this test file that ThreadSanitizer reported on (pid to
// program), each written out by its stop(). Any fails the file once its
// tests are done, whichever teardown stopped the run and whatever the test
// itself checked.
const sanitizerReports = new Map();
if (THREAD_SANITIZER) {
  test.after(() => {
    if (sanitizerReports.size === 0) return;
    const runs = [...sanitizerReports].map(([pid, program]) => `${program} (pid ${pid})`);
    throw new Error(`ThreadSanitizer reported on ${runs.join(', ')}: the reports are above`);
  });
}
const SANITIZER_ENV = THREAD_SANITIZER
  ? { TSAN_OPTIONS: ['ignore_noninstrumented_modules=1', process.env.TSAN_OPTIONS].filter(Boolean).join(' ') }
  : {};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Test options bounding a test by the runs of the application it makes: a
// hung application (or display, or server) then fails its test, and the
// test's teardown ends it. One run normally takes seconds; the bound is for a
// loaded two-core machine.
const APP_RUN_MS = 120000;
const runs = (count) => ({ timeout: count * APP_RUN_MS });

async function until(what, check, timeoutMs = 15000, stepMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(stepMs);
  }
}

// Starts Xvfb on display `number`; resolves with the process once it is ready,
// rejects if it exits first (the display is taken, for one). -noreset: by
// default the server resets when its last client leaves, and a client that
// connects during the reset (the application, right after the readiness
// check below) cannot open the display.
function startXvfb(number) {
  const xvfb = spawn('Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(xvfb);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb :${number} exited with ${code}`)));
  });
}

// An Xvfb display of 1920 x 1080; `wm` adds openbox. The display number is
// picked at random and claimed with Xvfb's lock file, so that runs in other
// network namespaces (which all see display :0 as free) never share one.
async function startDisplay({ wm = false } = {}) {
  let xvfb;
  let display;
  for (let attempt = 0; !xvfb; attempt++) {
    const number = 100 + Math.floor(Math.random() * 900);
    if (fs.existsSync(`/tmp/.X${number}-lock`)) continue;
    try {
      xvfb = await startXvfb(number);
      display = `:${number}`;
    } catch (error) {
      if (attempt >= 20) throw error;
    }
  }
  // Ready means clients can connect: check with one before anyone relies on it.
  await until(`display ${display} accepting clients`, () => {
    try {
      execFileSync('xprop', ['-root', '-display', display, '_NET_SUPPORTED'], { stdio: 'ignore', timeout: 10000 });
      return true;
    } catch {
      return false;
    }
  });
  let wmProcess = null;
  let wmExited = null;
  const stop = async () => {
    if (wmProcess && wmProcess.exitCode === null && wmProcess.signalCode === null) {
      wmProcess.kill();
      await wmExited;
    }
    xvfb.kill();
    await once(xvfb, 'exit');
  };
  // A loaded machine can take a while to start openbox, and now and then it
  // never comes up (cause unknown): it gets a second start. Should that fail
  // too, the display goes as well: the caller never got it to stop.
  for (let attempt = 1; wm; attempt++) {
    wmProcess = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
    wmExited = once(wmProcess, 'exit');
    // What it said last, for the failure below.
    let wmSaid = '';
    wmProcess.stderr.on('data', (d) => (wmSaid = (wmSaid + d).slice(-2000)));
    const up = await until('openbox', () => {
      if (wmProcess.exitCode !== null || wmProcess.signalCode !== null) return 'ended';
      try {
        return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: { ...process.env, DISPLAY: display }, timeout: 10000 })
          .toString().includes('window id') && 'up';
      } catch {
        return false;
      }
    }, 45000).catch((error) => error);
    if (up === 'up') break;
    const state = wmProcess.exitCode !== null || wmProcess.signalCode !== null
      ? `openbox ended (${wmProcess.exitCode ?? wmProcess.signalCode})` : 'openbox still running';
    if (attempt < 2) {
      if (state === 'openbox still running') {
        wmProcess.kill('SIGKILL');
        await wmExited;
      }
      continue;
    }
    await stop();
    const what = up instanceof Error ? up.message : 'openbox';
    throw new Error(`${what} on ${display}: ${state}; it said: ${JSON.stringify(wmSaid)}`);
  }
  // No session bus for what runs on the display. With none named, GLib
  // starts one for the display through dbus-launch when a program first asks
  // (GTK does as the web view is made, for its file-transfer portal), and
  // such a start can leave the program waiting for good: the window never
  // shows. A bus address that cannot be reached fails at once instead.
  const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/vireo-e2e-no-bus' };
  return { display, env, stop };
}

// The development server on port 3000. `capsule` names the page of
// tests/e2e/pages (or of the demo's pages) served as /capsule; `headers` maps
// a path to extra headers; `append` is markup added to the end of /capsule,
// a watcher script for a page that does not report by itself.
// Pages report with POST /report/<name>.
async function startServer({ capsule = 'capsule.html', headers = {}, append = '' } = {}) {
  const roots = [path.join(__dirname, 'pages'), path.join(ROOT, 'devserver/public')];
  const reports = new Map();
  const server = createServer({
    roots,
    rewrite: (p) => (p === '/capsule' ? '/' + capsule : p),
    headers: (p) => headers[p === '/capsule' ? '/' + capsule : p] || {},
    onReport(name, body) {
      if (!reports.has(name)) reports.set(name, []);
      reports.get(name).push(body);
    },
  });
  // GET /wait/<name> is held until the test calls release(name): a page
  // waits there for the test to finish looking at the window.
  const released = new Set();
  const waiting = new Map();
  const serve = server.listeners('request')[0];
  server.removeAllListeners('request');
  server.on('request', (req, res) => {
    if (append && req.method === 'GET' && req.url === '/capsule') {
      const file = roots.map((r) => path.join(r, capsule)).find((f) => fs.existsSync(f));
      if (!file) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        return res.end('not found');
      }
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      return res.end(fs.readFileSync(file, 'utf8') + append);
    }
    // GET /redirect?to=<url> answers 302 to that URL: a way for a page to
    // end up at another origin that no page script asked for.
    const redirect = req.method === 'GET' && /^\/redirect\?to=(.+)$/.exec(req.url);
    if (redirect) {
      res.writeHead(302, { Location: decodeURIComponent(redirect[1]), 'Cache-Control': 'no-store' });
      return res.end();
    }
    const wait = req.method === 'GET' && /^\/wait\/([^/?#]+)$/.exec(req.url);
    if (!wait) return serve(req, res);
    const name = decodeURIComponent(wait[1]);
    const answer = () => {
      res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store', 'Access-Control-Allow-Origin': '*' });
      res.end(name);
    };
    if (released.has(name)) return answer();
    if (!waiting.has(name)) waiting.set(name, []);
    waiting.get(name).push(answer);
  });
  server.listen(3000, '::');
  await once(server, 'listening');
  // Port 3001 serves the same: another origin on the product's own host.
  const otherPort = http.createServer((req, res) => server.emit('request', req, res));
  otherPort.listen(3001, '::');
  await once(otherPort, 'listening');
  return {
    reports,
    release(name) {
      released.add(name);
      for (const answer of waiting.get(name) || []) answer();
      waiting.delete(name);
    },
    // The parsed body of the first (or `index`-th) report of that name.
    async report(name, { index = 0, timeoutMs = 20000 } = {}) {
      const body = await until(`report "${name}"`, () => reports.get(name)?.[index], timeoutMs);
      return JSON.parse(body);
    },
    async close() {
      for (const s of [otherPort, server]) {
        s.closeAllConnections();
        s.close();
      }
      await Promise.all([once(otherPort, 'close'), once(server, 'close')]);
    },
  };
}

// A fresh home for one or more runs of the application.
function makeHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'murmurlet-e2e-'));
}

// Starts the application (by default with an argument, which it must ignore).
function launchApp({ display, home, env = {}, binary = APP, args = ['--an-ignored-argument'] }) {
  const child = spawn(binary, args, {
    env: {
      ...display.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      ...SANITIZER_ENV,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  // The end of its output, which may come after the exit.
  const closed = once(child, 'close');
  return {
    child,
    exited,
    get stdout() {
      return stdout;
    },
    get stderr() {
      return stderr;
    },
    // Ends the process if the test did not; never leaves it behind. Its
    // WebKit helper processes share its output pipes and end soon after it:
    // stop returns once they have, so that nothing still writes into the
    // home (a shader cache, say) while the test removes it. In a
    // ThreadSanitizer build, notes what the sanitizer reported, whatever the
    // test looked at (see sanitizerReports).
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGKILL');
        await exited;
      }
      let timer;
      await Promise.race([closed, new Promise((r) => (timer = setTimeout(r, 10000)))]);
      clearTimeout(timer);
      if (!THREAD_SANITIZER) return;
      const at = stderr.indexOf('ThreadSanitizer');
      if (at < 0 || sanitizerReports.has(child.pid)) return;
      const from = Math.max(0, stderr.lastIndexOf('\n', at) + 1);
      sanitizerReports.set(child.pid, path.basename(binary));
      // Written out here, within the output of the test that made the run.
      process.stderr.write(`== ${path.basename(binary)} (pid ${child.pid}), ThreadSanitizer:\n${stderr.slice(from)}\n`);
    },
  };
}

// Runs an X client to completion. It blocks the test process, so it is cut
// off after a while: an X server that stops answering must fail the test,
// not hold it (and everything after it) for good.
function x(display, command, args) {
  return execFileSync(command, args, { env: display.env, timeout: 10000 }).toString();
}

// The id of the visible top-level window titled exactly `title`.
async function findWindow(display, title = 'Murmurlet', timeoutMs = 60000) {
  return until(`window "${title}"`, () => {
    try {
      const ids = x(display, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n');
      return ids.filter(Boolean)[0];
    } catch {
      return undefined;
    }
  }, timeoutMs);
}

function windowExists(display, title = 'Murmurlet') {
  try {
    return x(display, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim() !== '';
  } catch {
    return false;
  }
}

// Absolute position and size in device pixels.
function geometry(display, id) {
  const info = x(display, 'xwininfo', ['-id', id]);
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'), width: read('Width'), height: read('Height') };
}

function property(display, id, name) {
  return x(display, 'xprop', ['-id', id, name]).trim();
}

// The window manager's close request (WM_DELETE_WINDOW).
function requestClose(display, id) {
  x(display, WM_DELETE, [id]);
}

const BENCH_APP = path.join(BUILD, 'vireo-bench-app');

// A test's teardown steps, run in the reverse of the order they were added
// (node runs its own after-hooks in the order they were added): the
// application stops before its home, its server and its display go. Every
// step runs; the first failure is reported once all have.
const teardowns = new WeakMap();
function cleanup(t, step) {
  let steps = teardowns.get(t);
  if (!steps) {
    steps = [];
    teardowns.set(t, steps);
    t.after(async () => {
      let failure = null;
      while (steps.length) {
        try {
          await steps.pop()();
        } catch (error) {
          failure ??= error;
        }
      }
      if (failure) throw failure;
    });
  }
  steps.push(step);
}

// Removes a home the application used. The application's stop has waited
// for WebKit's helper processes; the retries cover a helper that outlived
// that wait.
function removeHome(home) {
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

// One display, server and run of the app (the bench app when `bench`); all
// torn down after the test. A window that never appears fails the test with
// the application's state and stderr.
async function withApp(t, { capsule, headers = {}, append = '', env = {}, bench = false, wm = false } = {}) {
  if (bench && !fs.existsSync(BENCH_APP)) throw new Error(`${BENCH_APP} is built with the benchmarks`);
  const display = await startDisplay({ wm });
  cleanup(t, () => display.stop());
  const server = await startServer({ capsule, headers, append });
  cleanup(t, () => server.close());
  const home = makeHome();
  cleanup(t, () => removeHome(home));
  const app = launchApp({
    display,
    home,
    env,
    ...(bench ? { binary: BENCH_APP, args: ['http://localhost:3000/capsule'] } : {}),
  });
  cleanup(t, () => app.stop());
  let id;
  try {
    id = await findWindow(display, bench ? 'Vireo Bench' : 'Murmurlet');
  } catch (error) {
    const state = app.child.exitCode ?? app.child.signalCode ?? 'running';
    throw new Error(`${error.message} (app: ${state}; stderr: ${JSON.stringify(app.stderr)})`);
  }
  return { display, server, app, id };
}

// GNOME's compositor, headless, with one virtual monitor of `size`, in a
// session bus of its own; with its XWayland unless `x11` is false. Resolves
// with { env, stop }: env names the Wayland display and, with XWayland, the X
// display and its authority file, as a GNOME Wayland session hands them to
// an application. Mutter starts XWayland itself and says on stderr which
// display it took; the authority file is in the runtime directory.
async function startMutter({ x11 = true, size = '1280x800' } = {}) {
  // Mutter makes the X socket directory as a system would (mode 1777) but
  // under the process's umask, and then refuses a directory that others
  // cannot write: prepare it as the system's tmpfiles would.
  if (x11) {
    fs.mkdirSync('/tmp/.X11-unix', { recursive: true });
    const mode = fs.statSync('/tmp/.X11-unix').mode & 0o7777;
    // Not ours to change when not root: mutter then says what is wrong.
    if (mode !== 0o1777) {
      try {
        fs.chmodSync('/tmp/.X11-unix', 0o1777);
      } catch {}
    }
  }
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'murmurlet-wayland-'));
  fs.chmodSync(runtime, 0o700);
  const base = { ...process.env, XDG_RUNTIME_DIR: runtime, XDG_SESSION_TYPE: 'wayland' };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'XAUTHORITY', 'GDK_BACKEND']) delete base[name];
  const args = ['--', 'mutter', '--headless', '--wayland', '--virtual-monitor', size, ...(x11 ? [] : ['--no-x11'])];
  const child = spawn('dbus-run-session', args, { env: base, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const exited = once(child, 'exit');
  let said = '';
  child.stderr.on('data', (d) => (said = (said + d).slice(-8000)));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      // The session bus and mutter share a process group of their own.
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {}
      const ended = await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]);
      if (!ended) {
        try {
          process.kill(-child.pid, 'SIGKILL');
        } catch {}
        await exited;
      }
    }
    // Mutter leaves its X displays' lock files and sockets behind; those of
    // a process that is gone are removed, as the next server would.
    for (const match of said.matchAll(/display :(\d+), \(using :(\d+)/g)) {
      for (const number of [match[1], match[2]]) {
        const lock = `/tmp/.X${number}-lock`;
        let pid;
        try {
          pid = Number(fs.readFileSync(lock, 'utf8').trim());
        } catch {
          continue;
        }
        // XWayland ends with mutter's process group, a moment later.
        const gone = await until(`XWayland ${pid} to end`, () => {
          try {
            process.kill(pid, 0);
            return false;
          } catch (error) {
            return error.code === 'ESRCH';
          }
        }, 5000).catch(() => false);
        if (gone) {
          fs.rmSync(lock, { force: true });
          fs.rmSync(`/tmp/.X11-unix/X${number}`, { force: true });
        }
      }
    }
    fs.rmSync(runtime, { recursive: true, force: true });
  };
  try {
    const wayland = await until('mutter to name its Wayland display', () => {
      if (child.exitCode !== null) throw new Error(`mutter ended (${child.exitCode}): ${said}`);
      return (/Using Wayland display name '([^']+)'/.exec(said) || [])[1];
    }, 60000);
    const env = { ...base, WAYLAND_DISPLAY: wayland };
    if (x11) {
      env.DISPLAY = await until('mutter to name its X display', () => (/Using public X11 display (:\d+)/.exec(said) || [])[1], 60000);
      env.XAUTHORITY = await until('the XWayland authority file', () => {
        const file = fs.readdirSync(runtime).find((f) => f.startsWith('.mutter-Xwaylandauth.'));
        return file && path.join(runtime, file);
      }, 60000);
      await until(`XWayland on ${env.DISPLAY}`, () => {
        try {
          execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, stdio: ['ignore', 'pipe', 'ignore'], timeout: 10000 });
          return true;
        } catch {
          return false;
        }
      }, 60000);
    }
    return { env, stop, said: () => said };
  } catch (error) {
    await stop();
    throw error;
  }
}

module.exports = {
  withApp, BENCH_APP, startMutter,
  APP, FAILING_CONTEXT_APP, ROOT, BUILD, cleanup, removeHome,
  THREAD_SANITIZER, runs, sleep, until, startDisplay, startServer, makeHome, launchApp, findWindow, windowExists, geometry,
  property, requestClose, x,
};
