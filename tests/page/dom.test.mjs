import { test } from 'node:test';
import assert from 'node:assert/strict';
import { brand, createPage, ipcResponse, settle } from './harness.mjs';

const commandOf = (request) => decodeURIComponent(request.url.slice('ipc://localhost/'.length));
const sent = (page) => page.fetches.map((request) => [commandOf(request), request.body]);

const DRAG = brand.kDragRegionAttribute;
const DRAG_PAGE = `<!doctype html><html><body>
  <div id="bar" ${DRAG}><span id="child">title</span></div>
  <div id="empty" ${DRAG}=""></div>
  <div id="off" ${DRAG}="false"><span id="offChild"></span><span id="own" ${DRAG}="yes"></span></div>
  <div id="plain"></div>
</body></html>`;

function mouse(page, type, target, { button = 0, detail = 1, x = 10, y = 5 } = {}) {
  const { window } = page;
  const event = new window.MouseEvent(type, {
    bubbles: true, cancelable: true, button, detail, clientX: x, clientY: y,
  });
  const notCancelled = window.document.getElementById(target).dispatchEvent(event);
  return { prevented: !notCancelled };
}

test('drag regions', async (t) => {
  const START = [['plugin:window|start_dragging', '{}']];
  const MAXIMIZE = [['plugin:window|internal_toggle_maximize', '{}']];
  const cases = [
    // [name, [event type, element id, event options]..., commands sent]
    ['single click starts dragging', [['mousedown', 'bar']], START],
    ['an empty attribute value counts', [['mousedown', 'empty']], START],
    ['any value but "false" counts', [['mousedown', 'own']], START],
    ['"false" is not a drag region', [['mousedown', 'off']], []],
    ['children of "false" are not either', [['mousedown', 'offChild']], []],
    ['children of a drag region are not, by themselves', [['mousedown', 'child']], []],
    ['an element without the attribute', [['mousedown', 'plain']], []],
    ['right button', [['mousedown', 'bar', { button: 2 }]], []],
    ['triple click', [['mousedown', 'bar', { detail: 3 }]], []],
    ['double click sends nothing on mousedown', [['mousedown', 'bar', { detail: 2 }]], []],
    ['double click released at the same point maximizes',
      [['mousedown', 'bar', { detail: 2 }], ['mouseup', 'bar', { detail: 2 }]], MAXIMIZE],
    ['double click released one pixel away',
      [['mousedown', 'bar', { detail: 2 }], ['mouseup', 'bar', { detail: 2, x: 11 }]], []],
    ['double click released over an element that is no drag region',
      [['mousedown', 'bar', { detail: 2 }], ['mouseup', 'off', { detail: 2 }]], []],
    ['double click released with the right button',
      [['mousedown', 'bar', { detail: 2 }], ['mouseup', 'bar', { detail: 2, button: 2 }]], []],
    ['single click released', [['mousedown', 'bar'], ['mouseup', 'bar']], START],
  ];
  for (const [name, events, commands] of cases) {
    await t.test(name, async () => {
      const page = createPage({ html: DRAG_PAGE });
      const seenByPage = [];
      page.window.document.addEventListener('mousedown', () => seenByPage.push('mousedown'));
      const results = events.map(([type, target, options]) => mouse(page, type, target, options));
      await settle();
      assert.deepEqual(sent(page), commands);

      // The mousedown that starts a drag is taken away from the page.
      const startsDrag = commands === START;
      assert.equal(results[0].prevented, startsDrag);
      assert.equal(seenByPage.length, startsDrag ? 0 : 1);
    });
  }
});

test('window.print asks the application and returns its promise', async () => {
  const refusal = 'Command plugin:webview|print not allowed by ACL';
  const page = createPage({
    answer: () => ipcResponse({ kind: 'error', body: JSON.stringify(refusal) }),
  });
  await assert.rejects(page.window.eval('window.print()'), (reason) => reason === refusal);
  assert.deepEqual(sent(page), [['plugin:webview|print', '{}']]);
});

function key(page, keyName, modifiers = {}) {
  page.window.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: keyName, bubbles: true, ...modifiers }));
}

function wheel(page, deltaY, modifiers = {}) {
  const event = new page.window.WheelEvent('mousewheel', { deltaY, cancelable: true, bubbles: true, ...modifiers });
  page.window.document.body.dispatchEvent(event);
  return event.defaultPrevented;
}

const zoomLevels = (page) =>
  page.fetches.map((request) => {
    assert.equal(commandOf(request), 'plugin:webview|set_webview_zoom');
    return JSON.parse(request.body).value;
  });

function assertLevels(actual, expected) {
  assert.equal(actual.length, expected.length, `levels ${actual}`);
  expected.forEach((level, i) => assert.ok(Math.abs(actual[i] - level) < 1e-9, `levels ${actual}`));
}

test('zoom hotkeys', async (t) => {
  const ctrl = { ctrlKey: true };
  const cases = [
    ['in and out', [['=', ctrl], ['+', ctrl], ['-', ctrl], ['0', ctrl]], [1.2, 1.4, 1.2, 1]],
    ['without the modifier', [['=', {}], ['-', { shiftKey: true }]], []],
    ['the Command key is not the modifier here', [['=', { metaKey: true }]], []],
    ['other keys', [['a', ctrl], ['9', ctrl]], []],
    ['lower limit', Array(6).fill(['-', ctrl]), [0.8, 0.6, 0.4, 0.2, 0.2, 0.2]],
    ['upper limit', Array(47).fill(['=', ctrl]), [...Array(45).keys()].map((i) => 1.2 + i * 0.2).concat([10, 10])],
  ];
  for (const [name, keys, levels] of cases) {
    await t.test(name, async () => {
      const page = createPage({ zoomHotkeys: true });
      for (const [k, modifiers] of keys) key(page, k, modifiers);
      await settle();
      assertLevels(zoomLevels(page), levels);
    });
  }

  await t.test('on macOS the Command key is the modifier', async () => {
    const page = createPage({ zoomHotkeys: true, osName: 'macos' });
    key(page, '=', { metaKey: true });
    key(page, '=', ctrl);
    await settle();
    assertLevels(zoomLevels(page), [1.2]);
  });

  await t.test('Control + wheel zooms and keeps the page from scrolling', async () => {
    const page = createPage({ zoomHotkeys: true });
    assert.equal(wheel(page, -3, ctrl), true);
    assert.equal(wheel(page, -3, ctrl), true);
    assert.equal(wheel(page, 3, ctrl), true);
    assert.equal(wheel(page, 0, ctrl), true);
    assert.equal(wheel(page, -3), false);
    await settle();
    assertLevels(zoomLevels(page), [1.2, 1.4, 1.2, 1]);
  });

  await t.test('not installed unless asked for', async () => {
    const page = createPage();
    key(page, '=', ctrl);
    assert.equal(wheel(page, -3, ctrl), false);
    await settle();
    assert.deepEqual(page.fetches, []);
  });
});
