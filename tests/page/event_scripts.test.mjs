// The listen and emit scripts exactly as the C++ listener table writes them
// (printed by the vireo-event-scripts tool of the build), evaluated in a page
// with the bridge installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { brand, createPage, plain } from './harness.mjs';
import { table } from './event_tool.mjs';

const REGISTRY = '__internal_unstable_listeners_object_id__';
const TIMEOUT = { timeout: 20_000 };

// Evaluates the scripts of one step's result in the pages, by web view label.
function evaluate(pages, result) {
  assert.ok(result.scripts, `a step failed: ${result.error}`);
  for (const [label, script] of result.scripts) pages[label].window.eval(script);
}

const listenStep = (event, target, handler, webview = 'main') => ({
  op: 'listen', webview, args: { event, target, handler },
});

// A page handler that records what it receives (copied) and the object itself.
function handler(page, log, name) {
  return page.internals.transformCallback((data) => log.push({ name, data: plain(data), raw: data }));
}

test('the listen script builds the page registry with the right property attributes', TIMEOUT, () => {
  const page = createPage();
  const handlerId = page.internals.transformCallback(() => {});
  const results = table([
    listenStep('vireo://resize', { kind: 'WebviewWindow', label: 'main' }, handlerId),
    listenStep('vireo://resize', { kind: 'Any' }, handlerId),
    listenStep('', { kind: 'App' }, handlerId),
  ]);
  results.forEach((result) => evaluate({ main: page }, result));
  assert.deepEqual(results.map((r) => r.id), [0, 1, 2]);

  const { window } = page;
  const registry = window[REGISTRY];
  assert.equal(Object.getPrototypeOf(registry), null);
  const global = Object.getOwnPropertyDescriptor(window, REGISTRY);
  assert.equal(global.writable, false);
  assert.equal(global.configurable, false);

  const perEvent = Object.getOwnPropertyDescriptor(registry, 'vireo://resize');
  assert.equal(perEvent.writable, false);
  assert.equal(perEvent.configurable, false);
  assert.equal(Object.getPrototypeOf(perEvent.value), null);
  assert.deepEqual(Object.keys(window.eval(`Object.getOwnPropertyDescriptors(window['${REGISTRY}'])`)),
    ['vireo://resize', '']);

  const entry = Object.getOwnPropertyDescriptor(registry['vireo://resize'], '0');
  assert.equal(entry.writable, false);
  assert.equal(entry.configurable, true);
  assert.deepEqual(plain(entry.value), { target: { kind: 'WebviewWindow', label: 'main' }, handlerId });
  assert.deepEqual(plain(registry['vireo://resize'][1]), { target: { kind: 'Any' }, handlerId });
  assert.deepEqual(plain(registry[''][2]), { target: { kind: 'App' }, handlerId });
});

test('an emit to a target runs exactly the handlers whose targets it reaches', TIMEOUT, () => {
  const page = createPage();
  const log = [];
  const targets = {
    any: { kind: 'Any' },
    anyLabel: { kind: 'AnyLabel', label: 'main' },
    app: { kind: 'App' },
    window: { kind: 'Window', label: 'main' },
    webview: { kind: 'Webview', label: 'main' },
    webviewWindow: { kind: 'WebviewWindow', label: 'main' },
    otherWindow: { kind: 'Window', label: 'other' },
  };
  const steps = Object.entries(targets).map(([name, target]) =>
    listenStep('ping', target, handler(page, log, name)));
  const emits = [
    { kind: 'AnyLabel', label: 'main' },
    { kind: 'App' },
    { kind: 'Window', label: 'main' },
    { kind: 'Any' },
  ];
  steps.push(...emits.map((target, i) => ({ op: 'emit_to', args: { target, event: 'ping', payload: i } })));
  steps.push({ op: 'emit', args: { event: 'ping' } });
  const results = table(steps);

  const listenIds = {};
  Object.keys(targets).forEach((name, i) => {
    evaluate({ main: page }, results[i]);
    listenIds[name] = results[i].id;
  });
  const reached = results.slice(Object.keys(targets).length).map((result) => {
    log.length = 0;
    assert.equal(result.scripts.length, 1, 'one script for the web view');
    evaluate({ main: page }, result);
    return log.map((entry) => entry.name);
  });
  assert.deepEqual(reached, [
    ['any', 'anyLabel', 'window', 'webview', 'webviewWindow'],
    ['any', 'app'],
    ['any', 'anyLabel', 'window'],
    Object.keys(targets),
    Object.keys(targets),
  ]);

  // Event data as the handlers see it: one object, its id rewritten per
  // handler; a missing payload is null.
  assert.deepEqual(log.map((entry) => entry.data), Object.keys(targets).map((name) => ({
    event: 'ping', payload: null, id: listenIds[name],
  })));
  assert.ok(log.every((entry) => entry.raw === log[0].raw));
  assert.deepEqual(page.warnings, []);
});

