// The large ways in, against the real application under Xvfb: a page of
// another origin in the capsule window (it has the bridge and the invoke
// key) sends what would cost the application most to read. Each is refused
// by what names the call before its body or message is read, and small
// calls are answered around them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');

const TIMEOUT = 300000;
const REFUSED = { error: 'Command resize_window not allowed by ACL' };

test('a page of another origin is refused before its large bodies and messages are read', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await h.withApp(t, { capsule: 'hostile-request-home.html' });
  const page = await server.report('hostile-request', { timeoutMs: 240000 });
  assert.equal(page.failed, undefined);
  assert.equal(page.origin, 'http://127.0.0.1:3000');
  // Parsed, the payload nested too deep would have been answered with the
  // parse failure; the access refusal came first.
  assert.deepEqual(page.largeIpc, REFUSED);
  assert.deepEqual(page.smallIpc, REFUSED);
  // Over the message limit: refused by its size, not parsed for its access.
  assert.deepEqual(page.largeRelay, { error: 'message is larger than 67108864 bytes' });
  assert.deepEqual(page.deepRelay, REFUSED);
  assert.deepEqual(page.smallRelay, REFUSED);
  assert.deepEqual(page.errors, ['message is larger than 67108864 bytes']);
  // A page the application could never admit has its requests to the
  // shell's schemes stopped in the web process: the large POST to the
  // application scheme, a read of it, and a large body with a made-up key,
  // which the application would drop unanswered, all fail there at once.
  const stopped = { failed: 'TypeError: Load failed' };
  assert.deepEqual(page.largePost, stopped);
  assert.deepEqual(page.get, stopped);
  assert.deepEqual(page.wrongKey, stopped);
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
});

test('a frame of another origin in the product page has its requests stopped, and the page\'s go on', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await h.withApp(t, { capsule: 'hostile-request-frame-home.html' });
  const page = await server.report('hostile-request-frame', { timeoutMs: 120000 });
  assert.equal(page.failed, undefined);
  // The frame's made-up key would have been dropped unanswered, and its
  // reads and posts of the application scheme answered (an opaque response
  // without CORS): each fails in the web process instead.
  const stopped = { failed: 'TypeError: Load failed' };
  assert.deepEqual(page.frame, { origin: 'http://127.0.0.1:3000', wrongKey: stopped, post: stopped, get: stopped });
  // The product page's own requests still reach the application.
  assert.deepEqual(page.version, { ok: '1.0.0' });
  assert.deepEqual(page.post, { status: 405, body: 'Method Not Allowed' });
  assert.deepEqual(page.get, { status: 500, body: 'asset not found: index.html' });
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
});
