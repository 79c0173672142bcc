// The default application menu's shortcuts and the page's own menus in the
// real application under Xvfb with openbox: keys pressed and items clicked
// with xdotool.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFileSync, spawn } = require('node:child_process');
const h = require('./harness.js');

const xdotool = (display, ...args) => execFileSync('xdotool', args, { env: display.env, timeout: 10000 }).toString();

async function withApp(t, capsule) {
  const display = await h.startDisplay({ wm: true });
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const app = h.launchApp({ display, home });
  h.cleanup(t, () => app.stop());
  const id = await h.findWindow(display);
  return { display, server, app, id };
}

// Keys go to the capsule once it has the keyboard focus.
function press(display, id, keys) {
  xdotool(display, 'windowactivate', '--sync', id);
  xdotool(display, 'key', '--clearmodifiers', keys);
}

const stillRunning = (app) => app.child.exitCode === null && app.child.signalCode === null;

test('Ctrl+W closes the capsule and the application ends with 0', h.runs(1), async (t) => {
  const { display, server, app, id } = await withApp(t, 'loaded.html');
  await server.report('loaded');
  press(display, id, 'ctrl+w');
  const end = await Promise.race([app.exited, h.sleep(20000).then(() => 'still running')]);
  assert.deepEqual(end, { code: 0, signal: null });
  assert.equal(app.stdout, '');
});

test('a close-request listener keeps the capsule open on Ctrl+W; Ctrl+Q still quits with 0', h.runs(1), async (t) => {
  const { display, server, app, id } = await withApp(t, 'menus-hold.html');
  assert.equal(typeof (await server.report('listening')).ok, 'number');
  press(display, id, 'ctrl+w');
  await server.report('close-requested');
  await h.sleep(1000);
  assert.ok(stillRunning(app));
  assert.ok(h.windowExists(display));
  press(display, id, 'ctrl+q');
  const end = await Promise.race([app.exited, h.sleep(20000).then(() => 'still running')]);
  assert.deepEqual(end, { code: 0, signal: null });
});

test('copy, paste and undo in the page; Ctrl+= zooms nothing', h.runs(1), async (t) => {
  const { display, server, id } = await withApp(t, 'menus-edit.html');
  assert.deepEqual(await server.report('selected'), { selection: 'murmur softly' });
  press(display, id, 'ctrl+c');
  server.release('copied');
  await server.report('focused');
  press(display, id, 'ctrl+v');
  // The paste lands on the page's next turn.
  await h.sleep(500);
  server.release('pasted');
  assert.deepEqual(await server.report('pasted'), { value: 'murmur softly' });
  press(display, id, 'ctrl+z');
  await h.sleep(500);
  server.release('undone');
  assert.deepEqual(await server.report('undone'), { value: '' });
  press(display, id, 'ctrl+equal');
  await h.sleep(500);
  server.release('zoomed');
  const zoomed = await server.report('zoomed');
  assert.equal(zoomed.after, zoomed.before);
  assert.equal(zoomed.dpr, 1);
  // The menu took the editing shortcuts before the page saw them.
  assert.equal(zoomed.keys.filter((k) => ['ctrl+c', 'ctrl+v', 'ctrl+z'].includes(k)).length, 0, zoomed.keys.join());
});

test('a window menu the page built: a click on the bar sends the item id; an open submenu shows changes', h.runs(1), async (t) => {
  const { display, server, id } = await withApp(t, 'menus-bar.html');
  const installed = await server.report('installed');
  assert.equal(installed.failed, undefined);
  assert.deepEqual(installed.previous, { ok: null });
  assert.equal(installed.item.ok[1], 'greet');
  // The bar is drawn on the window's next frame.
  await h.sleep(1000);
  const g = h.geometry(display, id);
  xdotool(display, 'mousemove', '--sync', String(g.x + 20), String(g.y + 10));
  xdotool(display, 'click', '1');
  assert.deepEqual(await server.report('clicked'), { id: 'greet' });

  // Tools, right of Greet, opens its submenu below the bar.
  xdotool(display, 'mousemove', '--sync', String(g.x + 70), String(g.y + 10));
  xdotool(display, 'click', '1');
  await h.until('the Tools submenu', () => windowsBelow(display, g, id).length > 0);
  server.release('grow');
  assert.deepEqual(await server.report('grown'), { disabled: { ok: null }, appended: { ok: null } });
  await h.sleep(300);
  // Go is disabled now and skipped: the first Down selects Stay, the second
  // the item appended while the submenu was open.
  xdotool(display, 'key', 'Down', 'Down', 'Return');
  assert.deepEqual(await server.report('clicked', { index: 1 }), { id: 'more' });

  // A shortcut given to an item already on the bar works at once.
  server.release('shortcut');
  assert.deepEqual(await server.report('shortcut'), { shortcut: { ok: null } });
  press(display, id, 'ctrl+shift+g');
  assert.deepEqual(await server.report('clicked', { index: 2 }), { id: 'greet' });
});

