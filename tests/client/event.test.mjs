import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { emit, emitTo, listen, once, ShellEvent } from '../../client/index.js';
import { brand, createApp, detach, settle } from './fake_app.mjs';

afterEach(detach);

test('a listener receives emits until it unlistens', async () => {
  const app = createApp();
  const got = [];
  const unlisten = await listen('note-saved', (e) => got.push(structuredClone(e)));
  const [args] = app.callsOf('plugin:event|listen');
  assert.deepEqual(args.target, { kind: 'Any' });
  assert.ok(app.page.internals.callbacks.has(args.handler));

  app.emit('note-saved', { words: 3 });
  assert.deepEqual(got, [{ event: 'note-saved', payload: { words: 3 }, id: 0 }]);

  await unlisten();
  assert.deepEqual(app.callsOf('plugin:event|unlisten'), [{ event: 'note-saved', eventId: 0 }]);
  assert.equal(app.page.internals.callbacks.has(args.handler), false);
  // An emit already on its way finds no handler any more.
  app.dispatch('note-saved', null, [0]);
  assert.equal(got.length, 1);
  await unlisten();
  assert.equal(app.callsOf('plugin:event|unlisten').length, 1, 'a second unlisten sends nothing');
});

test('targets: nothing means Any, a text means AnyLabel, a record goes as it is', async () => {
  const app = createApp();
  await listen('a', () => {});
  await listen('b', () => {}, { target: 'main' });
  await listen('c', () => {}, { target: { kind: 'Window', label: 'main' } });
  assert.deepEqual(app.callsOf('plugin:event|listen').map((a) => a.target), [
    { kind: 'Any' },
    { kind: 'AnyLabel', label: 'main' },
    { kind: 'Window', label: 'main' },
  ]);
});

test('a refused listen rejects with the shell text and leaves no callback behind', async () => {
  const app = createApp();
  await assert.rejects(listen('a b', () => {}), (reason) =>
    reason.kind === 'invalid-args' &&
    reason.message.startsWith('invalid args `event` for command `listen`: Event name must include'));
  assert.equal(app.page.internals.callbacks.size, 0);
});

test('once delivers one event and unlistens', async () => {
  const app = createApp();
  const got = [];
  await once('ready', (e) => got.push(e.payload));
  app.emit('ready', 1);
  app.emit('ready', 2);
  await settle();
  assert.deepEqual(got, [1]);
  assert.deepEqual(app.callsOf('plugin:event|unlisten'), [{ event: 'ready', eventId: 0 }]);
  assert.equal(app.listeners.length, 0);
});

test('emit and emitTo send the event, the payload and the target', async () => {
  const app = createApp({ 'plugin:event|emit': () => null, 'plugin:event|emit_to': () => null });
  await emit('x', { n: 1 });
  await emitTo('main', 'y', [1, 2]);
  await emitTo({ kind: 'App' }, 'z');
  assert.deepEqual(app.callsOf('plugin:event|emit'), [{ event: 'x', payload: { n: 1 } }]);
  assert.deepEqual(app.callsOf('plugin:event|emit_to'), [
    { target: { kind: 'AnyLabel', label: 'main' }, event: 'y', payload: [1, 2] },
    { target: { kind: 'App' }, event: 'z' },
  ]);
});

test('shell event names carry the shell prefix', () => {
  assert.equal(ShellEvent.resized, `${brand.kEventPrefix}resize`);
  assert.equal(ShellEvent.closeRequested, `${brand.kEventPrefix}close-requested`);
  assert.equal(ShellEvent.scaleChanged, `${brand.kEventPrefix}scale-change`);
  assert.equal(ShellEvent.themeChanged, `${brand.kEventPrefix}theme-changed`);
});
