// Run by https.test.js inside its private network and mount namespace, where
// murmurlet.app is 127.0.0.1 and the test's CA is trusted: serves the page on
// port 443 with the test's certificate, runs the release program under Xvfb
// until the page reports (or `waitMs` passes), quits it, and writes what it saw
// as one JSON line on stdout.
'use strict';

const https = require('node:https');
const fs = require('node:fs');
const path = require('node:path');
const { once } = require('node:events');
const h = require('../e2e/harness.js');
const { createServer } = require('../../devserver/server.js');

const [binary, tlsDir, waitMs] = process.argv.slice(2);

(async () => {
  const reports = new Map();
  const requests = [];
  const plain = createServer({
    roots: [path.join(__dirname, 'pages'), path.join(h.ROOT, 'tests/e2e/pages')],
    rewrite: (p) => (p === '/capsule' ? '/https.html' : p),
    // Reported, never enforced: every connection the page makes outside its
    // own origin shows up as a violation event, the ipc scheme's included.
    headers: (p) => (p === '/capsule' ? { 'Content-Security-Policy-Report-Only': "connect-src 'self'" } : {}),
    onReport(name, body) {
      reports.set(name, JSON.parse(body));
    },
  });
  const serve = plain.listeners('request')[0];
  const server = https.createServer({
    key: fs.readFileSync(path.join(tlsDir, 'server.key')),
    cert: fs.readFileSync(path.join(tlsDir, 'server.crt')),
  }, (req, res) => {
    requests.push({ method: req.method, url: req.url, host: req.headers.host });
    serve(req, res);
  });
  // Connections made, and handshakes refused (by the client or the server).
  const tls = { connections: 0, errors: [] };
  server.on('connection', () => tls.connections++);
  server.on('tlsClientError', (error) => tls.errors.push(error.code || error.message));
  server.listen(443, '127.0.0.1');
  await once(server, 'listening');
  const display = await h.startDisplay();
  const home = h.makeHome();
  const app = h.launchApp({ display, home, binary, args: [] });
  let window = false;
  try {
    await h.findWindow(display);
    window = true;
    await h.until('report "https"', () => reports.get('https'), Number(waitMs));
  } catch {
    // What was (not) seen is the answer.
  }
  const running = app.child.exitCode === null && app.child.signalCode === null;
  app.child.kill('SIGTERM');
  const exit = await Promise.race([app.exited, h.sleep(10000).then(() => 'still running')]);
  await app.stop();
  await display.stop();
  server.closeAllConnections();
  server.close();
  h.removeHome(home);
  process.stdout.write(JSON.stringify({
    window, running, exit, page: reports.get('https') ?? null, requests, tls,
    stdout: app.stdout, stderr: app.stderr,
  }) + '\n');
})().catch((error) => {
  process.stdout.write(JSON.stringify({ failed: String(error.stack || error) }) + '\n');
});