// Mapped windows other than the capsule that start below its top edge, at
// its left part: the submenus of its menu bar.
function windowsBelow(display, g, except) {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { env: display.env, timeout: 10000 }).toString();
  const found = [];
  for (const line of tree.split('\n')) {
    const match = /^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$/.exec(line);
    if (!match || match[1] === except) continue;
    const [wx, wy] = [Number(match[6]), Number(match[7])];
    if (wx < g.x || wx > g.x + 200 || wy < g.y + 10 || wy > g.y + 60) continue;
    const info = execFileSync('xwininfo', ['-id', match[1]], { env: display.env, timeout: 10000 }).toString();
    if (info.includes('IsViewable')) found.push({ id: match[1], x: wx, y: wy });
  }
  return found;
}

// Mapped windows other than the capsule whose top-left is near (x, y).
function windowsNear(display, x, y, except) {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { env: display.env, timeout: 10000 }).toString();
  const found = [];
  for (const line of tree.split('\n')) {
    const match = /^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$/.exec(line);
    if (!match || match[1] === except) continue;
    const [wx, wy] = [Number(match[6]), Number(match[7])];
    if (Math.abs(wx - x) > 6 || Math.abs(wy - y) > 6) continue;
    const info = execFileSync('xwininfo', ['-id', match[1]], { env: display.env, timeout: 10000 }).toString();
    if (info.includes('IsViewable')) found.push({ id: match[1], x: wx, y: wy, width: Number(match[2]), height: Number(match[3]) });
  }
  return found;
}

test('a context menu shows at its logical position and its click reaches the channel', h.runs(1), async (t) => {
  const { display, server, id } = await withApp(t, 'menus-popup.html');
  await server.report('ready');
  const g = h.geometry(display, id);
  server.release('show');
  const shown = await server.report('shown');
  assert.equal(shown.failed, undefined);
  assert.deepEqual(shown.shown, { ok: null });
  const [popup] = await h.until('the context menu', () => {
    const near = windowsNear(display, g.x + 40, g.y + 30, id);
    return near.length ? near : undefined;
  });
  assert.ok(Math.abs(popup.x - (g.x + 40)) <= 6 && Math.abs(popup.y - (g.y + 30)) <= 6, JSON.stringify({ popup, g }));
  // The first item is at the top of the menu.
  xdotool(display, 'mousemove', '--sync', String(popup.x + 20), String(popup.y + 12));
  await h.sleep(200);
  xdotool(display, 'click', '1');
  assert.deepEqual(await server.report('clicked'), { id: 'pick' });

  // Shown again, away from the pointer, it changes while open: Pick is
  // disabled and Late appended. Down skips Pick; a second Down reaches Late.
  xdotool(display, 'mousemove', '--sync', String(g.x + 300), String(g.y + 5));
  server.release('again');
  assert.deepEqual(await server.report('shown-again'), { again: { ok: null } });
  await h.until('the context menu again', () => windowsNear(display, g.x + 40, g.y + 30, id).length > 0);
  server.release('grow');
  assert.deepEqual(await server.report('grown'), { disabled: { ok: null }, appended: { ok: null } });
  await h.sleep(300);
  xdotool(display, 'key', 'Down', 'Down', 'Return');
  assert.deepEqual(await server.report('clicked', { index: 1 }), { id: 'late' });
});

