// Menus built by the page: context menus, the window's menu bar and the
// application menu. Each object lives in the application under a resource id
// until it is closed; clicks on the page's own items come back over a
// channel as the item's id.
import { TO_IPC_KEY } from './brand.js';
import { Channel, Resource, invoke } from './core.js';

function handlerFor(action) {
  return typeof action === 'function' ? new Channel((id) => action(id)) : undefined;
}

// An entry of an `items` list: an existing object goes by reference, a plain
// description is created by the application together with the menu.
function itemPayload(entry) {
  if (entry instanceof MenuItemBase) return entry;
  if (entry === null || typeof entry !== 'object') return entry;
  const { action, items, ...rest } = entry;
  const payload = { ...rest };
  const handler = handlerFor(action);
  if (handler) payload.handler = handler;
  if (items !== undefined) payload.items = items.map(itemPayload);
  return payload;
}

async function create(Class, kind, options = {}) {
  const { action, items, ...rest } = options;
  const payload = { ...rest };
  if (items !== undefined) payload.items = items.map(itemPayload);
  const handler = handlerFor(action);
  const [rid, id] = await invoke('plugin:menu|new', {
    kind,
    options: payload,
    ...(handler ? { handler } : {}),
  });
  return new Class(rid, id);
}

class MenuItemBase extends Resource {
  #id;
  #kind;

  constructor(rid, id, kind) {
    super(rid);
    this.#id = id;
    this.#kind = kind;
  }

  /** The menu id, the text an item's action receives. */
  get id() {
    return this.#id;
  }

  get kind() {
    return this.#kind;
  }

  call(command, args = {}) {
    return invoke(`plugin:menu|${command}`, { rid: this.rid, kind: this.#kind, ...args });
  }

  [TO_IPC_KEY]() {
    return [this.rid, this.#kind];
  }
}

const KINDS = new Map();

function fromReference(reference) {
  if (!reference) return null;
  const [rid, id, kind] = reference;
  const Class = KINDS.get(kind);
  return Class ? new Class(rid, id) : null;
}

// Text, enabled state and shortcut, shared by the item kinds that have them.
const textual = {
  text() {
    return this.call('text');
  },
  setText(text) {
    return this.call('set_text', { text });
  },
};
const switchable = {
  isEnabled() {
    return this.call('is_enabled');
  },
  setEnabled(enabled) {
    return this.call('set_enabled', { enabled });
  },
};
const shortcut = {
  /** A text such as "CmdOrCtrl+Shift+C"; null removes the shortcut. */
  setAccelerator(accelerator) {
    return this.call('set_accelerator', { accelerator: accelerator ?? null });
  },
};
const withIcon = {
  /** A native icon name or an Image; null removes the icon. */
  setIcon(icon) {
    return this.call('set_icon', { icon: icon ?? null });
  },
};
const container = {
  append(items) {
    return this.call('append', { items: [].concat(items).map(itemPayload) });
  },
  prepend(items) {
    return this.call('prepend', { items: [].concat(items).map(itemPayload) });
  },
  insert(items, position) {
    return this.call('insert', { items: [].concat(items).map(itemPayload), position });
  },
  remove(item) {
    return this.call('remove', { item: [item.rid, item.kind] });
  },
  async removeAt(position) {
    return fromReference(await this.call('remove_at', { position }));
  },
  async items() {
    return (await this.call('items')).map(fromReference);
  },
  async get(id) {
    return fromReference(await this.call('get', { id }));
  },
  /**
   * Shows the menu as a context menu of `window` (default: this page's), at
   * `at` (a LogicalPosition or PhysicalPosition) or else at the pointer.
   */
  popup(at, window) {
    const args = {};
    if (at) args.at = at;
    if (window) args.window = typeof window === 'string' ? window : window.label;
    return this.call('popup', args);
  },
};

function mix(Class, ...parts) {
  for (const part of parts) {
    Object.defineProperties(Class.prototype, Object.getOwnPropertyDescriptors(part));
  }
  return Class;
}

export class Menu extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Menu');
  }

  /** options: { id, items } */
  static new(options = {}) {
    return create(Menu, 'Menu', options);
  }

  /** A menu built like the shell's default application menu. */
  static async default() {
    const [rid, id] = await invoke('plugin:menu|create_default');
    return new Menu(rid, id);
  }

  /** Installs this as the application menu; resolves with the previous one, or null. */
  async setAsAppMenu() {
    const previous = await invoke('plugin:menu|set_as_app_menu', { rid: this.rid });
    return previous ? new Menu(previous[0], previous[1]) : null;
  }

  /** Installs this as the menu bar of `window` (default: this page's); resolves with the previous one. */
  async setAsWindowMenu(window) {
    const args = { rid: this.rid };
    if (window) args.window = typeof window === 'string' ? window : window.label;
    const previous = await invoke('plugin:menu|set_as_window_menu', args);
    return previous ? new Menu(previous[0], previous[1]) : null;
  }
}
mix(Menu, container);

export class Submenu extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Submenu');
  }

  /** options: { id, text, enabled, items, icon } */
  static new(options) {
    return create(Submenu, 'Submenu', options);
  }

  setAsWindowsMenuForNSApp() {
    return invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: this.rid });
  }

  setAsHelpMenuForNSApp() {
    return invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: this.rid });
  }
}
mix(Submenu, container, textual, switchable, withIcon);

export class MenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'MenuItem');
  }

  /** options: { id, text, enabled, accelerator, action(id) } */
  static new(options) {
    return create(MenuItem, 'MenuItem', options);
  }
}
mix(MenuItem, textual, switchable, shortcut);

export class CheckMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Check');
  }

  /** options: { id, text, checked, enabled, accelerator, action(id) } */
  static new(options) {
    return create(CheckMenuItem, 'Check', options);
  }

  isChecked() {
    return invoke('plugin:menu|is_checked', { rid: this.rid });
  }

  setChecked(checked) {
    return invoke('plugin:menu|set_checked', { rid: this.rid, checked });
  }
}
mix(CheckMenuItem, textual, switchable, shortcut);

export class IconMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Icon');
  }

  /** options: { id, text, icon, enabled, accelerator, action(id) } */
  static new(options) {
    return create(IconMenuItem, 'Icon', options);
  }
}
mix(IconMenuItem, textual, switchable, shortcut, withIcon);

export class PredefinedMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Predefined');
  }

  /**
   * options: { item, text }; `item` is a standard item's name ("Separator",
   * "Copy", "Quit", …) or { About: metadata }.
   */
  static new(options) {
    return create(PredefinedMenuItem, 'Predefined', options);
  }
}
mix(PredefinedMenuItem, textual);

KINDS.set('Menu', Menu);
KINDS.set('Submenu', Submenu);
KINDS.set('MenuItem', MenuItem);
KINDS.set('Check', CheckMenuItem);
KINDS.set('Icon', IconMenuItem);
KINDS.set('Predefined', PredefinedMenuItem);
