import { test } from 'node:test';
import assert from 'node:assert/strict';
import { brand, createPage, INVOKE_KEY, ipcResponse, PAGE_URL, plain, until } from './harness.mjs';

const blocked = () => Promise.reject(new TypeError('Load failed'));

test('a call goes out as a POST on the ipc scheme with the bridge headers', async () => {
  const page = createPage();
  await page.internals.invoke('plugin:window|set_size', { width: 1 }, {
    headers: {
      'X-Trace': 'abc',
      'content-type': 'text/html',
      'vireo-callback': '1',
      [brand.kInvokeKeyHeader.toUpperCase()]: 'forged',
    },
  });
  const [request] = page.fetches;
  assert.equal(request.url, 'ipc://localhost/plugin%3Awindow%7Cset_size');
  assert.equal(request.method, 'POST');
  assert.equal(request.body, '{"width":1}');
  const callback = request.headers.get(brand.kCallbackHeader);
  const error = request.headers.get(brand.kErrorHeader);
  assert.match(callback, /^\d+$/);
  assert.match(error, /^\d+$/);
  assert.notEqual(callback, error);
  assert.deepEqual(Object.fromEntries(request.headers), {
    'content-type': 'application/json',
    [brand.kCallbackHeader.toLowerCase()]: callback,
    [brand.kErrorHeader.toLowerCase()]: error,
    [brand.kInvokeKeyHeader.toLowerCase()]: INVOKE_KEY,
    'x-trace': 'abc',
  });
});

test('caller headers may come as a Headers object or a list of pairs', async (t) => {
  const forms = ['new Headers({ "X-A": "1" })', '[["X-A", "1"]]', '({ "X-A": "1" })'];
  for (const form of forms) {
    await t.test(form, async () => {
      const page = createPage();
      await page.internals.invoke('cmd', {}, { headers: page.window.eval(form) });
      assert.equal(page.fetches[0].headers.get('X-A'), '1');
      assert.equal(page.fetches[0].headers.get(brand.kInvokeKeyHeader), INVOKE_KEY);
    });
  }
});

test('the payload processor: binary goes raw, the rest as JSON through the replacer', async (t) => {
  const hook = brand.kToIpcKey;
  const cases = [
    // [payload, as page code writes it; content type; body (JSON text, or the same object)]
    ['new Map([["a", 1], ["b", new Map([[2, "two"]])]])', 'application/json', '{"a":1,"b":{"2":"two"}}'],
    ['({ bytes: new Uint8Array([0, 7, 255]) })', 'application/json', '{"bytes":[0,7,255]}'],
    ['({ buffer: new Uint8Array([3, 4]).buffer })', 'application/json', '{"buffer":[3,4]}'],
    [`({ onEvent: { ${hook}() { return "__CHANNEL__:7"; } } })`, 'application/json', '{"onEvent":"__CHANNEL__:7"}'],
    [`({ ${hook}() { return { rid: 5, data: new Uint8Array([9]) }; } })`, 'application/json', '{"rid":5,"data":[9]}'],
    ['({ other: new Int16Array([1]), when: undefined, n: null })', 'application/json', '{"other":{"0":1},"n":null}'],
    ['new Uint8Array([1, 2, 3])', 'application/octet-stream', 'same'],
    ['new Uint8Array([1, 2]).buffer', 'application/octet-stream', 'same'],
    ['new DataView(new ArrayBuffer(2))', 'application/octet-stream', 'same'],
    ['[1, 2, 3]', 'application/octet-stream', 'same'],
  ];
  for (const [source, contentType, body] of cases) {
    await t.test(source, async () => {
      const page = createPage();
      const payload = page.window.eval(source);
      await page.internals.invoke('cmd', payload);
      const [request] = page.fetches;
      assert.equal(request.headers.get('Content-Type'), contentType);
      if (body === 'same') assert.equal(request.body, payload);
      else assert.equal(request.body, body);
    });
  }
});

