// What a hostile or careless page can do to the bridge's page side: payloads
// that cannot be written, and listeners that try to read what the shell's
// relay carries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { INVOKE_KEY, brand, createPage, ipcResponse, settle, until } from './harness.mjs';

test('a payload that cannot be serialised rejects the call and keeps the transport', { timeout: 30000 }, async (t) => {
  const payloads = [
    ['a BigInt', (w) => w.eval('({ n: 10n })')],
    ['a cycle', (w) => w.eval('(() => { const a = {}; a.self = a; return { a }; })()')],
    ['a throwing serialize hook', (w) => w.eval(`({ ${brand.kToIpcKey}() { throw new Error('no') } })`)],
  ];
  for (const [name, make] of payloads) {
    await t.test(name, async () => {
      const page = createPage();
      const { internals, window } = page;
      const call = internals.invoke('resize_window', make(window));
      await assert.rejects(call, (reason) => reason instanceof window.Error || reason instanceof Error);
      await settle();
      assert.equal(page.fetches.length, 0, 'nothing was sent');
      assert.deepEqual(page.posted, [], 'no fallback message');
      assert.deepEqual(page.warnings, [], 'no fallback warning');
      assert.equal(internals.callbacks.size, 0, 'both callbacks are gone');

      // The transport is still the scheme.
      const next = internals.invoke('resize_window', { expanded: true });
      assert.equal(await next, null);
      assert.equal(page.fetches.length, 1);
      assert.deepEqual(page.posted, []);
    });
  }

  await t.test('after the switch to the fallback, too', async () => {
    const page = createPage({ answer: () => Promise.reject(new TypeError('Load failed')) });
    const first = page.internals.invoke('a', 1);
    await until(() => page.posted.length === 1, 'the fallback message');
    const rejected = page.internals.invoke('b', page.window.eval('({ n: 1n })'));
    await assert.rejects(rejected, (reason) => /BigInt/i.test(String(reason)));
    assert.equal(page.posted.length, 1);
    const [message] = page.postedMessages();
    page.window.eval(`window.${brand.kInternals}.runCallback(${message.callback}, 3)`);
    assert.equal(await first, 3);
  });
});

// The page with the real relay in a context of its own that shares only the
// document, as the isolated world does (the harness sets it up). Every
// event of the document is watched by page listeners that capture first.
function pageWithRelay({ answer }) {
  const page = createPage({ answer });
  const { window } = page;
  page.seen = [];
  page.sent = [];
  const record = (event) => {
    page.seen.push(JSON.stringify({ type: event.type, detail: event.detail }));
    if (event.currentTarget === window) page.sent.push(event.detail);
  };
  window.addEventListener('__vireo_ipc_relay__', record, true);
  window.document.addEventListener('__vireo_ipc_relay__', record, true);
  // What reached the native handler, as the relay wrote it.
  Object.defineProperty(page, 'delivered', {
    get: () => page.posted.map((text, i) => `${page.senders[i]}\n${page.relayKeys[i]}\n${text}`),
  });
  return page;
}

test('the invoke key never reaches a page listener on the fallback', { timeout: 30000 }, async () => {
  const page = pageWithRelay({ answer: () => Promise.reject(new TypeError('Load failed')) });
  const call = page.internals.invoke('plugin:webview|print', { text: "it's" }, { headers: { 'X-A': '1' } });
  await until(() => page.delivered.length === 1, 'the relayed message');

  // The page saw the message it sent itself, without the key.
  assert.equal(page.seen.length, 2);
  for (const seen of page.seen) assert.ok(!seen.includes(INVOKE_KEY), `a page listener saw the key: ${seen}`);

  // The shell got the origin, the key, then the message as the page wrote
  // it (so that the positions in a JSON error still point into the page's
  // own text).
  const [origin, key, ...rest] = page.delivered[0].split('\n');
  assert.equal(origin, 'https://murmurlet.app');
  assert.equal(key, INVOKE_KEY);
  const body = rest.join('\n');
  assert.equal(body, page.sent[0]);
  const message = JSON.parse(body);
  assert.equal(message[brand.kInvokeKeyField], undefined);
  assert.equal(message.cmd, 'plugin:webview|print');
  assert.deepEqual(message.payload, { text: "it's" });
  assert.deepEqual(message.options, { headers: { 'X-A': '1' }, customProtocolIpcBlocked: true });

  page.window.eval(`window.${brand.kInternals}.runCallback(${message.callback}, "done")`);
  assert.equal(await call, 'done');
});

