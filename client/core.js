// Invocations, channels and resources: the pieces every other module builds
// on. The transport itself belongs to the shell's own page scripts; this
// module only calls the functions they put on the internals object, and looks
// them up at call time so that it can be imported before they exist.
import { INTERNALS, PRESENCE_FLAG, SHELL_NAME, TO_IPC_KEY, ASSET_SCHEME } from './brand.js';

export { TO_IPC_KEY };

const CHANNEL_PREFIX = '__CHANNEL__:';

/** True when the page runs inside the shell's web view. */
export function isVireo() {
  return globalThis[PRESENCE_FLAG] === true;
}

function internals() {
  const found = globalThis[INTERNALS];
  if (!found || typeof found.invoke !== 'function') {
    throw new Error(`not running inside ${SHELL_NAME}: the bridge is missing`);
  }
  return found;
}

/**
 * Invokes a command of the application. Resolves with the command's result;
 * a failure rejects with the value the shell sent, as a rule the text of the
 * failure (for example "window not found").
 */
export function invoke(cmd, args = {}, options) {
  try {
    return internals().invoke(cmd, args, options);
  } catch (reason) {
    return Promise.reject(reason);
  }
}

/** Registers `callback` with the bridge and returns its callback identifier. */
export function transformCallback(callback, once = false) {
  return internals().transformCallback(callback, once);
}

/** Drops a callback registered with `transformCallback`; unknown ids are ignored. */
export function unregisterCallback(id) {
  const bridge = globalThis[INTERNALS];
  if (bridge) bridge.unregisterCallback(id);
}

/** The URL under which the shell serves a local file (`asset` scheme by default). */
export function convertFileSrc(filePath, protocol = ASSET_SCHEME) {
  return internals().convertFileSrc(filePath, protocol);
}

/**
 * A stream of messages from a command to the page. The shell numbers its
 * messages; a large one is fetched separately and can arrive after smaller
 * later ones, or after the end mark, so messages wait here until every
 * earlier one has been handed to `onmessage`.
 */
export class Channel {
  #id;
  #onmessage = () => {};
  #onend = () => {};
  #next = 0;
  #waiting = new Map();
  #endAt = null;
  #ended = false;

  constructor(onmessage) {
    this.#id = transformCallback((data) => this.#receive(data));
    if (onmessage) this.#onmessage = onmessage;
  }

  get id() {
    return this.#id;
  }

  get onmessage() {
    return this.#onmessage;
  }

  set onmessage(handler) {
    this.#onmessage = handler;
  }

  /** Called once, after the last message, when the command releases the channel. */
  get onend() {
    return this.#onend;
  }

  set onend(handler) {
    this.#onend = handler;
  }

  get ended() {
    return this.#ended;
  }

  #receive(data) {
    if (this.#ended || data === null || typeof data !== 'object') return;
    if (data.end === true) {
      this.#endAt = data.index;
    } else {
      this.#waiting.set(data.index, data.message);
    }
    while (this.#waiting.has(this.#next)) {
      const message = this.#waiting.get(this.#next);
      this.#waiting.delete(this.#next);
      this.#next += 1;
      this.#onmessage(message);
    }
    if (this.#endAt !== null && this.#next >= this.#endAt) this.#finish();
  }

  #finish() {
    this.#ended = true;
    this.#waiting.clear();
    unregisterCallback(this.#id);
    this.#onend();
  }

  [TO_IPC_KEY]() {
    return `${CHANNEL_PREFIX}${this.#id}`;
  }

  toJSON() {
    return this[TO_IPC_KEY]();
  }
}

/** Something the application holds for the page under a resource id. */
export class Resource {
  #rid;

  constructor(rid) {
    this.#rid = rid;
  }

  get rid() {
    return this.#rid;
  }

  /** Releases the object in the application; the id is invalid afterwards. */
  close() {
    return invoke('plugin:resources|close', { rid: this.#rid });
  }
}
