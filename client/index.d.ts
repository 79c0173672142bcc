// Types of the page-side client of the Vireo shell.

/** True when the page runs inside the shell's web view. */
export function isVireo(): boolean;

/**
 * What a failure of the shell is: "refused" (access control: the command is
 * not granted to this page, or the page is not of the application's origin),
 * "unknown-command", "invalid-args" (the shell's argument check) or "failed"
 * (the command ran and failed).
 */
export type FailureKind = 'refused' | 'unknown-command' | 'invalid-args' | 'failed';

/** The kind of failure a text of the shell reports. */
export function failureKind(message: string): FailureKind;

/**
 * What a command's promise rejects with when the shell answers with a
 * failure: `message` is the shell's text exactly.
 */
export class ShellError extends Error {
  constructor(message: string, options?: { kind?: FailureKind; command?: string });
  readonly name: 'ShellError';
  readonly kind: FailureKind;
  /** The command invoked. */
  readonly command: string | undefined;
  /** What the shell sent, when it was not a text. */
  readonly value?: unknown;
}

/**
 * Invokes a command. A failure of the shell rejects with a ShellError; a
 * payload that cannot be sent rejects with the engine's own error. `args`
 * reaches the shell as given.
 */
export function invoke<T = unknown>(
  cmd: string,
  args?: unknown,
  options?: { headers?: Record<string, string> | Headers | [string, string][] },
): Promise<T>;
export function transformCallback<T = unknown>(callback?: (data: T) => unknown, once?: boolean): number;
export function unregisterCallback(id: number): void;
export function convertFileSrc(filePath: string, protocol?: string): string;

export class Channel<T = unknown> {
  constructor(onmessage?: (message: T) => void);
  readonly id: number;
  onmessage: (message: T) => void;
  onend: () => void;
  readonly ended: boolean;
  toJSON(): string;
}

export class Resource {
  constructor(rid: number);
  readonly rid: number;
  close(): Promise<null>;
}

export type EventTarget =
  | { kind: 'Any' }
  | { kind: 'App' }
  | { kind: 'AnyLabel' | 'Window' | 'Webview' | 'WebviewWindow'; label: string };

export interface Event<T> {
  event: string;
  payload: T;
  id: number;
}

export type EventCallback<T> = (event: Event<T>) => void;
export type UnlistenFn = () => Promise<null>;

export const ShellEvent: Readonly<{
  resized: string;
  moved: string;
  closeRequested: string;
  destroyed: string;
  focus: string;
  blur: string;
  scaleChanged: string;
  themeChanged: string;
  dragEnter: string;
  dragOver: string;
  dragDrop: string;
  dragLeave: string;
  windowCreated: string;
  webviewCreated: string;
}>;

export function eventTarget(target?: string | EventTarget | null): EventTarget;
export function listen<T = unknown>(
  event: string,
  handler: EventCallback<T>,
  options?: { target?: string | EventTarget },
): Promise<UnlistenFn>;
export function once<T = unknown>(
  event: string,
  handler: EventCallback<T>,
  options?: { target?: string | EventTarget },
): Promise<UnlistenFn>;
export function emit(event: string, payload?: unknown): Promise<null>;
export function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<null>;

export class LogicalSize {
  constructor(width: number, height: number);
  width: number;
  height: number;
  toPhysical(scaleFactor: number): PhysicalSize;
}
export class PhysicalSize {
  constructor(width: number, height: number);
  width: number;
  height: number;
  toLogical(scaleFactor: number): LogicalSize;
}
export class LogicalPosition {
  constructor(x: number, y: number);
  x: number;
  y: number;
  toPhysical(scaleFactor: number): PhysicalPosition;
}
export class PhysicalPosition {
  constructor(x: number, y: number);
  x: number;
  y: number;
  toLogical(scaleFactor: number): LogicalPosition;
}

