// Page code written against the declarations; the test type-checks it.
import {
  BaseDirectory,
  Channel,
  CheckMenuItem,
  Image,
  LogicalPosition,
  LogicalSize,
  Menu,
  MenuItem,
  PhysicalSize,
  PredefinedMenuItem,
  Submenu,
  emit,
  emitTo,
  getCurrentWindow,
  getName,
  invoke,
  isVireo,
  listen,
  once,
  path,
  resizeCapsule,
} from '../../../client/index.js';

export async function capsule(): Promise<void> {
  if (!isVireo()) return;
  const win = getCurrentWindow();
  const size: PhysicalSize = await win.innerSize();
  const logical: LogicalSize = size.toLogical(await win.scaleFactor());
  await win.setSize(new LogicalSize(logical.width, 300));
  const unlisten = await win.onResized(({ payload }) => payload.width + payload.height);
  await unlisten();
  await win.onCloseRequested((event) => event.preventDefault());
  const monitor = await win.currentMonitor();
  if (monitor) monitor.workArea.size.width.toFixed();
  await resizeCapsule(true);

  const stop = await listen<{ words: number }>('note', (e) => e.payload.words.toFixed());
  await stop();
  await once('ready', () => {});
  await emit('note', { words: 1 });
  await emitTo({ kind: 'WebviewWindow', label: 'main' }, 'note');
  await emitTo('main', 'note');

  const name: string = await getName();
  const docs: string = await path.documentDir();
  const file: string = await path.resolveDirectory(BaseDirectory.Home, name);
  await path.basename(file, '.txt');
  docs.length;

  const channel = new Channel<number>((n) => n.toFixed());
  channel.onend = () => {};
  await invoke<null>('stream', { channel });

  const image = await Image.new([0, 0, 0, 255], 1, 1);
  const rgba: Uint8Array = await image.rgba();
  rgba.length;
  await image.close();

  const check = await CheckMenuItem.new({ text: 'Loud', checked: true, action: (id) => id });
  const menu = await Menu.new({
    items: [
      await MenuItem.new({ text: 'Copy', accelerator: 'CmdOrCtrl+C' }),
      await PredefinedMenuItem.new({ item: 'Separator' }),
      check,
      await Submenu.new({ text: 'More', items: [{ text: 'Clear', action: () => {} }] }),
    ],
  });
  await check.setChecked(!(await check.isChecked()));
  await menu.popup(new LogicalPosition(4, 4));
  await menu.setAsWindowMenu();
  for (const item of await menu.items()) await item.close();
}
