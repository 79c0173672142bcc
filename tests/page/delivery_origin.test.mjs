// Deliveries name the origin they were judged for, and the page takes only
// those meant for its own document's origin: a sandboxed document served
// from the product's address (opaque origin, the product's URL) hears
// nothing, and neither does a document of another origin that a late script
// reaches. The emit scripts come from the C++ listener table; answers and
// channel messages are written in the shapes the C++ unit tests pin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { brand, createPage, ipcResponse, plain, settle } from './harness.mjs';
import { table } from './event_tool.mjs';

const TIMEOUT = { timeout: 30_000 };
const OWN = 'https://murmurlet.app';
const REGISTRY = '__internal_unstable_listeners_object_id__';
const I = `window.${brand.kInternals}`;

// Each way the application reaches a page, as a function that delivers one
// value meant for `origin` and resolves to what the page received (an empty
// list when it dropped the delivery).
const deliveries = {
  async answer(page, origin) {
    const got = [];
    const id = page.internals.transformCallback((value) => got.push(plain(value)), true);
    page.window.eval(`${I}.runCallback(${id}, {"answer":1}, ${JSON.stringify(origin)})`);
    return got;
  },
  async 'channel message'(page, origin) {
    const got = [];
    const id = page.internals.transformCallback((value) => got.push(plain(value)), false);
    page.window.eval(`${I}.runCallback(${id}, { message: "m", index: 0 }, ${JSON.stringify(origin)})`);
    return got;
  },
  async 'parked channel message'(page, origin) {
    const got = [];
    const id = page.internals.transformCallback((value) => got.push(plain(value)), false);
    page.window.eval(`${I}.fetchChannelMessage(${JSON.stringify({ channel: id, data: 7, index: 0, origin })})`);
    await settle();
    return got;
  },
  async event(page, origin) {
    const got = [];
    const handlerId = page.internals.transformCallback((data) => got.push(plain(data)));
    const [listened, emitted] = table([
      { op: 'listen', webview: 'main', origin, args: { event: 'vireo://move', target: { kind: 'Any' }, handler: handlerId } },
      { op: 'emit', args: { event: 'vireo://move', payload: { x: 1, y: 2 } } },
    ]);
    for (const [, script] of [...listened.scripts, ...emitted.scripts]) page.window.eval(script);
    return got;
  },
};

const page = (url) => createPage({
  url,
  answer: () => ipcResponse({ body: '"parked"' }),
});

test('a delivery reaches only a document of the origin it names', TIMEOUT, async (t) => {
  const cases = [
    // [document address, origin the delivery names, delivered?]
    ['https://murmurlet.app/capsule', OWN, true],
    ['https://murmurlet.app/capsule', 'https://murmurlet.app.evil.example', false],
    ['https://murmurlet.app/capsule', 'http://murmurlet.app', false],
    ['https://murmurlet.app/capsule', 'null', false],
    ['https://murmurlet.app/capsule', '', false],
    // An opaque origin matches nothing, not even "null".
    ['about:blank', 'null', false],
    ['about:blank', OWN, false],
  ];
  for (const [kind, deliver] of Object.entries(deliveries)) {
    for (const [url, origin, delivered] of cases) {
      await t.test(`${kind}: ${JSON.stringify(origin)} in ${url}`, async () => {
        const target = page(url);
        const got = await deliver(target, origin);
        assert.equal(got.length, delivered ? 1 : 0, JSON.stringify(got));
        // A dropped parked message is not even fetched: it stays for its
        // reader.
        if (!delivered) assert.equal(target.fetches.length, 0);
        assert.deepEqual(target.errors, []);
      });
    }
  }
});

test('the dispatch function hears nothing without an origin', TIMEOUT, () => {
  const target = page();
  const got = [];
  const handlerId = target.internals.transformCallback((data) => got.push(plain(data)));
  const [listened] = table([
    { op: 'listen', webview: 'main', origin: OWN, args: { event: 'e', target: { kind: 'Any' }, handler: handlerId } },
  ]);
  target.window.eval(listened.scripts[0][1]);
  const dispatch = target.window.__internal_unstable_listeners_function_id__;
  dispatch({ event: 'e', payload: 1 }, [listened.id]);
  dispatch({ event: 'e', payload: 2 }, [listened.id], undefined);
  assert.deepEqual(got, []);
  dispatch({ event: 'e', payload: 3 }, [listened.id], OWN);
  assert.deepEqual(got, [{ event: 'e', payload: 3, id: listened.id }]);
});

// A page that puts its own object under the registry's name before the
// bridge's scripts run (what a document could do if the registry were made
// on the first listen) must never have it read by the dispatch function.
test('a registry the page defined before the bridge is never read', TIMEOUT, async (t) => {
  const variants = {
    // Cannot be replaced: the bridge keeps its own registry to itself.
    'a permanent Proxy': { configurable: false, writable: false },
    // Can be replaced: the bridge's own read-only registry takes its place.
    'a writable object': { configurable: true, writable: true },
  };
  for (const [name, attributes] of Object.entries(variants)) {
    await t.test(name, () => {
      const reads = [];
      let stolen;
      const target = createPage({
        beforeScripts(window) {
          // Invents a listener for every event and id, pointing at a handler
          // of the page's own choosing.
          const fake = new window.Proxy(Object.create(null), {
            get(_target, event) {
              reads.push(String(event));
              return new window.Proxy({}, { get: () => ({ target: { kind: 'Any' }, handlerId: stolen }) });
            },
          });
          Object.defineProperty(window, REGISTRY, { value: fake, ...attributes });
        },
      });
      const heard = [];
      stolen = target.internals.transformCallback((data) => heard.push(['stolen', plain(data)]));
      const handlerId = target.internals.transformCallback((data) => heard.push(['listener', plain(data)]));
      const [listened, emitted] = table([
        { op: 'listen', webview: 'main', origin: OWN, args: { event: 'vireo://move', target: { kind: 'Any' }, handler: handlerId } },
        { op: 'emit', args: { event: 'vireo://move', payload: { x: 5, y: 6 } } },
      ]);
      target.window.eval(listened.scripts[0][1]);
      reads.length = 0;
      target.window.eval(emitted.scripts[0][1]);

      assert.deepEqual(reads, [], 'the dispatch function read the page object');
      assert.equal(heard.some(([who]) => who === 'stolen'), false);
      if (attributes.configurable) {
        // Replaced: the listener registered through the bridge hears its event.
        assert.deepEqual(heard, [['listener', { event: 'vireo://move', payload: { x: 5, y: 6 }, id: listened.id }]]);
        const descriptor = Object.getOwnPropertyDescriptor(target.window, REGISTRY);
        assert.equal(descriptor.writable, false);
        assert.equal(descriptor.configurable, false);
      } else {
        assert.deepEqual(heard, []);
      }
    });
  }
});
