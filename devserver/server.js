#!/usr/bin/env node
// The development server: serves the demo capsule page at /capsule on
// localhost:3000. The end-to-end tests start it in-process with their own
// scenario pages and read what those pages report back.
'use strict';

const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Resolves a URL path inside one of the roots; never outside them.
function resolveFile(roots, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  for (const root of roots) {
    const base = path.resolve(root);
    for (const candidate of [decoded, decoded + '.html', path.join(decoded, 'index.html')]) {
      const file = path.resolve(base, '.' + path.posix.normalize('/' + candidate));
      if (!file.startsWith(base + path.sep)) continue;
      try {
        if (fs.statSync(file).isFile()) return file;
      } catch {
        // try the next candidate
      }
    }
  }
  return null;
}

// Pages import the client library from /client/, straight from the repository.
const MOUNTS = { '/client/': path.join(__dirname, '..', 'client') };

// options: { roots: [dir...], rewrite(urlPath) -> urlPath, headers(urlPath) -> extra headers,
//            onReport(name, body) }
function createServer(options = {}) {
  const roots = options.roots || [path.join(__dirname, 'public')];
  const mounted = (urlPath) => {
    for (const [prefix, dir] of Object.entries(MOUNTS)) {
      if (urlPath.startsWith(prefix)) return resolveFile([dir], urlPath.slice(prefix.length - 1));
    }
    return undefined;
  };
  return http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (req.method === 'POST' && url.pathname.startsWith('/report/')) {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const name = decodeURIComponent(url.pathname.slice('/report/'.length));
        if (options.onReport) options.onReport(name, Buffer.concat(chunks).toString('utf8'));
        res.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
        res.end();
      });
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { 'Content-Type': 'text/plain' });
      res.end('method not allowed');
      return;
    }
    const pathname = options.rewrite ? options.rewrite(url.pathname) : url.pathname;
    const fromMount = mounted(pathname);
    const file = fromMount === undefined ? resolveFile(roots, pathname) : fromMount;
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const headers = {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
      ...(options.headers ? options.headers(url.pathname) : {}),
    };
    res.writeHead(200, headers);
    if (req.method === 'HEAD') return res.end();
    fs.createReadStream(file).pipe(res);
  });
}

module.exports = { createServer };

if (require.main === module) {
  const port = Number(process.env.PORT || 3000);
  createServer().listen(port, '127.0.0.1', () => {
    process.stderr.write(`devserver: http://localhost:${port}/capsule\n`);
  });
}
