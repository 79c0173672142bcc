// The window and webview groups in the real application under Xvfb, at
// scale factors 1 and 2, with and without a window manager.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');

const size = (g) => [g.width, g.height];

test('window and webview queries from the capsule page', { timeout: 180000 }, async (t) => {
  for (const c of [{ scale: 1 }, { scale: 2 }, { scale: 1, wm: true }]) {
    await t.test(`scale ${c.scale}${c.wm ? ', window manager' : ''}`, async (t) => {
      const s = c.scale;
      const display = await h.startDisplay({ wm: c.wm });
      h.cleanup(t, () => display.stop());
      const server = await h.startServer({ capsule: 'window.html' });
      h.cleanup(t, () => server.close());
      const home = h.makeHome();
      h.cleanup(t, () => h.removeHome(home));
      const app = h.launchApp({ display, home, env: { GDK_SCALE: String(s) } });
      h.cleanup(t, () => app.stop());
      const id = await h.findWindow(display);

      const page = await server.report('queries');
      assert.equal(page.failed, undefined);
      const q = page.queries;
      const ok = (value) => ({ ok: value });
      assert.equal(page.dpr, s);
      assert.deepEqual(q.innerSize, ok({ width: 380 * s, height: 84 * s }));
      // Borderless: no frame.
      assert.deepEqual(q.outerSize, q.innerSize);
      assert.deepEqual(q.outerPosition, q.innerPosition);
      assert.deepEqual(q.scaleFactor, ok(s));
      const screen = {
        name: q.primary.ok.name,
        size: { width: 1920, height: 1080 },
        position: { x: 0, y: 0 },
        workArea: q.primary.ok.workArea,
        scaleFactor: s,
      };
      assert.deepEqual(Object.keys(q.primary.ok), ['name', 'size', 'position', 'workArea', 'scaleFactor']);
      assert.deepEqual(q.primary, ok(screen));
      assert.deepEqual(q.current, ok(screen));
      assert.deepEqual(q.available, ok([screen]));
      assert.deepEqual(q.fromPoint, ok(screen));
      assert.deepEqual(q.offScreen, ok(null));
      assert.deepEqual(q.title, ok('Murmurlet'));
      assert.ok(['light', 'dark'].includes(q.theme.ok), JSON.stringify(q.theme));
      assert.deepEqual(q.visible, ok(true));
      assert.deepEqual(q.decorated, ok(false));
      assert.deepEqual(q.resizable, ok(false));
      assert.deepEqual(q.maximized, ok(false));
      assert.deepEqual(q.toggle, ok(null));
      assert.deepEqual(q.other, { error: 'window not found' });
      assert.deepEqual(q.windows, ok(['main']));
      assert.deepEqual(q.webviews, ok([{ window_label: 'main', label: 'main' }]));
      assert.deepEqual(q.webviewSize, q.innerSize);
      assert.deepEqual(q.webviewPosition, ok({ x: 0, y: 0 }));
      assert.deepEqual(q.devtools, { error: 'Command internal_toggle_devtools not found' });
      assert.deepEqual(q.refused, { error: 'Command plugin:window|set_position not allowed by ACL' });
      assert.equal(typeof q.cursor.ok.x, 'number');
      assert.equal(typeof q.cursor.ok.y, 'number');
      // The position agrees with the X server's.
      const g = h.geometry(display, id);
      assert.deepEqual(q.innerPosition, ok({ x: g.x, y: g.y }));
      assert.deepEqual(q.onTop, ok(true));
      // It opened centred on the primary screen's work area.
      const work = q.primary.ok.workArea;
      assert.deepEqual(q.innerPosition, ok({
        x: work.position.x + (work.size.width - 380 * s) / 2,
        y: work.position.y + (work.size.height - 84 * s) / 2,
      }));

      assert.deepEqual(page.start, [380, 84]);
      assert.deepEqual(page.logical, ok(null));
      assert.deepEqual(page.afterLogical, { inner: [380, 300], size: ok({ width: 380 * s, height: 300 * s }) });
      assert.deepEqual(page.physical, ok(null));
      assert.deepEqual(page.afterPhysical, { inner: [380, 200], size: ok({ width: 380 * s, height: 200 * s }) });

      server.release('again');
      const again = await server.report('again');
      // The toggle left the capsule alone.
      assert.deepEqual(again.maximized, ok(false));
      assert.deepEqual(size(h.geometry(display, id)), [380 * s, 200 * s]);
      assert.deepEqual(again.size, ok({ width: 380 * s, height: 200 * s }));
      const now = h.geometry(display, id);
      assert.deepEqual(again.innerPosition, ok({ x: now.x, y: now.y }));

      app.child.kill('SIGTERM');
      assert.deepEqual(await app.exited, { code: 0, signal: null });
      assert.equal(app.stdout, '');
      assert.equal(app.stderr, '');
    });
  }
});
