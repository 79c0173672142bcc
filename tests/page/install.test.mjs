import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  brand,
  createPage,
  INVOKE_KEY,
  ipcResponse,
  pageScripts,
  plain,
  replaceOnce,
  scriptNamed,
  settle,
} from './harness.mjs';

const DISPATCH_FUNCTION = '__internal_unstable_listeners_function_id__';

test('the scripts install the bridge globals and records', () => {
  const { window, internals } = createPage();
  assert.equal(window[brand.kPresenceFlag], true);
  assert.equal(typeof internals, 'object');
  assert.deepEqual(plain(internals.metadata), {
    currentWindow: { label: 'main' },
    currentWebview: { label: 'main' },
  });
  assert.deepEqual(plain(internals[brand.kPatternProperty]), { pattern: 'brownfield' });
  assert.deepEqual(plain(internals.plugins.path), { sep: '/', delimiter: ':' });
  assert.equal(typeof window[brand.kEventPluginInternals].unregisterListener, 'function');
  assert.equal(typeof window[DISPATCH_FUNCTION], 'function');
  for (const name of ['ipc', 'postMessage', 'convertFileSrc', 'transformCallback',
    'unregisterCallback', 'runCallback', 'invoke']) {
    assert.equal(typeof internals[name], 'function', name);
  }
  assert.ok(internals.callbacks instanceof window.Map);
});

test('bridge properties are read-only, hidden and permanent', async (t) => {
  const page = createPage();
  const { window } = page;
  const I = brand.kInternals;
  const cases = [
    ['window', brand.kPresenceFlag],
    ['window', I],
    ['window', brand.kEventPluginInternals],
    ['window', DISPATCH_FUNCTION],
    ['window', '__internal_unstable_listeners_object_id__'],
    ['window', 'ipc'],
    ...['postMessage', 'metadata', brand.kPatternProperty, 'ipc', 'convertFileSrc',
      'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks', 'invoke',
    ].map((name) => [`window.${I}`, name]),
    [`window.${I}.plugins`, 'path'],
  ];
  for (const [holder, name] of cases) {
    await t.test(`${holder}.${name}`, () => {
      const ref = `${holder}[${JSON.stringify(name)}]`;
      const before = window.eval(ref);
      const descriptor = window.eval(`Object.getOwnPropertyDescriptor(${holder}, ${JSON.stringify(name)})`);
      assert.equal(descriptor.writable, false);
      assert.equal(descriptor.enumerable, false);
      assert.equal(descriptor.configurable, false);
      assert.equal(window.eval(`Object.keys(${holder}).includes(${JSON.stringify(name)})`), false);

      // Sloppy page code fails silently, strict page code with a TypeError.
      window.eval(`${ref} = 'replaced'; delete ${ref};`);
      assert.throws(() => window.eval(`'use strict'; ${ref} = 'replaced';`), window.TypeError);
      // jsdom's global object lets a strict delete of a permanent global pass
      // silently (browsers throw); the descriptor above is what matters.
      if (holder !== 'window') {
        assert.throws(() => window.eval(`'use strict'; delete ${ref};`), window.TypeError);
      }
      assert.equal(window.eval(ref), before);
    });
  }
});

test('page code can extend plugins but not the pattern record', () => {
  const { window, internals } = createPage();
  window.eval(`'use strict'; window.${brand.kInternals}.plugins.mine = { ready: true };`);
  assert.deepEqual(plain(internals.plugins.mine), { ready: true });
  assert.equal(Object.keys(internals.plugins).includes('plugins'), false);

  assert.throws(
    () => window.eval(`'use strict'; window.${brand.kInternals}.${brand.kPatternProperty}.pattern = 'isolation';`),
    window.TypeError,
  );
  assert.ok(Object.isFrozen(internals.ipc));
  // Writes to nested records fail as well: the record is frozen all the way
  // down. The shell's record has no nesting, so the test gives it some.
  const { scripts } = pageScripts();
  const combined = scriptNamed(scripts, 'combined');
  combined.source = replaceOnce(combined.source, `JSON.parse('{"pattern":"brownfield"}')`,
    `JSON.parse('{"pattern":"brownfield","extra":{"a":[1]}}')`);
  const nested = createPage({ scripts });
  assert.ok(Object.isFrozen(nested.internals[brand.kPatternProperty].extra.a));
});

test('an internals object that already exists is kept', () => {
  const { internals, window } = createPage({
    beforeScripts(w) {
      w.eval(`window.${brand.kInternals} = { plugins: { early: 1 }, marker: 'kept' };`);
    },
  });
  assert.equal(internals.marker, 'kept');
  assert.equal(internals.plugins.early, 1);
  assert.equal(window[brand.kPresenceFlag], true);
  assert.equal(typeof internals.invoke, 'function');
});

test('the freeze-prototype section is there only when the setting is on', async (t) => {
  for (const freezePrototype of [false, true]) {
    await t.test(`freeze ${freezePrototype}`, () => {
      const { window } = createPage({ freezePrototype });
      assert.equal(window.eval('Object.isFrozen(Object.prototype)'), freezePrototype);
      window.eval('Object.prototype.added = 1;');
      assert.equal(window.eval('({}).added'), freezePrototype ? undefined : 1);
    });
  }
});

