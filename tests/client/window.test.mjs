import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  LogicalSize,
  PhysicalPosition,
  PhysicalSize,
  ShellEvent,
  Window,
  getCurrentWindow,
  getAllWebviews,
  resizeCapsule,
} from '../../client/index.js';
import { ShellError, createApp, detach, failedWith, settle } from './fake_app.mjs';

afterEach(detach);

const MONITOR = {
  name: 'Virtual-1',
  size: { width: 1920, height: 1080 },
  position: { x: 0, y: 0 },
  workArea: { position: { x: 0, y: 27 }, size: { width: 1920, height: 1053 } },
  scaleFactor: 2,
};

test('queries go to the window group with the window label and come back typed', async () => {
  const app = createApp({
    'plugin:window|inner_size': () => ({ width: 760, height: 168 }),
    'plugin:window|outer_position': () => ({ x: -4, y: 12 }),
    'plugin:window|scale_factor': () => 2,
    'plugin:window|title': () => 'Murmurlet',
    'plugin:window|current_monitor': () => MONITOR,
    'plugin:window|primary_monitor': () => null,
    'plugin:window|available_monitors': () => [MONITOR, MONITOR],
  });
  const win = getCurrentWindow();
  assert.equal(win.label, 'main');
  const size = await win.innerSize();
  assert.ok(size instanceof PhysicalSize);
  assert.deepEqual({ ...size }, { width: 760, height: 168 });
  assert.deepEqual({ ...size.toLogical(2) }, { width: 380, height: 84 });
  const at = await win.outerPosition();
  assert.ok(at instanceof PhysicalPosition);
  assert.deepEqual({ ...at }, { x: -4, y: 12 });
  assert.equal(await win.scaleFactor(), 2);
  assert.equal(await win.title(), 'Murmurlet');
  const monitor = await win.currentMonitor();
  assert.equal(monitor.name, 'Virtual-1');
  assert.ok(monitor.workArea.size instanceof PhysicalSize);
  assert.equal(monitor.workArea.position.y, 27);
  assert.equal(await win.primaryMonitor(), null);
  assert.equal((await win.availableMonitors()).length, 2);
  assert.deepEqual(app.callsOf('plugin:window|inner_size'), [{ label: 'main' }]);
});

test('a failed query rejects with the shell text', async () => {
  createApp({
    'plugin:window|is_visible': ({ label }) => {
      if (label !== 'main') throw new ShellError('window not found');
      return true;
    },
  });
  assert.equal(await getCurrentWindow().isVisible(), true);
  await assert.rejects(new Window('other').isVisible(), failedWith('window not found', 'failed'));
});

test('setSize says its unit', async () => {
  const app = createApp({ 'plugin:window|set_size': () => null });
  await getCurrentWindow().setSize(new LogicalSize(380, 300));
  await getCurrentWindow().setSize(new PhysicalSize(760, 600));
  assert.deepEqual(app.callsOf('plugin:window|set_size'), [
    { label: 'main', value: { Logical: { width: 380, height: 300 } } },
    { label: 'main', value: { Physical: { width: 760, height: 600 } } },
  ]);
});

test('the capsule helper calls resize_window', async () => {
  const app = createApp({ resize_window: () => null });
  await resizeCapsule(true);
  await resizeCapsule(false);
  assert.deepEqual(app.callsOf('resize_window'), [{ expanded: true }, { expanded: false }]);
});

test('the capsule helper passes its argument as given: the shell checks it', async () => {
  const app = createApp({
    resize_window: ({ expanded }) => {
      if (typeof expanded !== 'boolean') {
        throw new ShellError(`invalid args \`expanded\` for command \`resize_window\`: invalid type: ${JSON.stringify(expanded)}, expected a boolean`);
      }
      return null;
    },
  });
  await assert.rejects(resizeCapsule('yes'), (reason) => reason.kind === 'invalid-args' && /^invalid args `expanded`/.test(reason.message));
  assert.deepEqual(app.callsOf('resize_window'), [{ expanded: 'yes' }]);
});

test('onResized listens on this window and hands over a PhysicalSize', async () => {
  const app = createApp();
  const sizes = [];
  const unlisten = await getCurrentWindow().onResized(({ payload }) => sizes.push(payload));
  const [args] = app.callsOf('plugin:event|listen');
  assert.deepEqual(args, { event: ShellEvent.resized, target: { kind: 'Window', label: 'main' }, handler: args.handler });
  app.emit(ShellEvent.resized, { width: 380, height: 360 });
  assert.equal(sizes.length, 1);
  assert.ok(sizes[0] instanceof PhysicalSize);
  assert.deepEqual({ ...sizes[0] }, { width: 380, height: 360 });
  await unlisten();
  assert.equal(app.listeners.length, 0);
});

test('onCloseRequested destroys the window unless the handler prevents it', async () => {
  const destroyed = [];
  const app = createApp({
    'plugin:window|destroy': ({ label }) => {
      destroyed.push(label);
      return null;
    },
  });
  let prevent = true;
  const seen = [];
  await getCurrentWindow().onCloseRequested((event) => {
    seen.push(event.event);
    if (prevent) event.preventDefault();
  });
  assert.deepEqual(app.callsOf('plugin:event|listen')[0].target, { kind: 'Window', label: 'main' });
  app.emit(ShellEvent.closeRequested, null);
  await settle();
  assert.deepEqual(destroyed, []);
  prevent = false;
  app.emit(ShellEvent.closeRequested, null);
  await settle();
  assert.deepEqual(destroyed, ['main']);
  assert.deepEqual(seen, [ShellEvent.closeRequested, ShellEvent.closeRequested]);
});

test('a refused destroy after a close request goes to onRefused', async () => {
  const app = createApp({
    'plugin:window|destroy': () => {
      throw new ShellError('Command plugin:window|destroy not allowed by ACL');
    },
  });
  const refused = [];
  await getCurrentWindow().onCloseRequested(() => {}, (reason) => refused.push(reason));
  app.emit(ShellEvent.closeRequested, null);
  await settle();
  assert.deepEqual(refused.map((r) => [r.message, r.kind]), [['Command plugin:window|destroy not allowed by ACL', 'refused']]);
});

test('onFocusChanged maps focus and blur to true and false', async () => {
  const app = createApp();
  const states = [];
  const unlisten = await getCurrentWindow().onFocusChanged(({ payload }) => states.push(payload));
  app.emit(ShellEvent.focus, null);
  app.emit(ShellEvent.blur, null);
  assert.deepEqual(states, [true, false]);
  assert.equal(await unlisten(), null);
  assert.equal(app.listeners.length, 0);
});

test('web views are listed with their window labels', async () => {
  createApp({ 'plugin:webview|get_all_webviews': () => [{ window_label: 'main', label: 'main' }] });
  const [webview] = await getAllWebviews();
  assert.equal(webview.label, 'main');
  assert.equal(webview.windowLabel, 'main');
});
