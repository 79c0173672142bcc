import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as names from '../../client/brand.js';
import { Channel, Resource, ShellError as ShellErrorOfClient, failureKind, invoke, isVireo, convertFileSrc } from '../../client/index.js';
import { ShellError, brand, channelId, createApp, detach, failedWith, settle } from './fake_app.mjs';

afterEach(detach);

test('the client uses the shell brand names the C++ side defines', () => {
  assert.equal(names.PRESENCE_FLAG, brand.kPresenceFlag);
  assert.equal(names.INTERNALS, brand.kInternals);
  assert.equal(names.EVENT_PLUGIN_INTERNALS, brand.kEventPluginInternals);
  assert.equal(names.TO_IPC_KEY, brand.kToIpcKey);
  assert.equal(names.DRAG_REGION_ATTRIBUTE, brand.kDragRegionAttribute);
  assert.equal(names.EVENT_PREFIX, brand.kEventPrefix);
  assert.equal(names.VERSION_COMMAND, brand.kVersionCommand);
  assert.equal(names.ASSET_SCHEME, brand.kAssetScheme);
  assert.equal(names.SHELL_NAME, brand.kShellName);
});

test('no other client module spells a brand name itself', () => {
  for (const file of ['core', 'event', 'window', 'webview', 'path', 'image', 'menu', 'app', 'dpi', 'index']) {
    const source = readFileSync(new URL(`../../client/${file}.js`, import.meta.url), 'utf8');
    assert.doesNotMatch(source, /VIREO|vireo:|isVireo'/, `${file}.js`);
  }
});

test('isVireo tells whether the bridge is there', () => {
  assert.equal(isVireo(), false);
  createApp();
  assert.equal(isVireo(), true);
});

test('invoke resolves with the result and rejects with the shell text', async () => {
  const app = createApp({
    echo: (args) => args,
    refuse: () => {
      throw new ShellError('Command refuse not allowed by ACL');
    },
  });
  assert.deepEqual(await invoke('echo', { a: [1, 'two'] }), { a: [1, 'two'] });
  assert.deepEqual(await invoke('echo'), {});
  assert.equal(await invoke('echo', null), null);
  await assert.rejects(invoke('refuse'), failedWith('Command refuse not allowed by ACL', 'refused'));
  await assert.rejects(invoke('missing'), failedWith('Command missing not found', 'unknown-command'));
  assert.deepEqual(app.calls.map((c) => c.cmd), ['echo', 'echo', 'echo', 'refuse', 'missing']);
  assert.equal(app.page.internals.callbacks.size, 0);
});

test('outside the shell invoke rejects instead of throwing', async () => {
  await assert.rejects(invoke('anything'), /not running inside Vireo/);
});

test('convertFileSrc goes through the bridge', () => {
  createApp();
  assert.equal(convertFileSrc('a/b c'), 'asset://localhost/a%2Fb%20c');
  assert.equal(convertFileSrc('x', 'ipc'), 'ipc://localhost/x');
});

test('a channel travels as its identifier text', async () => {
  const app = createApp({ take: () => null });
  const channel = new Channel();
  await invoke('take', { onEvent: channel, nested: [channel] });
  const [args] = app.callsOf('take');
  assert.equal(channelId(args.onEvent), channel.id);
  assert.equal(args.nested[0], args.onEvent);
  assert.ok(app.page.internals.callbacks.has(channel.id));
});

// Each case: the order in which the application's deliveries reach the page.
// A message of "big" size is parked and fetched, so it lands a few turns after
// a direct one sent later; "end" is the end mark with the message count.
const BIG = 'x'.repeat(9000);
const orderCases = [
  { name: 'in order', sends: ['s0', 's1', 's2', 'end'] },
  { name: 'a large message overtaken by later small ones', sends: ['s0', 'b1', 's2', 's3', 'end'] },
  { name: 'a large last message after the end mark', sends: ['s0', 's1', 'b2', 'end'] },
  { name: 'only large messages', sends: ['b0', 'b1', 'end'] },
  { name: 'no messages', sends: ['end'] },
];

for (const { name, sends } of orderCases) {
  test(`a channel hands messages over in index order: ${name}`, async () => {
    const app = createApp();
    const got = [];
    let ends = 0;
    // Copied into this realm: direct messages are objects of the page.
    const channel = new Channel((message) => got.push(structuredClone(message)));
    channel.onend = () => {
      ends += 1;
      got.push('end');
    };
    const expected = [];
    let count = 0;
    for (const send of sends) {
      if (send === 'end') {
        app.channelEnd(channel.id, count);
        continue;
      }
      const index = Number(send.slice(1));
      const message = send[0] === 'b' ? { index, text: BIG } : { index };
      expected.push(message);
      app.channelMessage(channel.id, JSON.stringify(message), index);
      count += 1;
    }
    await settle();
    assert.deepEqual(got, [...expected, 'end']);
    assert.equal(ends, 1);
    assert.equal(channel.ended, true);
    assert.equal(app.page.internals.callbacks.has(channel.id), false);
    assert.equal(app.parked.size, 0);
  });
}

test('a direct message arriving before a fetched one waits for it', async () => {
  const app = createApp();
  const got = [];
  const channel = new Channel();
  channel.onmessage = (message) => got.push(message.n);
  app.channelMessage(channel.id, JSON.stringify({ n: 0, pad: BIG }), 0);
  app.channelMessage(channel.id, JSON.stringify({ n: 1 }), 1);
  assert.deepEqual(got, [], 'message 1 is held until message 0 is fetched');
  await settle();
  assert.deepEqual(got, [0, 1]);
  assert.equal(channel.ended, false);
});

test('a resource closes through the resources group', async () => {
  const app = createApp({ 'plugin:resources|close': () => null });
  await new Resource(7).close();
  assert.deepEqual(app.callsOf('plugin:resources|close'), [{ rid: 7 }]);
  app.commands['plugin:resources|close'] = ({ rid }) => {
    throw new ShellError(`The resource id ${rid} is invalid.`);
  };
  await assert.rejects(new Resource(7).close(), failedWith('The resource id 7 is invalid.', 'failed'));
});

test('a failure is a ShellError: the shell text exactly, its kind, the command', async () => {
  const texts = {
    refused: 'Command plugin:window|destroy not allowed by ACL',
    'unknown-command': 'Command nope not found',
    'invalid-args': 'invalid args `expanded` for command `resize_window`: invalid type: string "yes", expected a boolean',
    failed: 'window not found',
  };
  const app = createApp({
    fail: ({ text }) => {
      throw new ShellError(text);
    },
  });
  for (const [kind, text] of Object.entries(texts)) {
    const reason = await invoke('fail', { text }).then(() => assert.fail('resolved'), (r) => r);
    assert.ok(reason instanceof ShellErrorOfClient);
    assert.ok(reason instanceof Error);
    assert.equal(reason.message, text);
    assert.equal(reason.kind, kind);
    assert.equal(reason.command, 'fail');
    assert.equal(reason.name, 'ShellError');
    assert.equal(failureKind(text), kind);
  }
  assert.equal(failureKind('plugin nope not found'), 'unknown-command');
  assert.equal(failureKind('command resize_window missing required key expanded'), 'invalid-args');
  assert.equal(app.calls.length, 4);
});

test('an answer that is not a text keeps its value; an error of the engine stays itself', async () => {
  createApp({ echo: (args) => args });
  // A payload the page cannot send: the engine's own error, from the page's realm.
  const unsent = await invoke('echo', { n: 1n }).then(() => assert.fail('resolved'), (r) => r);
  assert.equal(Object.prototype.toString.call(unsent), '[object Error]');
  assert.equal(unsent.name, 'TypeError');
  assert.equal(unsent instanceof ShellErrorOfClient, false);
  // A bridge that rejects with a record.
  globalThis.__VIREO_INTERNALS__ = { invoke: () => Promise.reject({ code: 7 }) };
  const reason = await invoke('x').then(() => assert.fail('resolved'), (r) => r);
  assert.ok(reason instanceof ShellErrorOfClient);
  assert.equal(reason.message, '{"code":7}');
  assert.deepEqual(reason.value, { code: 7 });
  assert.equal(reason.kind, 'failed');
});
