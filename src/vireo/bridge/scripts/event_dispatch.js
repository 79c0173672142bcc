// Last section of the combined initialisation script: the function that the
// application's emit script calls to hand one event to the page's listeners.
// The listener registry it reads is created by the application's listen
// script on the first listen.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  function dispatch(eventData, ids) {
    const registry = window.__internal_unstable_listeners_object_id__;
    const listeners = registry && registry[eventData.event];
    if (!listeners) return;
    for (const id of ids) {
      const listener = listeners[id];
      if (listener) {
        // Every listener gets the same object, with its own identifier.
        eventData.id = id;
        internals.runCallback(listener.handlerId, eventData);
      }
    }
  }
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', { value: dispatch });
})();
