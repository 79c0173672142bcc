// A page written against the declarations, importing the client as a page
// does (the path /client/index.js, mapped by tsconfig.json as the README's
// recipe does). It uses every export of the client; the test type-checks it
// with --strict and checks that no export is left out.
import {
  BaseDirectory,
  Channel,
  CheckMenuItem,
  CloseRequestedEvent,
  DRAG_REGION_ATTRIBUTE,
  IconMenuItem,
  Image,
  LogicalPosition,
  LogicalSize,
  Menu,
  MenuItem,
  PhysicalPosition,
  PhysicalSize,
  PredefinedMenuItem,
  Resource,
  ShellError,
  ShellEvent,
  Submenu,
  Webview,
  Window,
  convertFileSrc,
  currentWindowLabel,
  emit,
  emitTo,
  eventTarget,
  failureKind,
  getAllWebviews,
  getAllWindows,
  getBundleType,
  getCurrentWebview,
  getCurrentWindow,
  getIdentifier,
  getName,
  getShellVersion,
  getVersion,
  invoke,
  isVireo,
  listen,
  once,
  path,
  resizeCapsule,
  transformCallback,
  unregisterCallback,
} from '/client/index.js';
import type { FailureKind, Monitor, Theme, UnlistenFn } from '/client/index.js';

export async function capsule(): Promise<void> {
  if (!isVireo()) return;
  const win: Window = getCurrentWindow();
  const label: string = currentWindowLabel();
  const size: PhysicalSize = await win.innerSize();
  const logical: LogicalSize = size.toLogical(await win.scaleFactor());
  await win.setSize(new LogicalSize(logical.width, 300));
  await win.setSize(logical.toPhysical(2));
  const unlisten: UnlistenFn = await win.onResized(({ payload }) => payload.width + payload.height);
  const unlistened: null = await unlisten();
  const focus: UnlistenFn = await win.onFocusChanged(({ payload }) => (payload ? 'focused' : 'blurred'));
  const dropped: null = await focus();
  await win.onMoved(({ payload }) => payload.toLogical(2).x);
  await win.onScaleChanged(({ payload }) => payload.scaleFactor * payload.size.width);
  await win.onThemeChanged(({ payload }) => {
    const theme: Theme = payload;
    return theme;
  });
  await win.onCloseRequested(
    (event: CloseRequestedEvent) => event.preventDefault(),
    (reason) => reason,
  );
  const monitor: Monitor | null = await win.currentMonitor();
  if (monitor) monitor.workArea.size.width.toFixed();
  const at: PhysicalPosition = await win.outerPosition();
  at.toLogical(2);
  for (const other of await getAllWindows()) await other.title();
  await resizeCapsule(true);

  const webview: Webview = getCurrentWebview();
  await webview.size();
  for (const view of await getAllWebviews()) view.windowLabel.length;

  const stop = await listen<{ words: number }>('note', (e) => e.payload.words.toFixed());
  await stop();
  await listen(ShellEvent.themeChanged, () => {}, { target: eventTarget(label) });
  await once('ready', () => {});
  await emit('note', { words: 1 });
  await emitTo({ kind: 'WebviewWindow', label: 'main' }, 'note');
  await emitTo('main', 'note');

  try {
    await win.destroy();
  } catch (reason) {
    if (reason instanceof ShellError) {
      const kind: FailureKind = reason.kind;
      const text: string = reason.message;
      const command: string | undefined = reason.command;
      failureKind(text) === kind && command;
    }
  }

  const name: string = await getName();
  const version: string = await getVersion();
  const id: string = await getIdentifier();
  const bundle: 'deb' | 'rpm' | 'appimage' | 'msi' | 'nsis' | 'app' = await getBundleType();
  const shell: string = await getShellVersion();
  const docs: string = await path.documentDir();
  const file: string = await path.resolveDirectory(BaseDirectory.Home, name);
  await path.basename(file, '.txt');
  [version, id, bundle, shell, docs, unlistened, dropped, path.sep()].join();

  const channel = new Channel<number>((n) => n.toFixed());
  channel.onend = () => {};
  await invoke<null>('stream', { channel });
  const callback: number = transformCallback<string>((text) => text.length, true);
  unregisterCallback(callback);
  const src: string = convertFileSrc('/tmp/a.png');
  document.body.setAttribute(DRAG_REGION_ATTRIBUTE, src);

  const image = await Image.new([0, 0, 0, 255], 1, 1);
  const rgba: Uint8Array = await image.rgba();
  rgba.length;
  await image.close();
  await new Resource(image.rid).close();

  const check = await CheckMenuItem.new({ text: 'Loud', checked: true, action: (id) => id });
  const menu = await Menu.new({
    items: [
      await MenuItem.new({ text: 'Copy', accelerator: 'CmdOrCtrl+C' }),
      await PredefinedMenuItem.new({ item: 'Separator' }),
      await IconMenuItem.new({ text: 'Open', icon: image }),
      check,
      await Submenu.new({ text: 'More', items: [{ text: 'Clear', action: () => {} }] }),
    ],
  });
  await check.setChecked(!(await check.isChecked()));
  await menu.popup(new LogicalPosition(4, 4));
  await menu.setAsWindowMenu();
  for (const item of await menu.items()) await item.close();
}