test('the answer is read by its kind and content type', async (t) => {
  const bytes = new Uint8Array([1, 2, 250]);
  const cases = [
    // [name, response, settles with]
    ['ok JSON', { kind: 'ok', body: '{"a":[1,"x"]}' }, ['resolve', { a: [1, 'x'] }]],
    ['error JSON', { kind: 'error', body: '"Command x not allowed by ACL"' }, ['reject', 'Command x not allowed by ACL']],
    ['no kind header', { kind: undefined, body: '{"a":1}' }, ['reject', { a: 1 }]],
    ['kind of another case', { kind: 'OK', body: '1' }, ['reject', 1]],
    ['text', { kind: 'ok', contentType: 'text/plain', body: 'hello' }, ['resolve', 'hello']],
    ['failure text with status 500', { kind: undefined, contentType: 'text/plain', body: 'failed to acquire webview reference', status: 500 },
      ['reject', 'failed to acquire webview reference']],
    ['content type up to the first comma', { kind: 'ok', contentType: 'application/json, text/plain', body: '[true]' }, ['resolve', [true]]],
    ['raw bytes', { kind: 'ok', contentType: 'application/octet-stream', body: bytes }, ['resolve', bytes.buffer]],
    ['no content type', { kind: 'ok', contentType: undefined, body: bytes }, ['resolve', bytes.buffer]],
  ];
  for (const [name, response, [how, value]] of cases) {
    await t.test(name, async () => {
      const page = createPage({
        answer: () => ipcResponse(response),
      });
      const call = page.internals.invoke('cmd');
      const outcome = await call.then((v) => ['resolve', v], (v) => ['reject', v]);
      assert.equal(outcome[0], how);
      assert.deepEqual(plain(outcome[1]), value);
      assert.equal(page.internals.callbacks.size, 0);
      assert.deepEqual(page.posted, [], 'a readable answer never falls back');
    });
  }
});

test('after a failed fetch the message goes to the native handler, and so do later ones', async () => {
  const page = createPage({ answer: blocked });
  const { internals, window } = page;
  const options = { headers: { 'X-A': '1' } };
  const first = internals.invoke('plugin:webview|print', { data: window.eval('new Uint8Array([5, 6])') }, options);
  await until(() => page.posted.length === 1, 'the fallback message');

  assert.equal(page.warnings.length, 1);
  assert.match(String(page.warnings[0][0]), /falling back/);
  const [message] = page.postedMessages();
  // The invoke key is added by the shell's relay, out of the page's sight.
  assert.deepEqual(Object.keys(message).sort(), ['callback', 'cmd', 'error', 'options', 'payload'].sort());
  assert.ok(!page.posted[0].includes(INVOKE_KEY), 'the posted text does not hold the invoke key');
  assert.equal(message.cmd, 'plugin:webview|print');
  assert.deepEqual(message.payload, { data: [5, 6] });
  assert.deepEqual(message.options, { headers: { 'X-A': '1' }, customProtocolIpcBlocked: true });
  assert.deepEqual([...internals.callbacks.keys()].sort(), [message.callback, message.error].sort());
  assert.deepEqual(options, { headers: { 'X-A': '1' } }, "the caller's options are not changed");

  // The application answers with a callback script.
  window.eval(`window.${brand.kInternals}.runCallback(${message.callback}, {"printed":true})`);
  assert.deepEqual(plain(await first), { printed: true });
  assert.equal(internals.callbacks.size, 0);

  // Later calls of this page load skip the scheme entirely.
  const second = internals.invoke('resize_window', [1, 2]);
  await until(() => page.posted.length === 2, 'the second fallback message');
  assert.equal(page.fetches.length, 1);
  assert.equal(page.warnings.length, 1);
  const later = page.postedMessages()[1];
  assert.deepEqual(later.payload, [1, 2]);
  assert.deepEqual(later.options, { customProtocolIpcBlocked: true });
  window.eval(`window.${brand.kInternals}.runCallback(${later.error}, "Command resize_window not allowed by ACL")`);
  await assert.rejects(second, (reason) => reason === 'Command resize_window not allowed by ACL');
  assert.equal(internals.callbacks.size, 0);
  // The relay sends the origin of the document, and the key, with each message.
  assert.deepEqual(page.senders, [new URL(PAGE_URL).origin, new URL(PAGE_URL).origin]);
  assert.deepEqual(page.relayKeys, [INVOKE_KEY, INVOKE_KEY]);
});

test('a fetch that fails while the page is being left is not sent again at once', async () => {
  // A navigation cancels the fetches of the page it leaves; the call may
  // have reached the application already. Should the page stay after all,
  // the call goes by the handler a moment later.
  const page = createPage({ answer: blocked });
  const { internals, window } = page;
  window.dispatchEvent(new window.Event('beforeunload'));
  const call = internals.invoke('plugin:app|version');
  await until(() => page.fetches.length === 1, 'the fetch');
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(page.posted, [], 'nothing sent again while leaving');
  assert.deepEqual(page.warnings, []);
  await new Promise((resolve) => setTimeout(resolve, 700));
  await until(() => page.posted.length === 1, 'the fallback message, once the page stayed');
  const [message] = page.postedMessages();
  window.eval(`window.${brand.kInternals}.runCallback(${message.callback}, "1.0.0")`);
  assert.equal(await call, '1.0.0');
});

