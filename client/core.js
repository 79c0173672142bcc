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

// What kind of failure a text of the shell is. These are the shell's own
// texts (its access control, its command tables and its argument decoders);
// everything else a command says is its own failure.
const FAILURE_KINDS = [
  ['refused', /^Command \S+ not allowed by ACL$/],
  ['unknown-command', /^(Command \S+|plugin \S+) not found$/],
  ['invalid-args', /^(invalid args `[^`]*` for command `[^`]*`: |command \S+ missing required key |command \S+ expected a value for key )/],
];

/** The kind of failure the shell's text `message` reports. */
export function failureKind(message) {
  for (const [kind, pattern] of FAILURE_KINDS) if (pattern.test(message)) return kind;
  return 'failed';
}

/**
 * A command's failure. `message` is the shell's text exactly; `kind` says
 * what failed without reading it: "refused" (access control: the command is
 * not granted to this page, or the page is not of the application's
 * origin), "unknown-command", "invalid-args" (the shell's argument check),
 * or "failed" (the command ran and failed, e.g. "window not found").
 * `command` is the command invoked.
 */
export class ShellError extends Error {
  constructor(message, { kind = failureKind(message), command } = {}) {
    super(message);
    this.name = 'ShellError';
    this.kind = kind;
    this.command = command;
  }
}

// The shell answers a failure with its text. What the bridge rejects with
// otherwise (a transport failure, a payload that cannot be sent) is an Error
// already, of this realm or another, and goes on as it is.
function failure(reason, command) {
  if (Object.prototype.toString.call(reason) === '[object Error]') return reason;
  const error = new ShellError(typeof reason === 'string' ? reason : JSON.stringify(reason), { command });
  if (typeof reason !== 'string') error.value = reason;
  return error;
}

/**
 * Invokes a command of the application. Resolves with the command's result;
 * a failure rejects with a ShellError whose message is the shell's text
 * (for example "window not found") and whose `kind` says what failed.
 * `args` goes to the shell as given: the shell checks it.
 */
export function invoke(cmd, args = {}, options) {
  let sent;
  try {
    sent = internals().invoke(cmd, args, options);
  } catch (reason) {
    return Promise.reject(failure(reason, cmd));
  }
  return sent.then(undefined, (reason) => {
    throw failure(reason, cmd);
  });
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
