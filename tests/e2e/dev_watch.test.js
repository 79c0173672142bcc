// scripts/dev's page watcher (devserver/watch.js) around the real
// application: a newcomer's page logs and throws, and both show in the
// terminal with their source and line; a page that is not served as HTML,
// or not at all, is reported there too.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { once } = require('node:events');
const { execFileSync } = require('node:child_process');
const h = require('./harness.js');

const WATCH = path.join(h.ROOT, 'devserver/watch.js');

// A browser's inspector, reduced to one request: connects to the socket
// given, hears of the page target, evaluates a console.log and prints the
// answer. (A child process: the test's own Node has no WebSocket client.)
const BROWSER = `
  const ws = new WebSocket(process.argv[1]);
  ws.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.method === 'Target.targetCreated') {
      const request = { id: 1, method: 'Runtime.evaluate', params: { expression: "console.log('from the inspector'), 6 * 7" } };
      ws.send(JSON.stringify({ id: 1, method: 'Target.sendMessageToTarget',
        params: { targetId: message.params.targetInfo.targetId, message: JSON.stringify(request) } }));
    }
    if (message.method !== 'Target.dispatchMessageFromTarget') return;
    const inner = JSON.parse(message.params.message);
    if (inner.id === 1) {
      process.stdout.write(JSON.stringify(inner));
      process.exit(0);
    }
  };
  setTimeout(() => process.exit(3), 20000);
`;

// The watcher running the application, as scripts/dev runs it, against the
// scenario page `capsule` served as /capsule on port 3000.
async function watch(t, { capsule, headers = {}, inspect = false }) {
  const display = await h.startDisplay();
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule, headers });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const args = ['--experimental-websocket', WATCH, ...(inspect ? ['--inspect'] : []), '--', h.APP];
  const run = h.launchApp({ display, home, binary: process.execPath, args });
  // The watcher hands SIGTERM on to the application and ends with it.
  h.cleanup(t, async () => {
    if (run.child.exitCode === null && run.child.signalCode === null) {
      run.child.kill('SIGTERM');
      await Promise.race([run.exited, h.sleep(10000)]);
    }
    await run.stop();
  });
  const lines = (pattern, what) =>
    h.until(what, () => run.stdout.split('\n').find((line) => pattern.test(line)), 90000).catch((error) => {
      throw new Error(`${error.message}; the terminal said: ${JSON.stringify(run.stdout)}; stderr: ${JSON.stringify(run.stderr)}`);
    });
  return { display, server, run, lines };
}

test('a page\'s console messages and uncaught error show in the terminal with source and line', h.runs(1), async (t) => {
  const { run, lines } = await watch(t, { capsule: 'dev-watch.html', inspect: true });
  const inspector = await lines(/^dev: WebKit's inspector: /, 'the inspector address');
  const address = /http:\/\/(127\.0\.0\.1:\d+)\//.exec(inspector);
  assert.ok(address, inspector);
  // What the README shows for this page, line by line.
  const { examples } = await import('../client/readme.mjs');
  const shown = examples('text')[0].trim().split('\n');
  assert.equal(shown.length, 3);
  assert.equal(await lines(/hello from the page/, 'the console.log line'), shown[0]);
  assert.equal(await lines(/a warning from/, 'the console.warn line'), shown[1]);
  assert.equal(await lines(/failed on purpose/, 'the uncaught error line'), shown[2]);
  assert.match(shown[0], /^page: console\.log: hello from the page 42 \(http:\/\/localhost:3000\/capsule:6:\d+\)$/);
  assert.match(shown[2], /^page: uncaught TypeError: the page failed on purpose \(http:\/\/localhost:3000\/capsule:11:\d+\)$/);
  // The address printed is where the inspector answers; a browser's
  // inspector there works on the page, and the terminal goes on showing it.
  const listing = await fetch(`http://${address[1]}/`).then((r) => r.text());
  const socket = /socket\/\d+\/\d+\/WebPage/.exec(listing);
  assert.ok(socket, listing);
  const frontend = await fetch(`http://${address[1]}/Main.html?ws=${address[1]}/${socket[0]}`);
  assert.equal(frontend.status, 200);
  const answer = JSON.parse(execFileSync(process.execPath, ['--experimental-websocket', '--no-warnings', '-e', BROWSER, `ws://${address[1]}/${socket[0]}`], {
    encoding: 'utf8',
    timeout: 30000,
  }));
  assert.deepEqual(answer.result.result, { type: 'number', value: 42, description: '42' });
  assert.equal(await lines(/from the inspector/, 'the line logged from the inspector'), 'page: console.log: from the inspector');
  assert.doesNotMatch(run.stdout, /^dev: .*(not text\/html|did not load|answered)/m);
});

test('a page served as octet-stream is reported in the terminal', h.runs(1), async (t) => {
  const { lines } = await watch(t, {
    capsule: 'dev-watch.html',
    headers: { '/dev-watch.html': { 'Content-Type': 'application/octet-stream' } },
  });
  assert.equal(
    await lines(/not text\/html/, 'the content type report'),
    'dev: http://localhost:3000/capsule is served as application/octet-stream, not text/html: ' +
      'the web view does not show it as a page (the capsule stays blank)',
  );
  await lines(/the web view shows .*: the page did not load$/, 'the report of what the web view shows');
});

test('a page that is not found is reported in the terminal', h.runs(1), async (t) => {
  const { lines } = await watch(t, { capsule: 'no-such-page.html' });
  assert.equal(
    await lines(/answered 404/, 'the 404 report'),
    'dev: http://localhost:3000/capsule answered 404: the capsule shows an error page or nothing',
  );
});

test('with nothing on port 3000 the terminal says so', h.runs(1), async (t) => {
  const display = await h.startDisplay();
  h.cleanup(t, () => display.stop());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const run = h.launchApp({ display, home, binary: process.execPath, args: ['--experimental-websocket', WATCH, '--', h.APP] });
  h.cleanup(t, async () => {
    if (run.child.exitCode === null && run.child.signalCode === null) {
      run.child.kill('SIGTERM');
      await Promise.race([once(run.child, 'exit'), h.sleep(10000)]);
    }
    await run.stop();
  });
  await h.until('the report', () => /^dev: nothing answers at http:\/\/localhost:3000\/capsule \(/m.test(run.stdout), 60000)
    .catch((error) => {
      throw new Error(`${error.message}; the terminal said: ${JSON.stringify(run.stdout)}`);
    });
});