test('page code never reads the invoke key of a fallback message', async () => {
  const page = createPage({ answer: blocked });
  page.window.eval(`window.overheard = [];
    document.addEventListener('__vireo_ipc_relay__', (event) => overheard.push(String(event.detail)));`);
  page.internals.invoke('resize_window');
  await until(() => page.posted.length === 1, 'the fallback message');
  // The shell gets the key from the relay, beside the message...
  assert.deepEqual(page.relayKeys, [INVOKE_KEY]);
  // ...and no page listener ever sees it.
  assert.equal(page.window.overheard.length, 1);
  assert.deepEqual([...page.window.overheard].filter((text) => text.includes(INVOKE_KEY)), []);
});

test('an answer whose body cannot be read is sent again by the native handler', async (t) => {
  const cases = [
    ['JSON that does not parse', () => ipcResponse({ body: '{"a":' })],
    ['a body stream that fails', () => ipcResponse({ body: new ReadableStream({ pull(c) { c.error(new Error('reset')); } }) })],
  ];
  for (const [name, answer] of cases) {
    await t.test(name, async () => {
      const page = createPage({ answer });
      const call = page.internals.invoke('cmd', 1);
      await until(() => page.posted.length === 1, 'the fallback message');
      assert.equal(page.warnings.length, 1);
      const [message] = page.postedMessages();
      assert.equal(message.payload, 1);
      page.window.eval(`window.${brand.kInternals}.runCallback(${message.callback}, 2)`);
      assert.equal(await call, 2);
    });
  }
});

test('a parked channel message is fetched and handed to its channel with its index', async () => {
  const stored = new Uint8Array(1500).fill(42);
  const page = createPage({
    answer: () => ipcResponse({ contentType: 'application/octet-stream', body: stored }),
  });
  const got = [];
  const channel = page.internals.transformCallback((message) => got.push(message), false);
  // The script the application evaluates for such a message.
  page.window.eval(
    `window.${brand.kInternals}.fetchChannelMessage({"channel":${channel},"data":3,"index":5,"origin":"https://murmurlet.app"})`,
  );
  await until(() => got.length === 1, 'the channel message');
  const [request] = page.fetches;
  assert.equal(request.url, 'ipc://localhost/plugin%3A__VIREO_CHANNEL__%7Cfetch');
  assert.equal(request.headers.get(brand.kChannelIdHeader), '3');
  assert.equal(got[0].index, 5);
  assert.deepEqual(new Uint8Array(got[0].message), stored);
  assert.ok(page.internals.callbacks.has(channel), 'the channel stays registered');

  // A refused fetch goes to the console; the channel hears nothing.
  page.answer = () => ipcResponse({ kind: 'error', contentType: 'text/plain', body: 'data not found' });
  page.window.eval(
    `window.${brand.kInternals}.fetchChannelMessage({"channel":${channel},"data":4,"index":6,"origin":"https://murmurlet.app"})`,
  );
  await until(() => page.errors.length === 1, 'the console error');
  assert.deepEqual(page.errors[0], ['data not found']);
  assert.equal(got.length, 1);
});

test('channel data is fetched by the same rules', async () => {
  const fetchCommand = brand.kChannelFetchCommand;
  const stored = new Uint8Array(1500).fill(42);
  const page = createPage({
    answer: () => ipcResponse({ contentType: 'application/octet-stream', body: stored }),
  });
  const options = { headers: { [brand.kChannelIdHeader]: '3' } };
  const data = await page.internals.invoke(fetchCommand, null, options);
  const [request] = page.fetches;
  assert.equal(request.url, 'ipc://localhost/plugin%3A__VIREO_CHANNEL__%7Cfetch');
  assert.equal(request.headers.get(brand.kChannelIdHeader), '3');
  assert.equal(request.body, 'null');
  assert.deepEqual(new Uint8Array(data), stored);

  page.answer = blocked;
  page.internals.invoke(fetchCommand, null, { headers: { [brand.kChannelIdHeader]: '4' } });
  await until(() => page.posted.length === 1, 'the fallback message');
  const [message] = page.postedMessages();
  assert.equal(message.cmd, fetchCommand);
  assert.equal(message.payload, null);
  assert.deepEqual(message.options, { headers: { [brand.kChannelIdHeader]: '4' }, customProtocolIpcBlocked: true });
});
