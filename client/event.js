// Named events between the page and the application. A listener is a page
// callback registered with the bridge plus an entry in the application's
// listener table; unlistening removes both.
import { EVENT_PLUGIN_INTERNALS, EVENT_PREFIX } from './brand.js';
import { invoke, transformCallback, unregisterCallback } from './core.js';

/** Names of the events the shell emits about its windows and web views. */
export const ShellEvent = Object.freeze({
  resized: `${EVENT_PREFIX}resize`,
  moved: `${EVENT_PREFIX}move`,
  closeRequested: `${EVENT_PREFIX}close-requested`,
  destroyed: `${EVENT_PREFIX}destroyed`,
  focus: `${EVENT_PREFIX}focus`,
  blur: `${EVENT_PREFIX}blur`,
  scaleChanged: `${EVENT_PREFIX}scale-change`,
  themeChanged: `${EVENT_PREFIX}theme-changed`,
  dragEnter: `${EVENT_PREFIX}drag-enter`,
  dragOver: `${EVENT_PREFIX}drag-over`,
  dragDrop: `${EVENT_PREFIX}drag-drop`,
  dragLeave: `${EVENT_PREFIX}drag-leave`,
  windowCreated: `${EVENT_PREFIX}window-created`,
  webviewCreated: `${EVENT_PREFIX}webview-created`,
});

/**
 * The shape of an event target. A text is short for { kind: 'AnyLabel',
 * label }; nothing means every receiver.
 */
export function eventTarget(target) {
  if (target === undefined || target === null) return { kind: 'Any' };
  if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
  return target;
}

function dropHandler(event, eventId) {
  const plugin = globalThis[EVENT_PLUGIN_INTERNALS];
  if (plugin) plugin.unregisterListener(event, eventId);
}

/**
 * Listens for `event`. `handler` receives { event, payload, id }. Resolves
 * with a function that stops listening (and resolves when the application
 * has dropped the listener).
 */
export async function listen(event, handler, options = {}) {
  const handlerId = transformCallback(handler);
  let eventId;
  try {
    eventId = await invoke('plugin:event|listen', {
      event,
      target: eventTarget(options.target),
      handler: handlerId,
    });
  } catch (reason) {
    unregisterCallback(handlerId);
    throw reason;
  }
  let listening = true;
  return () => {
    if (!listening) return Promise.resolve(null);
    listening = false;
    dropHandler(event, eventId);
    return invoke('plugin:event|unlisten', { event, eventId });
  };
}

/** Like `listen`, but stops listening after the first event. */
export async function once(event, handler, options = {}) {
  let unlisten;
  let fired = false;
  unlisten = await listen(
    event,
    (data) => {
      if (fired) return;
      fired = true;
      // The handler runs even if unlisten fails.
      if (unlisten) unlisten().catch(() => {});
      handler(data);
    },
    options,
  );
  // The first event may come before listen's answer has been handled.
  if (fired) unlisten().catch(() => {});
  return unlisten;
}

/** Emits `event` to every listener. */
export function emit(event, payload) {
  return invoke('plugin:event|emit', { event, payload });
}

/** Emits `event` to the listeners that `target` selects (a label or a target record). */
export function emitTo(target, event, payload) {
  return invoke('plugin:event|emit_to', { target: eventTarget(target), event, payload });
}
