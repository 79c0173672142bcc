// The real application under Xvfb: the capsule window, the page, and every
// way the process ends.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');

// One display, server and run of the app; always torn down.
async function withApp(t, { capsule = 'loaded.html', wm = false, env = {}, binary } = {}) {
  const display = await h.startDisplay({ wm });
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const app = h.launchApp({ display, home, env, binary });
  h.cleanup(t, () => app.stop());
  return { display, server, app };
}

test('the capsule opens centred, 380 x 84, undecorated, and loads the page', h.runs(1), async (t) => {
  const { display, server, app } = await withApp(t, { wm: true });
  const id = await h.findWindow(display);
  const page = await server.report('loaded');
  assert.equal(page.href, 'http://localhost:3000/capsule');
  assert.equal(page.bridge, true);
  assert.deepEqual([page.innerWidth, page.innerHeight], [380, 84]);
  // Under a window manager the position settles after the first configure.
  const settled = await h.until('centred position', () => {
    const g = h.geometry(display, id);
    return g.x === 770 && g.y === 498 ? g : undefined;
  });
  assert.deepEqual(settled, { x: 770, y: 498, width: 380, height: 84 });
  assert.match(h.property(display, id, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0$/);
  assert.match(h.property(display, id, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
  assert.match(h.property(display, id, 'WM_NAME'), /"Murmurlet"/);
  assert.match(h.property(display, id, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
  await app.stop();
  assert.equal(app.stdout, '');
});

test('under GDK_SCALE=2 the capsule is 760 x 168 device pixels', h.runs(1), async (t) => {
  const { display, server, app } = await withApp(t, { env: { GDK_SCALE: '2' } });
  const id = await h.findWindow(display);
  const page = await server.report('loaded');
  assert.equal(page.dpr, 2);
  assert.deepEqual([page.innerWidth, page.innerHeight], [380, 84]);
  // (1920 - 760) / 2 and (1080 - 168) / 2 device pixels.
  assert.deepEqual(h.geometry(display, id), { x: 580, y: 456, width: 760, height: 168 });
  await app.stop();
  assert.equal(app.stdout, '');
});

test('a close request from the window manager ends the process with status 0', h.runs(1), async (t) => {
  const { display, server, app } = await withApp(t);
  const id = await h.findWindow(display);
  await server.report('loaded');
  h.requestClose(display, id);
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stdout, '');
  assert.equal(app.stderr, '');
});

for (const signal of ['SIGTERM', 'SIGINT']) {
  test(`${signal} takes the quit path and ends with status 0`, h.runs(1), async (t) => {
    const { display, server, app } = await withApp(t);
    await h.findWindow(display);
    await server.report('loaded');
    app.child.kill(signal);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    assert.equal(app.stdout, '');
    assert.equal(app.stderr, '');
  });
}

test('local storage and cookies written by the page survive a restart', h.runs(2), async (t) => {
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  for (const [run, expected] of [[0, { before: null, cookie: '' }], [1, { before: 'written once', cookie: 'murmurlet=kept' }]]) {
    const display = await h.startDisplay();
    const server = await h.startServer({ capsule: 'storage.html' });
    const app = h.launchApp({ display, home });
    try {
      await h.findWindow(display);
      assert.deepEqual(await server.report('storage'), expected, `run ${run}`);
      // Let the web process flush what it wrote, then quit the normal way.
      await h.sleep(1500);
      app.child.kill('SIGTERM');
      assert.deepEqual(await app.exited, { code: 0, signal: null });
      assert.equal(app.stdout, '');
    } finally {
      await app.stop();
      await server.close();
      await display.stop();
    }
  }
});

test('a failing context build reports, shows no window and exits 101', h.runs(1), async (t) => {
  assert.ok(fs.existsSync(h.FAILING_CONTEXT_APP), 'the dev build makes murmurlet-failing-context');
  const { display, app } = await withApp(t, { binary: h.FAILING_CONTEXT_APP });
  assert.deepEqual(await app.exited, { code: 101, signal: null });
  const lines = app.stderr.trimEnd().split('\n');
  assert.equal(lines.length, 2, app.stderr);
  assert.match(lines[0], /^thread 'vireo-context' failed: context creation failed on purpose/);
  assert.equal(lines[1], 'vireo: the generated application context failed during creation');
  assert.equal(app.stdout, '');
  assert.equal(h.windowExists(display), false);
});