test('payloads arrive unchanged, whatever characters they hold', TIMEOUT, () => {
  const page = createPage();
  const log = [];
  const payloads = [
    "it's \"quoted\"",
    'back\\slash \\\' \\u0041',
    'line\u2028paragraph\u2029end',
    '</script><script>throw new Error("escaped")</script>',
    { '\u2028key': ['\'', '"', '\\', '\u2029'], nested: { deep: [null, true, -1.5, 1e300] } },
    { __proto__x: 1 },
    ['\u0000\u001f', '😀 ü 日本'],
    { big: 'x\''.repeat(20_000), list: Array.from({ length: 100 }, (_, i) => i) },
    12.5,
    null,
  ];
  const steps = [listenStep('data', { kind: 'Any' }, handler(page, log, 'h'))];
  steps.push(...payloads.map((payload) => ({ op: 'emit', args: { event: 'data', payload } })));
  const results = table(steps);
  results.forEach((result) => evaluate({ main: page }, result));
  assert.deepEqual(log.map((entry) => entry.data.payload), payloads);
  assert.deepEqual(page.errors, []);
});

test('a __proto__ member arrives as a member, not as the prototype', TIMEOUT, () => {
  const page = createPage();
  const log = [];
  const payload = JSON.parse('{"__proto__": {"polluted": "it\'s"}, "a": 1}');
  const results = table([
    listenStep('data', { kind: 'Any' }, handler(page, log, 'h')),
    { op: 'emit', args: { event: 'data', payload } },
  ]);
  results.forEach((result) => evaluate({ main: page }, result));
  const received = log[0].raw.payload;
  assert.equal(Object.getPrototypeOf(received), page.window.Object.prototype);
  assert.ok(Object.hasOwn(received, '__proto__'));
  assert.equal(received.polluted, undefined);
  assert.deepEqual(plain(Object.getOwnPropertyDescriptor(received, '__proto__').value), {
    polluted: "it's",
  });
});

test('text that is not UTF-8 in a payload arrives as U+FFFD', TIMEOUT, () => {
  const page = createPage();
  const log = [];
  const results = table([
    listenStep('data', { kind: 'Any' }, handler(page, log, 'h')),
    // An encoded lone surrogate, a stray byte, then "ok".
    { op: 'emit', args: { event: 'data' }, payloadHex: 'eda080ff6f6b' },
  ]);
  results.forEach((result) => evaluate({ main: page }, result));
  assert.equal(log[0].data.payload, '\ufffd\ufffd\ufffd\ufffdok');
});