test('the client library: a window menu with a submenu of check, icon and standard items, and a context menu', h.runs(1), async (t) => {
  const { display, server, id } = await withApp(t, 'menus-client.html');
  const built = await server.report('built');
  assert.deepEqual(built, {
    previous: null,
    kinds: ['Check', 'Icon', 'Icon', 'Predefined', 'Predefined'],
    ids: ['wrap', 'pic', 'home'],
    texts: ['Copy it', 'Picture', 'Home', 'Tools'],
    checked: false,
    classes: ['CheckMenuItem', 'IconMenuItem', 'IconMenuItem', 'PredefinedMenuItem', 'PredefinedMenuItem'],
  });
  await h.sleep(1000);
  const g = h.geometry(display, id);
  // A move with --sync to where the pointer already is never returns: come
  // in from one pixel aside.
  const click = (x, y) => {
    xdotool(display, 'mousemove', '--sync', String(x + 1), String(y));
    xdotool(display, 'mousemove', '--sync', String(x), String(y));
    xdotool(display, 'click', '1');
  };
  let actions = 0;
  const nextAction = () => server.report('action', { index: actions++ });
  // Opens Tools on the bar; resolves with its submenu's window.
  const openTools = async () => {
    click(g.x + 70, g.y + 10);
    const [submenu] = await h.until('the Tools submenu', () => {
      const below = windowsBelow(display, g, id);
      return below.length ? below : undefined;
    });
    await h.sleep(200);
    return submenu;
  };

  click(g.x + 20, g.y + 10);
  assert.deepEqual(await nextAction(), { id: 'hello' });

  // The check item toggles on each click, and isChecked follows it.
  for (const checked of [true, false]) {
    const submenu = await openTools();
    click(submenu.x + 30, submenu.y + 12);
    assert.deepEqual(await nextAction(), { id: 'wrap', checked });
  }

  // Both icon items reach their action.
  for (const [downs, item] of [[2, 'pic'], [3, 'home']]) {
    await openTools();
    xdotool(display, 'key', ...Array(downs).fill('Down'), 'Return');
    assert.deepEqual(await nextAction(), { id: item });
  }

  // The standard Copy item (the last one) copies the page's selection.
  await openTools();
  xdotool(display, 'key', 'Up', 'Return');
  server.release('paste');
  await server.report('focused');
  press(display, id, 'ctrl+v');
  await h.sleep(500);
  server.release('pasted');
  assert.deepEqual(await server.report('pasted'), { value: 'murmur softly' });

  // A context menu at a logical position, away from the pointer.
  xdotool(display, 'mousemove', '--sync', String(g.x + 300), String(g.y + 70));
  server.release('popup');
  assert.deepEqual(await server.report('popped'), { ok: true });
  const [popup] = await h.until('the context menu', () => {
    const near = windowsNear(display, g.x + 60, g.y + 40, id);
    return near.length ? near : undefined;
  });
  assert.ok(Math.abs(popup.x - (g.x + 60)) <= 6 && Math.abs(popup.y - (g.y + 40)) <= 6, JSON.stringify({ popup, g }));
  await h.sleep(200);
  click(popup.x + 20, popup.y + 12);
  assert.deepEqual(await nextAction(), { id: 'ctx' });
  assert.equal(server.reports.get('page-error'), undefined);
});

test('F11, Zoom and Toggle Full Screen leave the capsule, which is not resizable, as it is', h.runs(1), async (t) => {
  const { display, server, id } = await withApp(t, 'menus-fixed.html');
  const ready = await server.report('ready');
  assert.equal(ready.failed, undefined);
  assert.equal(ready.menu.ok.length, 2);
  await h.sleep(1000);
  // What the capsule asks the window manager for: a state change is a client
  // message to the root window, seen by every client listening there. The
  // window manager may refuse a window of fixed size more than it is asked
  // (openbox never maximizes one), so the asking is watched too.
  const watcher = spawn('xev', ['-root', '-event', 'substructure'], { env: display.env, stdio: ['ignore', 'pipe', 'ignore'] });
  h.cleanup(t, () => watcher.kill());
  let asked = '';
  watcher.stdout.on('data', (d) => (asked += d));
  await h.sleep(500);
  const before = { geometry: h.geometry(display, id), state: h.property(display, id, '_NET_WM_STATE') };
  assert.doesNotMatch(before.state, /FULLSCREEN|MAXIMIZED/);
  const unchanged = async (what) => {
    // Openbox answers a full-screen or maximize request at once; give it time.
    await h.sleep(1500);
    const now = { geometry: h.geometry(display, id), state: h.property(display, id, '_NET_WM_STATE') };
    assert.deepEqual(now, before, what);
    const stateAsked = asked.split('\n\n').filter((event) => /_NET_WM_STATE\)/.test(event) &&
      Number((/ClientMessage event, .* window (0x[0-9a-f]+)/.exec(event) || [])[1]) === Number(id));
    assert.deepEqual(stateAsked, [], `${what}: a state change of the capsule was asked for`);
  };
  press(display, id, 'F11');
  await unchanged('after F11');
  // Each standard item from a context menu at 40,30: Zoom on top, then
  // Toggle Full Screen.
  const g = before.geometry;
  for (const [round, index] of [['zoom', 0], ['full', 1]]) {
    xdotool(display, 'mousemove', '--sync', String(g.x + 300), String(g.y + 5));
    server.release(round);
    assert.deepEqual((await server.report(round)).shown, { ok: null });
    const [popup] = await h.until('the context menu', () => {
      const near = windowsNear(display, g.x + 40, g.y + 30, id);
      return near.length ? near : undefined;
    });
    xdotool(display, 'mousemove', '--sync', String(popup.x + 20), String(Math.round(popup.y + (popup.height * (2 * index + 1)) / 4)));
    await h.sleep(200);
    xdotool(display, 'click', '1');
    await h.until('the context menu to close', () => windowsNear(display, g.x + 40, g.y + 30, id).length === 0);
    await unchanged(`after the ${round} item`);
  }
});
