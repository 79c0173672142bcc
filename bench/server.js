// The bench server on port 3000: serves bench/pages, takes the pages'
// reports and holds a page at a named gate until the runner opens it.
//
//   GET  /<file>?...            a file of bench/pages; with suite=fallback in
//                               the query the page gets a content security
//                               policy that blocks the ipc scheme, so the
//                               bridge falls back to the message handler
//   POST /report/<run>/<name>   a report (JSON text)
//   GET  /gate/<run>/<name>     answers once the runner opens that gate, with
//                               the text the runner gave
'use strict';

const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { once } = require('node:events');

const PAGES = path.join(__dirname, 'pages');
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8' };
const FALLBACK_CSP = "default-src 'self' 'unsafe-inline'; connect-src 'self'";

async function startBenchServer({ port = 3000 } = {}) {
  const reports = new Map(); // "<run>/<name>" -> parsed body
  const reportWaiters = new Map(); // "<run>/<name>" -> [resolve]
  const gates = new Map(); // "<run>/<name>" -> { open, waiting: [response] }

  const gateOf = (key) => {
    if (!gates.has(key)) gates.set(key, { text: null, waiting: [] });
    return gates.get(key);
  };

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (process.env.BENCH_DEBUG) process.stderr.write(`${Date.now() % 100000} ${req.method} ${req.url}\n`);
    const parts = url.pathname.split('/').map(decodeURIComponent);
    if (req.method === 'POST' && parts[1] === 'report' && parts.length === 4) {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const key = `${parts[2]}/${parts[3]}`;
        let body;
        try {
          body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
        } catch (e) {
          body = { failed: `unreadable report: ${e.message}` };
        }
        reports.set(key, body);
        for (const resolve of reportWaiters.get(key) || []) resolve(body);
        reportWaiters.delete(key);
        res.writeHead(204);
        res.end();
      });
      return;
    }
    if (req.method === 'GET' && parts[1] === 'gate' && parts.length === 4) {
      const gate = gateOf(`${parts[2]}/${parts[3]}`);
      res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
      if (gate.text !== null) res.end(gate.text);
      else gate.waiting.push(res);
      return;
    }
    const name = path.basename(url.pathname);
    const file = path.join(PAGES, name);
    if (req.method !== 'GET' || !TYPES[path.extname(name)] || !fs.existsSync(file)) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const headers = { 'Content-Type': TYPES[path.extname(name)], 'Cache-Control': 'no-store' };
    if (url.searchParams.get('suite') === 'fallback') headers['Content-Security-Policy'] = FALLBACK_CSP;
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  });
  server.listen(port, '::');
  await once(server, 'listening');

  return {
    // The report `name` of run `run`; a "failed" report of that run, or the
    // process ending (`exited`, a promise), rejects.
    report(run, name, { timeoutMs = 120000, exited } = {}) {
      const wait = (key) => new Promise((resolve) => {
        if (reports.has(key)) return resolve(reports.get(key));
        if (!reportWaiters.has(key)) reportWaiters.set(key, []);
        reportWaiters.get(key).push(resolve);
      });
      let timer;
      const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`run ${run}: no report "${name}" within ${timeoutMs} ms`)), timeoutMs);
        // A wait left behind (the report of a call never answered, from an
        // application already stopped) must not hold the runner's end; the
        // listening server keeps it alive while a run is on.
        timer.unref();
      });
      const failed = wait(`${run}/failed`).then((body) => {
        throw new Error(`run ${run}: the page failed: ${body.error}`);
      });
      const races = [wait(`${run}/${name}`), timeout, failed];
      if (exited) {
        races.push(exited.then((how) => {
          throw new Error(`run ${run}: the process ended (${JSON.stringify(how)}) before "${name}"`);
        }));
      }
      return Promise.race(races).finally(() => clearTimeout(timer));
    },
    open(run, name, text = 'open') {
      const gate = gateOf(`${run}/${name}`);
      gate.text = text;
      for (const res of gate.waiting.splice(0)) res.end(text);
    },
    async close() {
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}

module.exports = { startBenchServer };