test('event names: refused ones fail the call, the empty and non-ASCII ones work', TIMEOUT, () => {
  const page = createPage();
  const log = [];
  const results = table([
    listenStep('a b', { kind: 'Any' }, 1),
    listenStep("a'b", { kind: 'Any' }, 1),
    { op: 'emit', args: { event: 'x\u2028y' } },
    listenStep('', { kind: 'Any' }, handler(page, log, 'empty')),
    listenStep('ü:1', { kind: 'Any' }, handler(page, log, 'umlaut')),
    { op: 'emit', args: { event: '', payload: 1 } },
    { op: 'emit', args: { event: 'ü:1', payload: 2 } },
  ]);
  const refusal = 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.';
  assert.deepEqual(results.slice(0, 3), [
    { error: `invalid args \`event\` for command \`listen\`: ${refusal}` },
    { error: `invalid args \`event\` for command \`listen\`: ${refusal}` },
    { error: `invalid args \`event\` for command \`emit\`: ${refusal}` },
  ]);
  results.slice(3).forEach((result) => evaluate({ main: page }, result));
  assert.deepEqual(log.map((entry) => [entry.name, entry.data.event, entry.data.payload]), [
    ['empty', '', 1],
    ['umlaut', 'ü:1', 2],
  ]);
});

test('after unlisten the id is no longer listed; the page drops its handler itself', TIMEOUT, () => {
  const main = createPage();
  const other = createPage();
  const log = [];
  const first = handler(main, log, 'first');
  const results = table([
    listenStep('tick', { kind: 'Any' }, first),
    listenStep('tick', { kind: 'Any' }, handler(main, log, 'second')),
    listenStep('tick', { kind: 'Any' }, handler(other, log, 'other'), 'other'),
    { op: 'unlisten', args: { event: 'tick', eventId: 0 } },
    { op: 'emit', args: { event: 'tick', payload: 'after unlisten' } },
    { op: 'unlisten', args: { event: 'tick', eventId: 1 } },
    { op: 'unlisten', args: { event: 'tick', eventId: 2 } },
    { op: 'emit', args: { event: 'tick', payload: 'nobody' } },
  ]);
  const pages = { main, other };
  results.slice(0, 3).forEach((result) => evaluate(pages, result));
  assert.deepEqual(results[3], { scripts: [] }, 'unlisten evaluates nothing');

  evaluate(pages, results[4]);
  assert.deepEqual(log.map((entry) => entry.name), ['second', 'other']);
  assert.equal(results[4].scripts.length, 2);
  assert.match(results[4].scripts[0][1], /, \[1\], "https:\/\/murmurlet\.app"\) \}\)\(\)$/);

  // The page's own registry still holds listener 0 with its handler until
  // the page unregisters it.
  assert.equal(main.internals.callbacks.has(first), true);
  main.window[brand.kEventPluginInternals].unregisterListener('tick', 0);
  assert.equal(main.internals.callbacks.has(first), false);

  assert.deepEqual(results[7], { scripts: [] }, 'no listeners left: nothing evaluated');
});

test('a reloaded page ignores emits for the listeners of the old document', TIMEOUT, () => {
  const old = createPage();
  const log = [];
  const results = table([
    listenStep('tick', { kind: 'Any' }, handler(old, log, 'old')),
    { op: 'emit', args: { event: 'tick', payload: 1 } },
  ]);
  evaluate({ main: old }, results[0]);
  const reloaded = createPage();
  evaluate({ main: reloaded }, results[1]);
  assert.deepEqual(log, []);
  assert.deepEqual(reloaded.warnings, []);
  assert.deepEqual(reloaded.errors, []);
});

test('the close rule follows the close-requested listeners of the window', TIMEOUT, () => {
  const close = 'vireo://close-requested';
  const cases = [
    [{ kind: 'Window', label: 'main' }, true],
    [{ kind: 'WebviewWindow', label: 'main' }, true],
    [{ kind: 'Any' }, false],
    [{ kind: 'AnyLabel', label: 'main' }, false],
    [{ kind: 'Webview', label: 'main' }, false],
  ];
  for (const [target, held] of cases) {
    const results = table([
      { op: 'close_held', window: 'main' },
      listenStep(close, target, 1),
      { op: 'close_held', window: 'main' },
    ]);
    assert.deepEqual([results[0].held, results[2].held], [false, held], JSON.stringify(target));
  }
});
