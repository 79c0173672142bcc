// Shell events and the web view's answers to page requests, in the real
// application under Xvfb.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { once } = require('node:events');
const h = require('./harness.js');

const DRAG_SOURCE = path.join(h.BUILD, 'vireo-e2e-drag-source');

// One display, server and application run for `capsule`, torn down with the test.
async function start(t, capsule, { wm = false, env = {}, headers = {} } = {}) {
  const display = await h.startDisplay({ wm });
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule, headers });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const app = h.launchApp({ display, home, env });
  h.cleanup(t, () => app.stop());
  const id = await h.findWindow(display);
  return { display, server, home, app, id };
}

// The visible top-level windows of a process.
function windowsOf(display, pid) {
  try {
    return h.x(display, 'xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// Another X client for a test, ended with it.
function startDragSource(t, display, files) {
  const child = spawn(DRAG_SOURCE, files, { env: display.env, stdio: 'ignore' });
  h.cleanup(t, async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill();
      await once(child, 'exit');
    }
  });
  return child;
}

test('a resize reaches the window listener in device pixels, not the web view listener', h.runs(2), async (t) => {
  for (const scale of [1, 2]) {
    await t.test(`scale ${scale}`, async (t) => {
      const { server, display, id } = await start(t, 'events-resize.html', { env: { GDK_SCALE: String(scale) } });
      const page = await server.report('resize');
      assert.deepEqual(page.resized, { ok: null });
      assert.ok(page.listen.every((l) => typeof l.ok === 'number'), JSON.stringify(page.listen));
      assert.equal(page.dpr, scale);
      // resize_window asks for 360 device pixels of height; the width stays
      // the capsule's 380 points.
      assert.deepEqual(page.heard.webviewWindow.at(-1), { width: 380 * scale, height: 360 });
      assert.deepEqual(page.heard.webview, []);
      // The expanded capsule is that size on the screen.
      const g = h.geometry(display, id);
      assert.deepEqual([g.width, g.height], [380 * scale, 360]);
    });
  }
});

test('a close request is refused while a window listener exists', h.runs(1), async (t) => {
  const { display, server, app, id } = await start(t, 'events-close-window.html');
  assert.equal(typeof (await server.report('listening')).ok, 'number');
  h.requestClose(display, id);
  assert.deepEqual(await server.report('heard'), { count: 1, payload: null });
  h.requestClose(display, id);
  assert.deepEqual(await server.report('heard', { index: 1 }), { count: 2, payload: null });
  await h.sleep(500);
  assert.equal(app.child.exitCode, null);
  assert.ok(h.windowExists(display));
});

test('a close request ends the process when only an Any listener exists', h.runs(1), async (t) => {
  const { display, server, app, id } = await start(t, 'events-close-any.html');
  assert.equal(typeof (await server.report('listening')).ok, 'number');
  h.requestClose(display, id);
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stderr, '');
});

test('window.open and target=_blank open nothing', h.runs(1), async (t) => {
  const { display, server, app, id } = await start(t, 'events-popups.html');
  const ready = await server.report('ready');
  const y = Math.floor(ready.height / 2);
  for (const x of [Math.floor(ready.width / 4), Math.floor((ready.width * 3) / 4)]) {
    h.x(display, 'xdotool', ['mousemove', '--window', id, String(x), String(y), 'click', '1']);
  }
  // Both clicks landed, as user gestures.
  assert.equal(await server.report('clicked'), 'blank');
  assert.deepEqual(await server.report('clicked', { index: 1 }), { open: 'null' });
  await h.sleep(2000);
  assert.equal(server.reports.get('loaded'), undefined);
  assert.deepEqual(windowsOf(display, app.child.pid), [id]);
});

test('a download link and an attachment save nothing', h.runs(1), async (t) => {
  const headers = { '/attachment.txt': { 'Content-Disposition': 'attachment; filename="kept.txt"' } };
  const display = await h.startDisplay();
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule: 'events-download.html', headers });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const downloads = path.join(home, 'Downloads');
  fs.mkdirSync(downloads);
  const app = h.launchApp({ display, home, env: { XDG_DOWNLOAD_DIR: downloads } });
  h.cleanup(t, () => app.stop());
  assert.equal(await server.report('clicked'), 'http://localhost:3000/capsule');
  assert.equal(await server.report('stayed'), 'http://localhost:3000/capsule');
  await h.sleep(1000);
  assert.deepEqual(fs.readdirSync(downloads), []);
  const saved = fs.readdirSync(home, { recursive: true }).filter((f) => /saved|kept|download\.txt|attachment/.test(f));
  assert.deepEqual(saved, []);
});

test('the microphone for the local page only', h.runs(1), async (t) => {
  const { server } = await start(t, 'events-media.html', { env: { VIREO_TEST_MOCK_CAPTURE: '1' } });
  assert.deepEqual(await server.report('media-local'), { ok: 1 });
  assert.deepEqual(await server.report('media-remote'), { error: 'NotAllowedError' });
});

test('a file dropped on the window reaches a drag-drop listener with its path', h.runs(1), async (t) => {
  const { display, server, home, id } = await start(t, 'events-drag.html');
  await server.report('listening');
  const file = path.join(home, 'a dropped file.txt');
  fs.writeFileSync(file, 'dropped');
  startDragSource(t, display, [file]);
  const source = await h.findWindow(display, 'drag-source');
  const target = h.geometry(display, id);
  const from = h.geometry(display, source);
  const move = (x, y) => h.x(display, 'xdotool', ['mousemove', String(x), String(y)]);
  move(from.x + 100, from.y + 100);
  h.x(display, 'xdotool', ['mousedown', '1']);
  // Past the drag threshold, then over to the capsule in steps.
  const to = { x: target.x + 50, y: target.y + 30 };
  for (let i = 1; i <= 10; i++) {
    move(Math.round(from.x + 100 + ((to.x - from.x - 100) * i) / 10), Math.round(from.y + 100 + ((to.y - from.y - 100) * i) / 10));
    await h.sleep(100);
  }
  move(to.x + 1, to.y);
  await h.sleep(300);
  h.x(display, 'xdotool', ['mouseup', '1']);
  const page = await server.report('drop');
  const drop = page.seen.find(([kind]) => kind === 'drop')[1];
  assert.deepEqual(drop, { paths: [file], position: { x: 51, y: 30 } });
  assert.deepEqual(page.seen[0], ['enter', { paths: [file], position: page.seen[0][1].position }]);
  assert.equal(page.pageDrops, 0);
  assert.equal(page.href, 'http://localhost:3000/capsule');
});

test('focus and blur when another window takes the focus', h.runs(1), async (t) => {
  const { display, server, id } = await start(t, 'events-focus.html', { wm: true });
  await server.report('listening');
  h.x(display, 'xdotool', ['windowactivate', '--sync', id]);
  startDragSource(t, display, []);
  const other = await h.findWindow(display, 'drag-source');
  h.x(display, 'xdotool', ['windowactivate', '--sync', other]);
  h.x(display, 'xdotool', ['windowactivate', '--sync', id]);
  const seen = await h.until('focus back', () => {
    const last = server.reports.get('focus')?.at(-1);
    const list = last && JSON.parse(last);
    return list && list.at(-1) === 'focus' && list.includes('blur') ? list : undefined;
  });
  // Blur when the other window took the focus, then focus again. (The
  // capsule may have had the focus before the page listened.)
  assert.deepEqual(seen.slice(-2), ['blur', 'focus']);
  // Never the same twice in a row.
  assert.ok(seen.every((e, i) => i === 0 || e !== seen[i - 1]), JSON.stringify(seen));
});
