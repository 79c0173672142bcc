// The window the page runs in, and others by label: live queries, size
// changes and the shell's window events.
import { INTERNALS } from './brand.js';
import { invoke } from './core.js';
import { ShellEvent, listen } from './event.js';
import { PhysicalPosition, PhysicalSize } from './dpi.js';

function monitorFrom(record) {
  if (!record) return null;
  return {
    name: record.name,
    size: new PhysicalSize(record.size.width, record.size.height),
    position: new PhysicalPosition(record.position.x, record.position.y),
    workArea: {
      position: new PhysicalPosition(record.workArea.position.x, record.workArea.position.y),
      size: new PhysicalSize(record.workArea.size.width, record.workArea.size.height),
    },
    scaleFactor: record.scaleFactor,
  };
}

const sizeFrom = (record) => new PhysicalSize(record.width, record.height);
const positionFrom = (record) => new PhysicalPosition(record.x, record.y);

/** The label of the window this page runs in ("main" in the capsule). */
export function currentWindowLabel() {
  return globalThis[INTERNALS]?.metadata?.currentWindow?.label ?? 'main';
}

/** The event a close-request handler receives. */
export class CloseRequestedEvent {
  #prevented = false;

  constructor(data) {
    this.event = data.event;
    this.id = data.id;
  }

  preventDefault() {
    this.#prevented = true;
  }

  isPreventDefault() {
    return this.#prevented;
  }
}

export class Window {
  constructor(label) {
    this.label = label;
  }

  #call(command, args = {}) {
    return invoke(`plugin:window|${command}`, { label: this.label, ...args });
  }

  async innerSize() {
    return sizeFrom(await this.#call('inner_size'));
  }

  async outerSize() {
    return sizeFrom(await this.#call('outer_size'));
  }

  async innerPosition() {
    return positionFrom(await this.#call('inner_position'));
  }

  async outerPosition() {
    return positionFrom(await this.#call('outer_position'));
  }

  scaleFactor() {
    return this.#call('scale_factor');
  }

  title() {
    return this.#call('title');
  }

  /** "light" or "dark". */
  theme() {
    return this.#call('theme');
  }

  isVisible() {
    return this.#call('is_visible');
  }

  isFocused() {
    return this.#call('is_focused');
  }

  isMaximized() {
    return this.#call('is_maximized');
  }

  isMinimized() {
    return this.#call('is_minimized');
  }

  isFullscreen() {
    return this.#call('is_fullscreen');
  }

  isResizable() {
    return this.#call('is_resizable');
  }

  isDecorated() {
    return this.#call('is_decorated');
  }

  isAlwaysOnTop() {
    return this.#call('is_always_on_top');
  }

  /** Sets the inner size; `size` is a LogicalSize or a PhysicalSize. */
  setSize(size) {
    return this.#call('set_size', { value: size });
  }

  async currentMonitor() {
    return monitorFrom(await this.#call('current_monitor'));
  }

  async primaryMonitor() {
    return monitorFrom(await this.#call('primary_monitor'));
  }

  async availableMonitors() {
    return (await this.#call('available_monitors')).map(monitorFrom);
  }

  async monitorFromPoint(x, y) {
    return monitorFrom(await this.#call('monitor_from_point', { x, y }));
  }

  async cursorPosition() {
    const at = await this.#call('cursor_position');
    return new PhysicalPosition(at.x, at.y);
  }

  /** Listens for an event sent to this window only. */
  listen(event, handler) {
    return listen(event, handler, { target: { kind: 'Window', label: this.label } });
  }

  /** `handler` receives the new inner size as a PhysicalSize. */
  onResized(handler) {
    return this.listen(ShellEvent.resized, (e) => handler({ ...e, payload: sizeFrom(e.payload) }));
  }

  /** `handler` receives the new position as a PhysicalPosition. */
  onMoved(handler) {
    return this.listen(ShellEvent.moved, (e) => handler({ ...e, payload: positionFrom(e.payload) }));
  }

  /** `handler` receives true when the window gains focus, false when it loses it. */
  async onFocusChanged(handler) {
    const focus = await this.listen(ShellEvent.focus, (e) => handler({ ...e, payload: true }));
    let blur;
    try {
      blur = await this.listen(ShellEvent.blur, (e) => handler({ ...e, payload: false }));
    } catch (reason) {
      await focus();
      throw reason;
    }
    return () => Promise.all([focus(), blur()]).then(() => null);
  }

  onScaleChanged(handler) {
    return this.listen(ShellEvent.scaleChanged, (e) =>
      handler({
        ...e,
        payload: { scaleFactor: e.payload.scaleFactor, size: sizeFrom(e.payload.size) },
      }),
    );
  }

  /** `handler` receives "light" or "dark". */
  onThemeChanged(handler) {
    return this.listen(ShellEvent.themeChanged, handler);
  }

  /**
   * While this listener exists the shell keeps the window open when the user
   * asks to close it. The handler gets a CloseRequestedEvent; unless it calls
   * preventDefault(), the window is then destroyed, which needs the window
   * group's destroy command (the capsule page is not granted it, so there
   * the window stays open and the refusal goes to `onRefused`).
   */
  onCloseRequested(handler, onRefused = (reason) => console.warn(reason)) {
    return this.listen(ShellEvent.closeRequested, async (data) => {
      const request = new CloseRequestedEvent(data);
      await handler(request);
      if (!request.isPreventDefault()) {
        this.destroy().catch(onRefused);
      }
    });
  }

  destroy() {
    return this.#call('destroy');
  }
}

/** The window this page runs in. */
export function getCurrentWindow() {
  return new Window(currentWindowLabel());
}

/** Every window of the application. */
export async function getAllWindows() {
  const labels = await invoke('plugin:window|get_all_windows');
  return labels.map((label) => new Window(label));
}

/**
 * Switches the capsule between its collapsed strip (false) and its expanded
 * panel (true). `expanded` goes to the shell as given: anything but a
 * boolean is its argument error. The window takes its new size a moment
 * later; lay out on the resize event.
 */
export function resizeCapsule(expanded) {
  return invoke('resize_window', { expanded });
}
