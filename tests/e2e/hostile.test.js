// Hostile pages against the real application under Xvfb: a sandboxed
// document of the product's address, listeners after the invoke key, and
// bodies over the limit.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');

const TIMEOUT = 120000;
const CSP_BLOCKING_IPC = "connect-src 'self'";

async function withApp(t, { capsule, headers = {} }) {
  const display = await h.startDisplay();
  t.after(() => display.stop());
  const server = await h.startServer({ capsule, headers });
  t.after(() => server.close());
  const home = h.makeHome();
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  const app = h.launchApp({ display, home });
  t.after(() => app.stop());
  const id = await h.findWindow(display, 'Murmurlet');
  return { display, server, app, id };
}

async function finish(app, { stderr = '' } = {}) {
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stdout, '');
  assert.equal(app.stderr, stderr);
}

test('a sandboxed document of the product address cannot use the fallback', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await withApp(t, {
    capsule: 'sandboxed.html',
    // 'self' names no address for an opaque origin: the server is named.
    headers: { '/sandboxed.html': { 'Content-Security-Policy': "sandbox allow-scripts; connect-src http://localhost:3000" } },
  });
  const page = await server.report('sandboxed');
  assert.equal(page.failed, undefined);
  assert.equal(page.origin, 'null');
  assert.equal(page.href, 'http://localhost:3000/capsule');
  // It went through the relay, and nothing came back: no answer, no resize.
  assert.equal(page.relayed, 1);
  assert.equal(page.outcome, 'pending');
  assert.deepEqual(page.inner, [380, 84]);
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0], /falling back/);
  await finish(app);
});

test('no page listener sees the invoke key on the fallback', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await withApp(t, {
    capsule: 'key-hidden.html',
    headers: { '/key-hidden.html': { 'Content-Security-Policy': CSP_BLOCKING_IPC } },
  });
  const page = await server.report('key-hidden');
  assert.equal(page.failed, undefined);
  // Both calls were answered through the fallback ...
  assert.deepEqual(page.first, { ok: null });
  assert.deepEqual(page.second, { error: 'Command no_such_command not found' });
  assert.equal(page.relayed, 2);
  // ... and what the page's listeners saw never held the key's field.
  assert.equal(page.details, 4);
  assert.equal(page.keyField, 0);
  await finish(app);
});

test('a body over the limit is refused and the application goes on', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await withApp(t, { capsule: 'oversized.html' });
  const page = await server.report('oversized');
  assert.equal(page.failed, undefined);
  assert.deepEqual(page.oversized, { error: 'request body is larger than 67108864 bytes' });
  assert.equal(page.wrongKey, 'pending');
  assert.deepEqual(page.afterwards, { ok: null });
  assert.equal(page.relayed, 0);
  await finish(app, { stderr: 'invoke key mismatch: an invocation was dropped without an answer\n' });
});
