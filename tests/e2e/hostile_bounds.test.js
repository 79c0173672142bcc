// Hostile pages against the real application under Xvfb: single requests
// that would make the application work for minutes or draw millions of menu
// entries. Each is refused with its text, and the application goes on
// answering.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');

const TIMEOUT = 120000;

async function finish(app) {
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stdout, '');
  assert.equal(app.stderr, '');
}

test('a huge path resolve is refused and a call made meanwhile is answered', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await h.withApp(t, { capsule: 'hostile-bounds-path.html' });
  const page = await server.report('bounds-path', { timeoutMs: 60000 });
  assert.equal(page.failed, undefined);
  assert.deepEqual(page.small, { ok: '1.0.0' });
  assert.deepEqual(page.resolved, { error: 'request body is larger than 1048576 bytes' });
  assert.deepEqual(page.joined, { ok: 'z' });
  assert.deepEqual(page.afterwards, { ok: '/tmp/x' });
  await finish(app);
});

test('a menu that would draw a million entries is not installed and the menu goes on working', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await h.withApp(t, { capsule: 'hostile-bounds-menu.html' });
  const page = await server.report('bounds-menu', { timeoutMs: 60000 });
  assert.equal(page.failed, undefined);
  const tooLarge = { error: 'menu too large: it would show more than 10000 entries with its submenus expanded' };
  assert.deepEqual(page.appMenu, tooLarge);
  assert.deepEqual(page.windowMenu, tooLarge);
  assert.deepEqual(page.popup, tooLarge);
  assert.equal(page.sharedOk, true);
  assert.deepEqual(page.grow, tooLarge);
  assert.equal(page.count, 2);
  assert.deepEqual(page.setText, { ok: null });
  assert.deepEqual(page.text, { ok: 'Five' });
  assert.deepEqual(page.version, { ok: '1.0.0' });
  await finish(app);
});
