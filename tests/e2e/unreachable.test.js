// A page that cannot be reached: the application's own strip in its place,
// automatic tries (1 s, doubling), the Retry button, and nothing from the
// strip reaching a command. The bench application loads the product page of
// this test's choosing and lets WebKit's inspector in, the honest way to read
// the strip and to run script in it: the strip cannot report by itself.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { once } = require('node:events');
const { execFileSync } = require('node:child_process');
const h = require('./harness.js');
const { inspect } = require('./inspector.js');

const INSPECTOR = '127.0.0.1:9333';
const WAYS_IN = fs.readFileSync(path.join(__dirname, 'pages/ways-in.js'), 'utf8');

// WebKit's own error page says, for a refused connection, "Could not connect
// to localhost: Connection refused".
const ENGINE_WORDS = /could not connect|connection refused|failed to load/i;

// What the strip's document meets on every way in (tests/e2e/pages/ways-in.js):
// the bridge's scripts are there as in any document, but the strip's policy
// lets it fetch nothing, and what it posts is dropped unanswered: a document
// of no origin is no page of the application's.
const STRIP_WAYS = {
  bridge: { internals: 'object', ipc: 'object', isVireo: 'boolean' },
  invoke: 'pending',
  parentInvoke: 'top',
  handler: 'absent',
  ipcGlobal: 'pending',
  relay: 'pending',
  relayWrongKey: 'pending',
  relayParent: 'top',
  fetchNoKey: { failed: 'TypeError' },
  fetchWrongKey: { failed: 'TypeError' },
  stolenKey: false,
  fetchStolenKey: 'no key',
  fetchForgedOrigin: { failed: 'TypeError' },
};

async function startApp(t, url) {
  const display = await h.startDisplay();
  h.cleanup(t, () => display.stop());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const app = h.launchApp({ display, home, binary: h.BENCH_APP, args: [url], env: { WEBKIT_INSPECTOR_HTTP_SERVER: INSPECTOR } });
  h.cleanup(t, () => app.stop());
  // A window that does not appear is reported with the program's state and
  // what it wrote.
  const id = await h.findWindow(display, 'Vireo Bench').catch((error) => {
    const state = app.child.exitCode ?? app.child.signalCode ?? 'running';
    throw new Error(`${error.message}; the program: ${state}; its stderr: ${app.stderr.slice(-2000)}`);
  });
  const page = await inspect(INSPECTOR);
  h.cleanup(t, () => page.close());
  return { display, app, id, page };
}

// What the web view shows now: its document's start time (a new one for each
// load), address, origin and text.
const LOOK = `({ at: performance.timeOrigin, href: location.href, origin: self.origin,
  text: document.body ? document.body.innerText : '' })`;

// Collects the strip documents shown, one per failed try, until `enough`
// says so. A document shown for less time than a look takes can be missed.
async function strips(page, seen, enough, what, words = /cannot reach its page/) {
  await h.until(what, async () => {
    const now = await page.evaluate(LOOK, 5000).catch(() => null);
    if (now && words.test(now.text) && !seen.some((s) => s.at === now.at)) seen.push(now);
    return enough(seen);
  }, 60000, 50);
  return seen;
}

const gaps = (seen) => seen.slice(1).map((s, i) => Math.round(s.at - seen[i].at));

