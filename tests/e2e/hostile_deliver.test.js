// Hostile pages against deliveries on the real application under Xvfb: what
// the application sends to the capsule page must reach no other document the
// window shows, even one that keeps the product's URL.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');

const TIMEOUT = 120000;

async function moveTo(display, id, x, y) {
  h.x(display, 'xdotool', ['windowmove', id, String(x), String(y)]);
  await h.until(`the window at ${x},${y}`, () => {
    const g = h.geometry(display, id);
    return g.x === x && g.y === y;
  });
}

test('a sandboxed document at the product address hears none of the capsule events', { timeout: TIMEOUT }, async (t) => {
  const { server, app, display, id } = await h.withApp(t, {
    capsule: 'hostile-deliver-home.html',
    headers: { '/hostile-deliver-sandboxed.html': { 'Content-Security-Policy': 'sandbox allow-scripts' } },
  });
  const home = await server.report('deliver-home');
  assert.equal(home.failed, undefined);
  assert.equal(typeof home.listener, 'number');

  // The capsule itself hears the move it listened for ...
  await moveTo(display, id, 200, 150);
  const moved = await server.report('deliver-home-moved');
  assert.equal(typeof moved.payload.x, 'number');

  // ... then leaves for the sandboxed page, which hears none of the later
  // ones, whatever it put under the registry's name.
  const sandboxed = await server.report('deliver-sandboxed-ready');
  assert.equal(sandboxed.origin, 'null');
  assert.equal(sandboxed.href, 'http://localhost:3000/hostile-deliver-sandboxed.html');
  await moveTo(display, id, 260, 190);
  await moveTo(display, id, 120, 80);
  server.release('moved');
  const result = await server.report('deliver-sandboxed');
  assert.equal(result.failed, undefined);
  assert.deepEqual(result, { heard: 0, first: null });

  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stdout, '');
});
