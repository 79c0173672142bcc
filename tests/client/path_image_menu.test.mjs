import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  BaseDirectory,
  CheckMenuItem,
  Image,
  LogicalPosition,
  Menu,
  MenuItem,
  PredefinedMenuItem,
  Submenu,
  getBundleType,
  getName,
  getShellVersion,
  path,
} from '../../client/index.js';
import { ShellError, channelId, createApp, detach, failedWith, settle } from './fake_app.mjs';

afterEach(detach);

test('directory codes', () => {
  const expected = [
    'Audio', 'Cache', 'Config', 'Data', 'LocalData', 'Document', 'Download', 'Picture', 'Public',
    'Video', 'Resource', 'Temp', 'AppConfig', 'AppData', 'AppLocalData', 'AppCache', 'AppLog',
    'Desktop', 'Executable', 'Font', 'Home', 'Runtime', 'Template',
  ];
  assert.deepEqual(Object.entries(BaseDirectory), expected.map((name, i) => [name, i + 1]));
});

test('path helpers send their arguments to the path group', async () => {
  const app = createApp({
    'plugin:path|resolve_directory': ({ directory, path: tail }) =>
      (directory === 6 ? '/home/u/Documents' : '/home/u') + (tail ? `/${tail}` : ''),
    'plugin:path|basename': ({ path: p, ext }) => {
      const name = p.split('/').pop();
      return ext && name.endsWith(ext) ? name.slice(0, -ext.length) : name;
    },
    'plugin:path|join': ({ paths }) => paths.join('/'),
    'plugin:path|extname': () => {
      throw new ShellError('path does not have an extension');
    },
  });
  assert.equal(await path.documentDir(), '/home/u/Documents');
  assert.equal(await path.resolveDirectory(BaseDirectory.Home, 'notes'), '/home/u/notes');
  assert.equal(await path.basename('/tmp/file.txt', '.txt'), 'file');
  assert.equal(await path.basename('/tmp/file.txt'), 'file.txt');
  assert.equal(await path.join('a', 'b'), 'a/b');
  await assert.rejects(path.extname('/tmp/.profile'), failedWith('path does not have an extension', 'failed'));
  assert.deepEqual(app.callsOf('plugin:path|resolve_directory'), [
    { directory: 6 },
    { directory: 21, path: 'notes' },
  ]);
  assert.deepEqual(app.callsOf('plugin:path|basename'), [{ path: '/tmp/file.txt', ext: '.txt' }, { path: '/tmp/file.txt' }]);
  assert.equal(path.sep(), '/');
  assert.equal(path.delimiter(), ':');
});

test('an image is created from bytes, read back and closed', async () => {
  const images = new Map();
  const app = createApp({
    'plugin:image|new': ({ rgba, width, height }) => {
      images.set(4, { rgba, width, height });
      return 4;
    },
    'plugin:image|rgba': ({ rid }) => images.get(rid).rgba,
    'plugin:image|size': ({ rid }) => {
      if (!images.has(rid)) throw new ShellError(`The resource id ${rid} is invalid.`);
      return { width: images.get(rid).width, height: images.get(rid).height };
    },
    'plugin:resources|close': ({ rid }) => {
      images.delete(rid);
      return null;
    },
  });
  const image = await Image.new(new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128]), 2, 1);
  assert.equal(image.rid, 4);
  assert.deepEqual(app.callsOf('plugin:image|new'), [{ rgba: [255, 0, 0, 255, 0, 0, 255, 128], width: 2, height: 1 }]);
  const rgba = await image.rgba();
  assert.equal(rgba.constructor.name, 'Uint8Array');
  assert.deepEqual(Array.from(rgba), [255, 0, 0, 255, 0, 0, 255, 128]);
  assert.deepEqual(await image.size(), { width: 2, height: 1 });
  await image.close();
  await assert.rejects(image.size(), failedWith('The resource id 4 is invalid.', 'failed'));
});

test('app information comes from the app group', async () => {
  createApp({
    'plugin:app|name': () => 'Murmurlet',
    'plugin:app|bundle_type': () => 'deb',
    'plugin:app|vireo_version': () => '0.1.0',
  });
  assert.equal(await getName(), 'Murmurlet');
  assert.equal(await getBundleType(), 'deb');
  assert.equal(await getShellVersion(), '0.1.0');
});