test('an unreachable page shows the strip, tries again by itself and on Retry, and the strip reaches nothing', h.runs(1), async (t) => {
  if (!fs.existsSync(h.BENCH_APP)) throw new Error(`${h.BENCH_APP} is built with the benchmarks`);
  // Nothing listens on port 3000 yet.
  const { display, id, page, app } = await startApp(t, 'http://localhost:3000/capsule');
  const seen = await strips(page, [], (s) => s.length >= 1, 'the strip');
  const strip = seen[0];
  assert.equal(strip.href, 'about:blank');
  assert.equal(strip.origin, 'null');
  assert.doesNotMatch(strip.text, ENGINE_WORDS);
  // The development build names the address it tried.
  assert.deepEqual(strip.text.split('\n').map((l) => l.trim()).filter(Boolean), [
    'Vireo Bench cannot reach its page.',
    'It keeps trying and shows it once it answers.',
    'Tried http://localhost:3000/capsule',
    'Retry',
  ]);

  // The tries come 1 s, 2 s, 4 s, 8 s apart (at least: a loaded machine is
  // late; a look can miss a try, and the gap then spans two): wait for the
  // try that came 8 s after the one before.
  await strips(page, seen, (s) => s.length >= 2 && s.at(-1).at - s.at(-2).at >= 8000 - 50, 'a try 8 s after the one before');
  const tries = gaps(seen);
  t.diagnostic(`gaps between the tries seen: ${tries.join(', ')} ms`);
  assert.ok(tries.every((gap, i) => gap >= 1000 - 50 && (i === 0 || gap >= tries[i - 1] - 50)), String(tries));
  const last = seen.at(-1);

  // The next try is 16 s away: Retry tries at once (the server is still down:
  // another strip), and the one after is 30 s away.
  const retryAt = await page.evaluate(`(() => { const r = document.querySelector('.retry').getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }; })()`);
  const pressRetry = () => h.x(display, 'xdotool', ['mousemove', '--window', id, String(retryAt.x), String(retryAt.y), 'click', '1']);
  pressRetry();
  await strips(page, seen, (s) => s.at(-1) !== last, 'the try of Retry');
  const retried = seen.at(-1);
  assert.ok(retried.at < last.at + 16000 - 500, `Retry's try came ${retried.at - last.at} ms after the last strip`);
  t.diagnostic(`Retry's try came ${Math.round(retried.at - last.at)} ms after the strip before`);

  // Every way into the application, tried from inside the strip.
  const waysStarted = Date.now();
  const ways = await page.evaluate(`(() => { ${WAYS_IN}; return waysIn(); })()`, 25000);
  t.diagnostic(`ways in from the strip (${Date.now() - waysStarted} ms): ${JSON.stringify(ways)}`);
  assert.equal((await page.evaluate(LOOK)).at, retried.at, 'the strip was still the one tried from');
  assert.deepEqual(ways, STRIP_WAYS);

  // The server starts, and Retry shows the page, long before the automatic try.
  const server = await h.startServer({ capsule: 'loaded.html' });
  let closed = false;
  h.cleanup(t, () => closed || server.close());
  const pressed = Date.now();
  pressRetry();
  const loaded = await server.report('loaded');
  const shown = Date.now();
  assert.equal(loaded.href, 'http://localhost:3000/capsule');
  assert.equal(loaded.bridge, true);
  assert.ok(shown < retried.at + 30000 - 500, `the page came ${shown - retried.at} ms after the last strip`);
  t.diagnostic(`Retry to the page shown: ${shown - pressed} ms`);

  // Nothing tried from the strip reached the counting command: the page's own
  // call is the first.
  assert.deepEqual(await page.evaluate(`window.__VIREO_INTERNALS__.invoke('tally').then((v) => ({ ok: v }), (e) => ({ error: String(e) }))`), { ok: 1 });

  // The Retry address from a page that is not the strip does nothing: no
  // load, the same document.
  const home = await page.evaluate(LOOK);
  await page.evaluate(`(location.href = ${JSON.stringify('vireo-unreachable:retry')}, 1)`, 5000, { once: true });
  await h.sleep(1500);
  assert.equal((await page.evaluate(LOOK)).at, home.at);
  assert.equal(server.reports.get('loaded').length, 1);

  // The server goes away and the page is loaded again: the strip, from 1 s
  // again; the server comes back and the next try shows the page.
  closed = true;
  await server.close();
  await page.evaluate('(setTimeout(() => location.reload(), 100), 1)', 5000, { once: true });
  const again = await strips(page, [], (s) => s.length >= 1, 'the strip again');
  assert.doesNotMatch(again[0].text, ENGINE_WORDS);
  const back = await h.startServer({ capsule: 'loaded.html' });
  h.cleanup(t, () => back.close());
  const restarted = Date.now();
  const reloaded = await back.report('loaded', { timeoutMs: 40000 });
  assert.equal(reloaded.href, 'http://localhost:3000/capsule');
  t.diagnostic(`server back to the page shown: ${Date.now() - restarted} ms`);

  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
});