test('every text is relayed unchanged beside the origin and the key', { timeout: 30000 }, () => {
  const page = pageWithRelay({ answer: () => ipcResponse() });
  const forged = JSON.stringify({ cmd: 'resize_window', callback: 1, error: 2, payload: {}, [brand.kInvokeKeyField]: 'guess' });
  page.window.eval(`window.ipc.postMessage(${JSON.stringify(forged)})`);
  page.window.eval(`window.ipc.postMessage('not a message\\nat all')`);
  page.window.eval(`document.dispatchEvent(new CustomEvent('__vireo_ipc_relay__', { detail: { cmd: 'x' } }))`);

  assert.equal(page.delivered.length, 2, 'a detail that is not text is not relayed');
  const prefix = `https://murmurlet.app\n${INVOKE_KEY}\n`;
  // The shell takes a message's own key over the relay's.
  assert.equal(page.delivered[0], prefix + forged);
  assert.equal(page.delivered[1], `${prefix}not a message\nat all`);
});

test('page code on the prototypes never has the invoke key in hand', { timeout: 30000 }, async () => {
  const page = createPage();
  const { window, internals } = page;
  // Getters for every request option the bridge leaves out and for the
  // iterator of any object, and an array iterator that looks at what it walks.
  window.eval(`
    window.caught = [];
    const look = (value) => {
      try { window.caught.push(JSON.stringify(value)); } catch { window.caught.push(String(value)); }
    };
    for (const name of ['signal', 'mode', 'credentials', 'cache', 'redirect', 'referrer', 'referrerPolicy',
                        'integrity', 'keepalive', 'priority', 'duplex', 'window']) {
      Object.defineProperty(Object.prototype, name, { configurable: true, get() { look(this); return undefined; } });
    }
    Object.defineProperty(Object.prototype, Symbol.iterator, { configurable: true, get() { look(this); return undefined; } });
    const arrayIterator = Array.prototype[Symbol.iterator];
    Array.prototype[Symbol.iterator] = function () { look(this); return arrayIterator.call(this); };
  `);
  await internals.invoke('cmd', { a: 1 }, { headers: { 'X-A': '1' } });
  assert.equal(page.fetches.length, 1);
  assert.equal(page.fetches[0].headers.get(brand.kInvokeKeyHeader), INVOKE_KEY, 'the call carried the key');
  const caught = window.eval('window.caught');
  assert.ok(caught.length > 0, 'the traps ran');
  for (const text of caught) assert.ok(!text.includes(INVOKE_KEY), `page code saw the key in ${text}`);
});

test('a header the request cannot carry rejects the call and keeps the transport', { timeout: 30000 }, async (t) => {
  const cases = [
    ['a name with a space', { 'bad name': 'x' }],
    ['a name with a colon', { 'a:b': 'x' }],
    ['an empty name', { '': 'x' }],
    ['a value with a line feed', { 'X-Bad': 'a\nb' }],
    ['a value with NUL', { 'X-Bad': 'a\u0000b' }],
    ['a value beyond Latin-1', { 'X-Bad': '\u0100' }],
  ];
  for (const [name, headers] of cases) {
    await t.test(name, async () => {
      for (const transport of ['scheme', 'fallback']) {
        const page = createPage(transport === 'fallback' ? { answer: () => Promise.reject(new TypeError('Load failed')) } : {});
        if (transport === 'fallback') {
          page.internals.invoke('first');
          await until(() => page.posted.length === 1, 'the switch to the fallback');
        }
        const fetches = page.fetches.length;
        const warnings = page.warnings.length;
        await assert.rejects(page.internals.invoke('cmd', {}, { headers }), (reason) => reason.name === 'TypeError', transport);
        await settle();
        assert.equal(page.fetches.length, fetches, `${transport}: nothing was fetched`);
        assert.equal(page.posted.length, transport === 'fallback' ? 1 : 0, `${transport}: nothing was posted`);
        assert.equal(page.warnings.length, warnings, `${transport}: no switch of transport`);
        assert.equal(page.internals.callbacks.size, transport === 'fallback' ? 2 : 0, `${transport}: its callbacks are gone`);
      }
    });
  }
});

