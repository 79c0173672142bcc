// The capsule on a Wayland desktop: GNOME's compositor (mutter, headless,
// with one 1280 x 800 virtual monitor) with its XWayland, and a Wayland
// compositor without any X display. The application is started as a GNOME
// Wayland session starts it: WAYLAND_DISPLAY set, and DISPLAY too when the
// session has an X server.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');

const ok = (value) => ({ ok: value });

// The compositor, the development server with `capsule` and the application,
// all ended with the test.
async function start(t, { x11, capsule = 'window.html', env = {} }) {
  const session = await h.startMutter({ x11 });
  h.cleanup(t, () => session.stop());
  const server = await h.startServer({ capsule });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const app = h.launchApp({ display: session, home, env });
  h.cleanup(t, () => app.stop());
  return { session, server, app };
}

async function ended(app) {
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stdout, '');
}

test('GNOME on Wayland: the capsule is an X11 client of XWayland, centred, kept above, undecorated', h.runs(1), async (t) => {
  const { session, server, app } = await start(t, { x11: true });
  const id = await h.findWindow(session).catch((error) => {
    throw new Error(`${error.message}; app stderr: ${JSON.stringify(app.stderr)}`);
  });
  const page = await server.report('queries');
  assert.equal(page.failed, undefined);
  const q = page.queries;
  // The virtual monitor, as the page is told of it.
  assert.deepEqual(q.primary.ok.size, { width: 1280, height: 800 });
  assert.deepEqual(q.scaleFactor, ok(1));
  assert.deepEqual(q.innerSize, ok({ width: 380, height: 84 }));
  assert.deepEqual(q.outerSize, q.innerSize);
  const work = q.primary.ok.workArea;
  assert.deepEqual(q.innerPosition, ok({
    x: work.position.x + (work.size.width - 380) / 2,
    y: work.position.y + (work.size.height - 84) / 2,
  }));
  assert.deepEqual(q.decorated, ok(false));
  assert.deepEqual(q.onTop, ok(true));
  // Seen from the X server: where the page says, and kept above by mutter.
  assert.deepEqual(q.innerPosition, ok({ x: h.geometry(session, id).x, y: h.geometry(session, id).y }));
  assert.match(h.property(session, id, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
  // No frame of the window manager's around it.
  // Motif hints: flags, functions, decorations, ...; flag 2 says the
  // decorations field counts, and it asks for none.
  const motif = h.property(session, id, '_MOTIF_WM_HINTS').split('=')[1].split(',').map((v) => Number(v.trim()));
  assert.ok((motif[0] & 2) !== 0 && motif[2] === 0, `_MOTIF_WM_HINTS ${motif}`);
  // A command changed the size: the page's two set_size calls.
  assert.deepEqual(page.afterLogical.size, ok({ width: 380, height: 300 }));
  assert.deepEqual(page.afterPhysical.size, ok({ width: 380, height: 200 }));
  server.release('again');
  assert.deepEqual((await server.report('again')).size, ok({ width: 380, height: 200 }));
  const g = h.geometry(session, id);
  assert.deepEqual([g.width, g.height], [380, 200]);
  t.diagnostic(`capsule at ${JSON.stringify(q.innerPosition.ok)} on ${JSON.stringify(q.primary.ok.size)}, then ${g.width} x ${g.height}`);
  await ended(app);
});

test('GNOME on Wayland with GDK_BACKEND=wayland set by the user: a Wayland client, as asked', h.runs(1), async (t) => {
  const { session, server, app } = await start(t, { x11: true, capsule: 'loaded.html', env: { GDK_BACKEND: 'wayland' } });
  const page = await server.report('loaded', { timeoutMs: 60000 });
  assert.equal(page.bridge, true);
  assert.deepEqual([page.innerWidth, page.innerHeight], [380, 84]);
  // The X server of the session has no window of it.
  assert.equal(h.windowExists(session), false);
  await ended(app);
});

test('a Wayland compositor without an X display: the capsule runs as a Wayland client', h.runs(1), async (t) => {
  const { server, app } = await start(t, { x11: false });
  const page = await server.report('queries', { timeoutMs: 60000 }).catch((error) => {
    throw new Error(`${error.message}; app stderr: ${JSON.stringify(app.stderr)}`);
  });
  assert.equal(page.failed, undefined);
  const q = page.queries;
  assert.deepEqual(q.innerSize, ok({ width: 380, height: 84 }));
  assert.deepEqual(q.visible, ok(true));
  assert.deepEqual(q.decorated, ok(false));
  assert.deepEqual(q.primary.ok.size, { width: 1280, height: 800 });
  assert.deepEqual(page.afterPhysical.size, ok({ width: 380, height: 200 }));
  await ended(app);
});