test('every option reaches the page where the scripts read it', async (t) => {
  const options = { invokeKey: 'Zq0.key-of-this-test', windowLabel: 'capsule-window', webviewLabel: 'capsule-view' };
  for (const freezePrototype of [false, true]) {
    for (const zoomHotkeys of [false, true]) {
      await t.test(`freeze ${freezePrototype}, zoom ${zoomHotkeys}`, async () => {
        const { scripts, sections } = pageScripts({ ...options, freezePrototype, zoomHotkeys });
        for (const { name, source } of [...scripts, ...sections]) {
          assert.doesNotMatch(source, /__TEMPLATE_/, name);
        }
        const page = createPage({ ...options, freezePrototype, zoomHotkeys });
        assert.deepEqual(plain(page.internals.metadata), {
          currentWindow: { label: 'capsule-window' },
          currentWebview: { label: 'capsule-view' },
        });
        assert.deepEqual(plain(page.internals.plugins.path), { sep: '/', delimiter: ':' });
        assert.deepEqual(plain(page.internals[brand.kPatternProperty]), { pattern: 'brownfield' });
        await page.internals.invoke('resize_window');
        assert.equal(page.fetches[0].headers.get(brand.kInvokeKeyHeader), options.invokeKey);
      });
    }
  }
});

test('template values arrive unchanged, whatever characters they hold', async (t) => {
  const labels = [
    "it's",
    'back\\slash \\\' \\n',
    "');alert(1);('",
    '</script><script>',
    'line\nbreak \u2028 \u2029',
    '${x} `tick`',
    'ünïcødé 🐦',
  ];
  for (const label of labels) {
    await t.test(JSON.stringify(label), () => {
      const { internals } = createPage({ windowLabel: label, webviewLabel: label });
      assert.equal(internals.metadata.currentWindow.label, label);
      assert.equal(internals.metadata.currentWebview.label, label);
    });
  }
});

// Collects every place under `roots` where `needle` can be read by page code:
// property values and keys (hidden ones included), Map entries, accessor
// functions and the source text of every function.
function findText(window, roots, needle) {
  const seen = new Set();
  const hits = [];
  const visit = (value, path) => {
    if (typeof value === 'string') {
      if (value.includes(needle)) hits.push(path);
      return;
    }
    if ((typeof value !== 'object' && typeof value !== 'function') || value === null) return;
    if (seen.has(value)) return;
    seen.add(value);
    if (typeof value === 'function') visit(window.Function.prototype.toString.call(value), `${path}.toString()`);
    if (value instanceof window.Map) {
      for (const [k, v] of value) {
        visit(k, `${path}<key>`);
        visit(v, `${path}.get(${String(k)})`);
      }
    }
    for (const key of Reflect.ownKeys(value)) {
      if (typeof key === 'string') visit(key, `${path}[key]`);
      const d = Reflect.getOwnPropertyDescriptor(value, key);
      if ('value' in d) visit(d.value, `${path}.${String(key)}`);
      else {
        visit(d.get, `${path}.${String(key)}<get>`);
        visit(d.set, `${path}.${String(key)}<set>`);
      }
    }
    visit(Reflect.getPrototypeOf(value), `${path}.__proto__`);
  };
  for (const [name, value] of roots) visit(value, name);
  return hits;
}

test('no page object exposes the invoke key', async () => {
  const blank = new Set(Object.getOwnPropertyNames(new JSDOM('', { runScripts: 'outside-only' }).window));
  const bridgeGlobals = (window) => Object.getOwnPropertyNames(window)
    .filter((name) => !blank.has(name) || name === 'print')
    .map((name) => [name, window[name]]);

  // The search finds the key where it is planted, so an empty result means
  // something.
  const control = createPage({
    beforeScripts(w) {
      w.eval(`window.planted = { deep: new Map([[1, function () { return ${JSON.stringify(INVOKE_KEY)}; }]]) };`);
    },
  });
  assert.deepEqual(findText(control.window, bridgeGlobals(control.window), INVOKE_KEY),
    ['planted.deep.get(1).toString()']);

  let release;
  const page = createPage({ answer: () => new Promise((resolve) => { release = resolve; }) });
  const pending = page.internals.invoke('resize_window', { expanded: true });
  await settle();
  // The key does travel with the call, only not through any page object.
  assert.equal(page.fetches[0].headers.get(brand.kInvokeKeyHeader), INVOKE_KEY);
  assert.equal(page.internals.callbacks.size, 2);
  assert.deepEqual(findText(page.window, bridgeGlobals(page.window), INVOKE_KEY), []);
  release(ipcResponse());
  await pending;
});

test('a late answer for a call of the previous document only warns', async () => {
  let oldId;
  const old = createPage({
    answer: (request) => {
      oldId = Number(request.headers.get(brand.kCallbackHeader));
      return new Promise(() => {});
    },
  });
  old.internals.invoke('resize_window');
  await settle();

  const reloaded = createPage();
  reloaded.window.eval(`window.${brand.kInternals}.runCallback(${oldId}, null)`);
  assert.equal(reloaded.warnings.length, 1);
  assert.equal(
    reloaded.warnings[0][0],
    `[Vireo] Couldn't find callback id ${oldId}. This can happen when the page was reloaded ` +
      'while the application was still working on an asynchronous call.',
  );
  assert.equal(reloaded.fetches.length, 0);
  assert.equal(reloaded.posted.length, 0);
  assert.equal(reloaded.errors.length, 0);
});