// A menu group that keeps objects by resource id, enough to see what the
// client sends and how it reads the answers.
function menuApp() {
  const objects = new Map();
  let nextRid = 1;
  const channels = new Map();
  const add = (kind, options = {}, handler) => {
    const rid = nextRid++;
    const id = options.id ?? `m${rid}`;
    const entry = { kind, id, options, items: [] };
    objects.set(rid, entry);
    if (handler) channels.set(id, channelId(handler));
    for (const item of options.items ?? []) entry.items.push(resolveItem(item));
    return [rid, id];
  };
  const resolveItem = (item) => {
    if (Array.isArray(item)) return item[0];
    const kind = 'item' in item ? 'Predefined' : 'items' in item ? 'Submenu' : 'checked' in item ? 'Check' : 'MenuItem';
    return add(kind, item, item.handler)[0];
  };
  const container = (rid, kind) => {
    const entry = objects.get(rid);
    if (!entry || entry.kind !== kind) throw new ShellError(`The resource id ${rid} is invalid.`);
    if (kind !== 'Menu' && kind !== 'Submenu') throw new ShellError('unexpected menu item kind');
    return entry;
  };
  const app = createApp({
    'plugin:menu|new': ({ kind, options, handler }) => add(kind, options, handler),
    'plugin:menu|append': ({ rid, kind, items }) => {
      container(rid, kind).items.push(...items.map(resolveItem));
      return null;
    },
    'plugin:menu|items': ({ rid, kind }) =>
      container(rid, kind).items.map((r) => [r, objects.get(r).id, objects.get(r).kind]),
    'plugin:menu|get': ({ rid, kind, id }) => {
      const found = container(rid, kind).items.find((r) => objects.get(r).id === id);
      return found ? [found, id, objects.get(found).kind] : null;
    },
    'plugin:menu|popup': () => null,
    'plugin:menu|set_as_window_menu': () => null,
    'plugin:menu|set_text': ({ rid, text }) => {
      objects.get(rid).options.text = text;
      return null;
    },
    'plugin:menu|is_checked': ({ rid }) => {
      if (objects.get(rid)?.kind !== 'Check') throw new ShellError(`The resource id ${rid} is invalid.`);
      return objects.get(rid).options.checked;
    },
  });
  app.objects = objects;
  // What the shell does when the user activates an item.
  const sent = new Map();
  app.click = (id) => {
    const channel = channels.get(id);
    const index = sent.get(channel) ?? 0;
    sent.set(channel, index + 1);
    app.channelMessage(channel, JSON.stringify(id), index);
  };
  return app;
}

test('a menu item with an action hears its clicks over a channel', async () => {
  const app = menuApp();
  const clicks = [];
  const copy = await MenuItem.new({ id: 'copy-text', text: 'Copy text', accelerator: 'CmdOrCtrl+Shift+C', action: (id) => clicks.push(id) });
  assert.equal(copy.id, 'copy-text');
  assert.equal(copy.kind, 'MenuItem');
  const [sent] = app.callsOf('plugin:menu|new');
  assert.deepEqual(sent.options, { id: 'copy-text', text: 'Copy text', accelerator: 'CmdOrCtrl+Shift+C' });
  assert.equal(typeof sent.handler, 'string');
  app.click('copy-text');
  await settle();
  assert.deepEqual(clicks, ['copy-text']);
});

test('a menu takes existing items by reference and plain descriptions as payloads', async () => {
  const app = menuApp();
  const clicks = [];
  const copy = await MenuItem.new({ text: 'Copy' });
  const separator = await PredefinedMenuItem.new({ item: 'Separator' });
  const menu = await Menu.new({
    items: [copy, separator, { id: 'clear', text: 'Clear', action: (id) => clicks.push(id) }],
  });
  const options = app.callsOf('plugin:menu|new')[2].options;
  assert.deepEqual(options.items.slice(0, 2), [[copy.rid, 'MenuItem'], [separator.rid, 'Predefined']]);
  assert.equal(options.items[2].text, 'Clear');
  assert.match(options.items[2].handler, /^__CHANNEL__:\d+$/);

  const items = await menu.items();
  assert.deepEqual(items.map((i) => [i.constructor.name, i.rid]), [
    ['MenuItem', copy.rid],
    ['PredefinedMenuItem', separator.rid],
    ['MenuItem', items[2].rid],
  ]);
  app.click('clear');
  app.click('clear');
  await settle();
  assert.deepEqual(clicks, ['clear', 'clear']);

  const mode = await Submenu.new({ text: 'Mode', items: [{ id: 'loud', text: 'Loud', checked: true }] });
  await menu.append([mode]);
  const loud = await mode.get('loud');
  assert.ok(loud instanceof CheckMenuItem);
  assert.equal(await loud.isChecked(), true);
  assert.equal(await mode.get('none'), null);
  await assert.rejects(new CheckMenuItem(copy.rid, 'x').isChecked(), failedWith(`The resource id ${copy.rid} is invalid.`, 'failed'));

  await menu.popup(new LogicalPosition(10, 20));
  await menu.setAsWindowMenu();
  assert.deepEqual(app.callsOf('plugin:menu|popup'), [{ rid: menu.rid, kind: 'Menu', at: { Logical: { x: 10, y: 20 } } }]);
  assert.deepEqual(app.callsOf('plugin:menu|set_as_window_menu'), [{ rid: menu.rid }]);
});

test('a menu command the application lacks rejects with its text', async () => {
  createApp();
  await assert.rejects(MenuItem.new({ text: 'x' }), failedWith('Command plugin:menu|new not found', 'unknown-command'));
});