test("the transport's own header names are never taken from the caller", { timeout: 30000 }, async () => {
  const headers = {
    Origin: 'http://evil.test',
    [brand.kInvokeKeyHeader.toLowerCase()]: 'forged',
    [brand.kCallbackHeader]: '7',
    [brand.kErrorHeader]: '8',
    'content-type': 'text/plain',
    'X-A': '1',
  };
  const scheme = createPage();
  await scheme.internals.invoke('cmd', { a: 1 }, { headers });
  const sent = Object.fromEntries(scheme.fetches[0].headers);
  assert.equal(sent.origin, undefined);
  assert.equal(sent[brand.kInvokeKeyHeader.toLowerCase()], INVOKE_KEY);
  assert.equal(sent['content-type'], 'application/json');
  assert.notEqual(sent[brand.kCallbackHeader.toLowerCase()], '7');
  assert.notEqual(sent[brand.kErrorHeader.toLowerCase()], '8');
  assert.equal(sent['x-a'], '1');

  const fallback = createPage({ answer: () => Promise.reject(new TypeError('Load failed')) });
  fallback.internals.invoke('cmd', { a: 1 }, { headers });
  await until(() => fallback.posted.length === 1, 'the fallback message');
  assert.deepEqual(fallback.postedMessages()[0].options, { headers: { 'X-A': '1' }, customProtocolIpcBlocked: true });
});

// The relay as the shell writes it for a product at https://murmurlet.app,
// with a message limit small enough to test (still above the head it keeps).
const SHELL_RELAY = {
  messageLimit: 100000,
  admittedDocuments: ['^vireo://localhost[:/?#]', '^vireo://localhost$', '^https://murmurlet\\.app/'],
};
const HEAD = 65536;

test('the relay holds back a message over the limit in bytes, or from a document the shell cannot admit', { timeout: 30000 }, () => {
  const cases = [
    // [document URL, the message as a page expression, what the relay does]
    ['https://murmurlet.app/capsule', "'a'.repeat(100000)", { whole: true }],
    ['https://murmurlet.app/capsule', "'a'.repeat(100001)", { reason: 'too_large', size: 100001 }],
    // Counted in UTF-8 bytes: two for é, three for €, four for a pair.
    ['https://murmurlet.app/capsule', "'é'.repeat(50000)", { whole: true }],
    ['https://murmurlet.app/capsule', "'€'.repeat(40000)", { reason: 'too_large', size: 120000 }],
    ['https://murmurlet.app/capsule', "'😀'.repeat(25000)", { whole: true }],
    ['https://murmurlet.app/capsule', "'😀'.repeat(25001)", { reason: 'too_large', size: 100004 }],
    // Another origin: held back whatever its size; an opaque one too.
    ['http://127.0.0.1:3000/capsule', "'{\"cmd\":\"x\"}'", { reason: 'other_document', size: 0 }],
    ['https://murmurlet.app.evil.example/', "'b'.repeat(70000)", { reason: 'other_document', size: 0 }],
    ['about:blank', "'{}'", { reason: 'other_document', size: 0 }],
    // Over the limit from another origin: refused by its size first, as the
    // shell does.
    ['http://127.0.0.1:3000/capsule', "'c'.repeat(100001)", { reason: 'too_large', size: 100001 }],
  ];
  for (const [url, expression, expected] of cases) {
    const page = createPage({ url, ...SHELL_RELAY });
    const message = page.window.eval(expression);
    page.window.eval(`window.ipc.postMessage(${expression})`);
    const what = `${expression} from ${url}`;
    if (expected.whole) {
      assert.deepEqual(page.posted, [message], what);
      assert.deepEqual(page.held, [], what);
      continue;
    }
    assert.deepEqual(page.posted, [], what);
    assert.deepEqual(page.held, [{
      origin: page.window.origin, key: INVOKE_KEY, ...expected, head: message.slice(0, HEAD),
    }], what);
  }
});
