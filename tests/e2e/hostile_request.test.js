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
  // The application scheme only serves reads: the large POST is refused by
  // its method, and a read is still answered (this build has no assets).
  assert.deepEqual(page.largePost, { status: 405, allow: 'GET, HEAD', body: 'Method Not Allowed' });
  assert.deepEqual(page.get, { status: 500, allow: null, body: 'asset not found: index.html' });
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
});