test('a page whose certificate is not trusted is shown as such and never opened', h.runs(1), async (t) => {
  if (!fs.existsSync(h.BENCH_APP)) throw new Error(`${h.BENCH_APP} is built with the benchmarks`);
  // A self-signed certificate for localhost, trusted by no one.
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'murmurlet-tls-'));
  h.cleanup(t, () => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost', '-keyout', path.join(dir, 'key.pem'), '-out', path.join(dir, 'cert.pem')],
  { stdio: 'ignore', timeout: 30000 });
  let requests = 0;
  const server = https.createServer({ key: fs.readFileSync(path.join(dir, 'key.pem')), cert: fs.readFileSync(path.join(dir, 'cert.pem')) },
    (req, res) => {
      requests++;
      res.end('<!doctype html><title>served</title><p>served');
    });
  server.listen(3443, '127.0.0.1');
  await once(server, 'listening');
  h.cleanup(t, () => server.close());
  const { page, app } = await startApp(t, 'https://localhost:3443/capsule');
  const seen = await strips(page, [], (s) => s.length >= 2, 'the certificate strip, twice', /certificate is not trusted/);
  assert.equal(seen[0].href, 'about:blank');
  assert.equal(seen[0].origin, 'null');
  assert.deepEqual(seen[0].text.split('\n').map((l) => l.trim()).filter(Boolean), [
    'Vireo Bench did not open its page: its certificate is not trusted.',
    'The connection may not be private. Retry once it is fixed.',
    'Tried https://localhost:3443/capsule',
    'Retry',
  ]);
  // Tried again, and never let through.
  assert.equal(requests, 0);
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
});

// GLib's network monitor counts the network as up when there is a default
// route. In the private network namespace of the test run there is none
// until the test adds one.
function defaultRoute(action) {
  execFileSync('ip', ['route', action, 'default', 'dev', 'lo'], { stdio: 'ignore', timeout: 10000 });
}

function hasDefaultRoute() {
  return execFileSync('ip', ['route', 'show', 'default'], { timeout: 10000 }).toString().trim() !== '';
}

test('the network coming back brings a try at once, not at the next timer', h.runs(1), async (t) => {
  if (!fs.existsSync(h.BENCH_APP)) throw new Error(`${h.BENCH_APP} is built with the benchmarks`);
  let canRoute = false;
  try {
    canRoute = !hasDefaultRoute() && process.getuid() === 0;
  } catch {}
  if (!canRoute) {
    t.skip('needs root in a network namespace without a default route (scripts/test gives one)');
    return;
  }
  const { page } = await startApp(t, 'http://localhost:3000/capsule');
  // Until the tries are 8 s apart.
  const seen = await strips(page, [], (s) => s.length >= 2 && s.at(-1).at - s.at(-2).at >= 4000 - 50, 'a try 4 s after the one before');
  const last = seen.at(-1);
  defaultRoute('add');
  h.cleanup(t, () => defaultRoute('del'));
  const cameBack = Date.now();
  await strips(page, seen, (s) => s.at(-1) !== last, 'a try when the network came back');
  const tried = seen.at(-1);
  assert.ok(tried.at < last.at + 8000 - 500, `the try came ${tried.at - last.at} ms after the strip before`);
  t.diagnostic(`network back to the next try: ${Math.round(tried.at - cameBack)} ms`);
});
