import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  brand,
  createPage,
  ipcResponse,
  pageScripts,
  plain,
  replaceOnce,
  scriptNamed,
  settle,
} from './harness.mjs';

const numeric = (a, b) => a - b;

const WARNING = (id) =>
  `[Vireo] Couldn't find callback id ${id}. This can happen when the page was reloaded ` +
  'while the application was still working on an asynchronous call.';

// Makes the page's random source return `values` in turn.
const scriptedRandom = (values) => (window) => {
  const queue = [...values];
  window.crypto.getRandomValues = (array) => {
    array[0] = queue.shift();
    return array;
  };
};

test('transformCallback draws identifiers from the random source; a clash replaces', () => {
  const { internals } = createPage({ beforeScripts: scriptedRandom([4294967295, 7, 7]) });
  const calls = [];
  assert.equal(internals.transformCallback(() => calls.push('max')), 4294967295);
  assert.equal(internals.transformCallback(() => calls.push('first')), 7);
  assert.equal(internals.transformCallback(() => calls.push('second')), 7);
  internals.runCallback(7, null);
  internals.runCallback(4294967295, null);
  assert.deepEqual(calls, ['second', 'max']);
  assert.deepEqual([...internals.callbacks.keys()].sort(numeric), [7, 4294967295]);
});

test('once callbacks run once; others stay until unregistered', async (t) => {
  for (const once of [true, false, undefined]) {
    await t.test(`once ${once}`, () => {
      const page = createPage();
      const { internals } = page;
      const seen = [];
      const id = internals.transformCallback((data) => {
        seen.push(data);
        return data * 2;
      }, once);
      assert.equal(internals.callbacks.get(id)(1), 2, 'the wrapper returns the callback result');
      internals.runCallback(id, 2);
      assert.deepEqual(seen, once ? [1] : [1, 2]);
      assert.equal(internals.callbacks.has(id), !once);
      internals.unregisterCallback(id);
      assert.equal(internals.callbacks.has(id), false);
      assert.equal(page.warnings.length, once ? 1 : 0);
    });
  }
});

test('a callback-less entry, an unknown unregister and an unknown run are harmless', () => {
  const page = createPage();
  const { internals, window } = page;
  const id = internals.transformCallback(undefined, true);
  assert.equal(internals.callbacks.get(id)('data'), undefined);
  assert.equal(internals.callbacks.has(id), false);
  internals.unregisterCallback(12345);
  window.eval(`window.${brand.kInternals}.runCallback(12345, { late: true })`);
  assert.deepEqual(page.warnings, [[WARNING(12345)]]);
  assert.deepEqual(page.errors, []);
});

test('convertFileSrc encodes the whole path as one URI component', async (t) => {
  const { internals } = createPage();
  const cases = [
    [['a/b c'], 'asset://localhost/a%2Fb%20c'],
    [['plugin:window|set_size', 'ipc'], 'ipc://localhost/plugin%3Awindow%7Cset_size'],
    [['/home/ü/x?y#z&=+', 'asset'], 'asset://localhost/%2Fhome%2F%C3%BC%2Fx%3Fy%23z%26%3D%2B'],
    [['', 'ipc'], 'ipc://localhost/'],
  ];
  for (const [args, expected] of cases) {
    await t.test(JSON.stringify(args), () => assert.equal(internals.convertFileSrc(...args), expected));
  }
});

test('invoke sends the payload as given, {} only when omitted', async (t) => {
  const cases = [
    ['resize_window', [], '{}'],
    ['resize_window', [undefined], '{}'],
    ['resize_window', [null], 'null'],
    ['resize_window', [{ expanded: false }], '{"expanded":false}'],
    ['resize_window', [0], '0'],
    ['plugin:window|set_size', ['text'], '"text"'],
  ];
  for (const [cmd, args, body] of cases) {
    await t.test(`${cmd} ${JSON.stringify(args)}`, async () => {
      const page = createPage();
      await page.internals.invoke(cmd, ...args);
      assert.equal(page.fetches.length, 1);
      assert.equal(page.fetches[0].url, page.internals.convertFileSrc(cmd, 'ipc'));
      assert.equal(page.fetches[0].body, body);
    });
  }
});

test('two calls in one turn use four identifiers; a settled call leaves none behind', async () => {
  const held = [];
  const page = createPage({
    answer: (request) => new Promise((resolve) => held.push({ request, resolve })),
  });
  const { internals } = page;
  const first = internals.invoke('first');
  const second = internals.invoke('second');
  await settle();
  assert.equal(held.length, 2);
  const ids = held.map(({ request }) => [
    Number(request.headers.get(brand.kCallbackHeader)),
    Number(request.headers.get(brand.kErrorHeader)),
  ]);
  assert.equal(new Set(ids.flat()).size, 4);
  assert.deepEqual([...internals.callbacks.keys()].sort(numeric), ids.flat().sort(numeric));

  held[0].resolve(ipcResponse({ body: '{"done":1}' }));
  assert.deepEqual(plain(await first), { done: 1 });
  assert.deepEqual([...internals.callbacks.keys()].sort(numeric), ids[1].sort(numeric));

  held[1].resolve(ipcResponse({ kind: 'error', body: '"Command second not found"' }));
  await assert.rejects(second, (reason) => reason === 'Command second not found');
  assert.equal(internals.callbacks.size, 0);
  assert.deepEqual(page.warnings, []);
});

test('calls made before ipc exists wait for it, polled every 50 ms, in order', async () => {
  const timers = [];
  // The transport and the combined script without its pattern and ipc
  // sections, which are run later by hand.
  const { scripts, sections } = pageScripts();
  const later = ['pattern', 'ipc'].map((name) => scriptNamed(sections, name).source);
  const combined = scriptNamed(scripts, 'combined');
  for (const section of later) combined.source = replaceOnce(combined.source, section, '');
  const page = createPage({
    scripts: ['relay', 'shim', 'presence', 'transport'].map((name) => scriptNamed(scripts, name))
      .concat([combined]),
    beforeScripts(window) {
      window.setInterval = (fn, ms) => {
        timers.push({ fn, ms, cleared: false });
        return timers.length;
      };
      window.clearInterval = (handle) => {
        timers[handle - 1].cleared = true;
      };
    },
  });
  const { internals, window } = page;
  const calls = [internals.invoke('one', 1), internals.invoke('two', 2)];
  assert.equal(typeof internals.ipc, 'undefined');
  assert.equal(timers.length, 1, 'one poll for the whole page load');
  assert.equal(timers[0].ms, 50);

  timers[0].fn();
  await settle();
  assert.equal(page.fetches.length, 0, 'nothing is sent while ipc is missing');

  for (const section of later) window.eval(section);
  timers[0].fn();
  assert.equal(timers[0].cleared, true);
  await Promise.all(calls);
  assert.deepEqual(page.fetches.map((f) => [f.url, f.body]), [
    ['ipc://localhost/one', '1'],
    ['ipc://localhost/two', '2'],
  ]);

  await internals.invoke('three');
  assert.equal(timers.length, 1, 'later calls go straight to ipc');
  assert.equal(page.fetches.length, 3);
});

test('a message that cannot be handed over at all rejects its call', async () => {
  const page = createPage({ answer: () => Promise.reject(new TypeError('Load failed')) });
  // The shim hands each message to the relay as a DOM event; a page library
  // that replaced CustomEvent makes that throw.
  page.window.eval('window.CustomEvent = function () { throw new TypeError("no events here"); };');
  await assert.rejects(page.internals.invoke('resize_window'), /no events here/);
  assert.deepEqual(page.posted, []);
  assert.equal(page.internals.callbacks.size, 0);
});