export interface Monitor {
  name: string | null;
  size: PhysicalSize;
  position: PhysicalPosition;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

export type Theme = 'light' | 'dark';

export class CloseRequestedEvent {
  readonly event: string;
  readonly id: number;
  preventDefault(): void;
  isPreventDefault(): boolean;
}

export class Window {
  constructor(label: string);
  readonly label: string;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  innerPosition(): Promise<PhysicalPosition>;
  outerPosition(): Promise<PhysicalPosition>;
  scaleFactor(): Promise<number>;
  title(): Promise<string>;
  theme(): Promise<Theme>;
  isVisible(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  isResizable(): Promise<boolean>;
  isDecorated(): Promise<boolean>;
  isAlwaysOnTop(): Promise<boolean>;
  setSize(size: LogicalSize | PhysicalSize): Promise<null>;
  currentMonitor(): Promise<Monitor | null>;
  primaryMonitor(): Promise<Monitor | null>;
  availableMonitors(): Promise<Monitor[]>;
  monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
  cursorPosition(): Promise<PhysicalPosition>;
  listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
  onResized(handler: EventCallback<PhysicalSize>): Promise<UnlistenFn>;
  onMoved(handler: EventCallback<PhysicalPosition>): Promise<UnlistenFn>;
  onFocusChanged(handler: EventCallback<boolean>): Promise<UnlistenFn>;
  onScaleChanged(
    handler: EventCallback<{ scaleFactor: number; size: PhysicalSize }>,
  ): Promise<UnlistenFn>;
  onThemeChanged(handler: EventCallback<Theme>): Promise<UnlistenFn>;
  onCloseRequested(
    handler: (event: CloseRequestedEvent) => void | Promise<void>,
    onRefused?: (reason: unknown) => void,
  ): Promise<UnlistenFn>;
  /** Refused to Murmurlet's capsule page (not granted). */
  destroy(): Promise<null>;
}

export function currentWindowLabel(): string;
export function getCurrentWindow(): Window;
export function getAllWindows(): Promise<Window[]>;
/**
 * Collapses (false) or expands (true) the capsule window: a request of
 * 380 x 76 or 380 x 360 device pixels, held to at least 380 x 84 points.
 */
export function resizeCapsule(expanded: boolean): Promise<null>;

export class Webview {
  constructor(label: string, windowLabel: string);
  readonly label: string;
  readonly windowLabel: string;
  size(): Promise<PhysicalSize>;
  position(): Promise<PhysicalPosition>;
}
export function getCurrentWebview(): Webview;
export function getAllWebviews(): Promise<Webview[]>;

export const BaseDirectory: Readonly<{
  Audio: 1;
  Cache: 2;
  Config: 3;
  Data: 4;
  LocalData: 5;
  Document: 6;
  Download: 7;
  Picture: 8;
  Public: 9;
  Video: 10;
  Resource: 11;
  Temp: 12;
  AppConfig: 13;
  AppData: 14;
  AppLocalData: 15;
  AppCache: 16;
  AppLog: 17;
  Desktop: 18;
  Executable: 19;
  Font: 20;
  Home: 21;
  Runtime: 22;
  Template: 23;
}>;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

export namespace path {
  export const BaseDirectory: typeof import('./index.js').BaseDirectory;
  export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string>;
  export function audioDir(): Promise<string>;
  export function cacheDir(): Promise<string>;
  export function configDir(): Promise<string>;
  export function dataDir(): Promise<string>;
  export function localDataDir(): Promise<string>;
  export function documentDir(): Promise<string>;
  export function downloadDir(): Promise<string>;
  export function pictureDir(): Promise<string>;
  export function publicDir(): Promise<string>;
  export function videoDir(): Promise<string>;
  export function resourceDir(): Promise<string>;
  export function tempDir(): Promise<string>;
  export function appConfigDir(): Promise<string>;
  export function appDataDir(): Promise<string>;
  export function appLocalDataDir(): Promise<string>;
  export function appCacheDir(): Promise<string>;
  export function appLogDir(): Promise<string>;
  export function desktopDir(): Promise<string>;
  export function fontDir(): Promise<string>;
  export function homeDir(): Promise<string>;
  export function sep(): string;
  export function delimiter(): string;
  export function resolve(...paths: string[]): Promise<string>;
  export function normalize(path: string): Promise<string>;
  export function join(...paths: string[]): Promise<string>;
  export function dirname(path: string): Promise<string>;
  export function extname(path: string): Promise<string>;
  export function basename(path: string, ext?: string): Promise<string>;
  export function isAbsolute(path: string): Promise<boolean>;
}

export class Image extends Resource {
  static new(rgba: ArrayLike<number> | ArrayBuffer, width: number, height: number): Promise<Image>;
  rgba(): Promise<Uint8Array>;
  size(): Promise<{ width: number; height: number }>;
}

export type NativeIcon = string;
export type MenuIcon = NativeIcon | Image;
export type ItemKind = 'Menu' | 'MenuItem' | 'Predefined' | 'Submenu' | 'Check' | 'Icon';
export type PredefinedName =
  | 'Separator' | 'Copy' | 'Cut' | 'Paste' | 'SelectAll' | 'Undo' | 'Redo' | 'Minimize'
  | 'Maximize' | 'Fullscreen' | 'Hide' | 'HideOthers' | 'ShowAll' | 'CloseWindow' | 'Quit'
  | 'About' | 'Services';
export interface AboutMetadata {
  name?: string;
  version?: string;
  shortVersion?: string;
  authors?: string[];
  comments?: string;
  copyright?: string;
  license?: string;
  website?: string;
  websiteLabel?: string;
  credits?: string;
  icon?: Image;
}

export interface MenuItemOptions {
  id?: string;
  text: string;
  enabled?: boolean;
  accelerator?: string;
  action?: (id: string) => void;
}
export interface CheckMenuItemOptions extends MenuItemOptions {
  checked: boolean;
}
export interface IconMenuItemOptions extends MenuItemOptions {
  icon?: MenuIcon;
}
export interface PredefinedMenuItemOptions {
  item: PredefinedName | { About: AboutMetadata | null };
  text?: string;
}
export interface SubmenuOptions {
  id?: string;
  text: string;
  enabled?: boolean;
  icon?: MenuIcon;
  items?: MenuEntry[];
}
export type MenuEntry =
  | MenuItem
  | CheckMenuItem
  | IconMenuItem
  | PredefinedMenuItem
  | Submenu
  | MenuItemOptions
  | CheckMenuItemOptions
  | IconMenuItemOptions
  | PredefinedMenuItemOptions
  | SubmenuOptions;
export type AnyMenuItem = MenuItem | CheckMenuItem | IconMenuItem | PredefinedMenuItem | Submenu;

declare class MenuObject extends Resource {
  readonly id: string;
  readonly kind: ItemKind;
}

declare class MenuContainer extends MenuObject {
  append(items: MenuEntry | MenuEntry[]): Promise<null>;
  prepend(items: MenuEntry | MenuEntry[]): Promise<null>;
  insert(items: MenuEntry | MenuEntry[], position: number): Promise<null>;
  remove(item: AnyMenuItem): Promise<null>;
  removeAt(position: number): Promise<AnyMenuItem | null>;
  items(): Promise<AnyMenuItem[]>;
  get(id: string): Promise<AnyMenuItem | null>;
  popup(at?: LogicalPosition | PhysicalPosition, window?: string | Window): Promise<null>;
}

export class Menu extends MenuContainer {
  static new(options?: { id?: string; items?: MenuEntry[] }): Promise<Menu>;
  static default(): Promise<Menu>;
  setAsAppMenu(): Promise<Menu | null>;
  setAsWindowMenu(window?: string | Window): Promise<Menu | null>;
}

export class Submenu extends MenuContainer {
  static new(options: SubmenuOptions): Promise<Submenu>;
  text(): Promise<string>;
  setText(text: string): Promise<null>;
  isEnabled(): Promise<boolean>;
  setEnabled(enabled: boolean): Promise<null>;
  setIcon(icon: MenuIcon | null): Promise<null>;
  setAsWindowsMenuForNSApp(): Promise<null>;
  setAsHelpMenuForNSApp(): Promise<null>;
}

declare class TextItem extends MenuObject {
  text(): Promise<string>;
  setText(text: string): Promise<null>;
  isEnabled(): Promise<boolean>;
  setEnabled(enabled: boolean): Promise<null>;
  /** A text such as "CmdOrCtrl+Shift+C"; null removes the shortcut. */
  setAccelerator(accelerator: string | null): Promise<null>;
}

export class MenuItem extends TextItem {
  static new(options: MenuItemOptions): Promise<MenuItem>;
}

export class CheckMenuItem extends TextItem {
  static new(options: CheckMenuItemOptions): Promise<CheckMenuItem>;
  isChecked(): Promise<boolean>;
  setChecked(checked: boolean): Promise<null>;
}

export class IconMenuItem extends TextItem {
  static new(options: IconMenuItemOptions): Promise<IconMenuItem>;
  setIcon(icon: MenuIcon | null): Promise<null>;
}

export class PredefinedMenuItem extends MenuObject {
  static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>;
  text(): Promise<string>;
  setText(text: string): Promise<null>;
}

export function getName(): Promise<string>;
export function getVersion(): Promise<string>;
export function getIdentifier(): Promise<string>;
export function getBundleType(): Promise<'deb' | 'rpm' | 'appimage' | 'msi' | 'nsis' | 'app'>;
export function getShellVersion(): Promise<string>;

export const DRAG_REGION_ATTRIBUTE: string;
