// The page-side client of the Vireo shell, as one module.
export {
  isVireo,
  invoke,
  ShellError,
  failureKind,
  transformCallback,
  unregisterCallback,
  convertFileSrc,
  Channel,
  Resource,
} from './core.js';
export { ShellEvent, eventTarget, listen, once, emit, emitTo } from './event.js';
export { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition } from './dpi.js';
export {
  Window,
  CloseRequestedEvent,
  getCurrentWindow,
  getAllWindows,
  currentWindowLabel,
  resizeCapsule,
} from './window.js';
export { Webview, getCurrentWebview, getAllWebviews } from './webview.js';
export * as path from './path.js';
export { BaseDirectory } from './path.js';
export { Image } from './image.js';
export { Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem } from './menu.js';
export { getName, getVersion, getIdentifier, getBundleType, getShellVersion } from './app.js';
export { DRAG_REGION_ATTRIBUTE } from './brand.js';
