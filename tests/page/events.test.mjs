import { test } from 'node:test';
import assert from 'node:assert/strict';
import { brand, createPage, plain } from './harness.mjs';

const REGISTRY = '__internal_unstable_listeners_object_id__';
const DISPATCH = '__internal_unstable_listeners_function_id__';

// What the application's listen script does in the page for one listener.
function listen(page, event, listenerId, handlerId, target = { kind: 'Any' }) {
  page.window.eval(`(function () {
    if (window['${REGISTRY}'] === undefined) {
      Object.defineProperty(window, '${REGISTRY}', { value: Object.create(null) });
    }
    const listeners = window['${REGISTRY}'];
    if (listeners['${event}'] === undefined) {
      Object.defineProperty(listeners, '${event}', { value: Object.create(null) });
    }
    Object.defineProperty(listeners['${event}'], '${listenerId}', {
      value: { target: ${JSON.stringify(target)}, handlerId: ${handlerId} },
      configurable: true,
    });
  })()`);
}

// What the application's emit script does, for listeners of the page's own
// origin.
function emit(page, event, payload, ids) {
  page.window.eval(`(function () { const fn = window['${DISPATCH}']; ` +
    `fn && fn({event: '${event}', payload: ${JSON.stringify(payload)}}, ${JSON.stringify(ids)}, ` +
    `${JSON.stringify(page.window.origin)}) })()`);
}

// Registers a page handler the way the client library does and records what
// it receives, copied at the time of the call.
function handler(page, log, name) {
  return page.internals.transformCallback((data) => log.push([name, plain(data), data]));
}

test('an emit reaches the listed listeners in order, sharing one event object', () => {
  const page = createPage();
  const log = [];
  listen(page, 'vireo://resize', 1, handler(page, log, 'a'));
  listen(page, 'vireo://resize', 2, handler(page, log, 'b'), { kind: 'WebviewWindow', label: 'main' });
  listen(page, 'other', 3, handler(page, log, 'c'));

  emit(page, 'vireo://resize', { width: 380, height: 76 }, [2, 99, 1]);
  const payload = { width: 380, height: 76 };
  assert.deepEqual(log.map(([name, data]) => [name, data]), [
    ['b', { event: 'vireo://resize', payload, id: 2 }],
    ['a', { event: 'vireo://resize', payload, id: 1 }],
  ]);
  assert.equal(log[0][2], log[1][2]);
  assert.deepEqual(page.warnings, []);
});

test('an emit finds nothing before the first listen or for an unheard event', () => {
  const page = createPage();
  emit(page, 'anything', null, [0]);
  page.window[brand.kEventPluginInternals].unregisterListener('anything', 0);
  listen(page, 'heard', 0, page.internals.transformCallback(() => assert.fail('not this one')));
  emit(page, 'unheard', null, [0]);
  emit(page, 'heard', null, []);
  assert.deepEqual(page.warnings, []);
});

test('unregisterListener drops the handler but keeps the registry entry', () => {
  const page = createPage();
  const log = [];
  const handlerId = handler(page, log, 'a');
  listen(page, 'tick', 5, handlerId);
  const { unregisterListener } = page.window[brand.kEventPluginInternals];

  unregisterListener('tick', 99);
  unregisterListener('never', 5);
  emit(page, 'tick', 1, [5]);
  assert.equal(log.length, 1);

  unregisterListener('tick', 5);
  assert.equal(page.internals.callbacks.has(handlerId), false);
  assert.equal(page.window[REGISTRY].tick[5].handlerId, handlerId);
  emit(page, 'tick', 2, [5]);
  assert.equal(log.length, 1);
  assert.equal(page.warnings.length, 1, 'the late emit only warns');
});
