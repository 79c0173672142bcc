// Last section of the combined initialisation script: the listener registry
// and the function that the application's emit script calls to hand one event
// to the page's listeners.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  // Taken before any page script runs; see core.js.
  const documentOrigin = String(self.origin);
  const REGISTRY = '__internal_unstable_listeners_object_id__';

  // The registry is made here, at document start, and dispatch reads it only
  // through this closure: a page that put an object of its own under the
  // global name first (a Proxy that invents listeners, say) is never read.
  // The global is the same object, read-only, for the application's listen
  // script, which adds to it. Should the name be taken already, defining it
  // throws, and listeners added there are simply never heard.
  const registry = Object.create(null);
  try {
    Object.defineProperty(window, REGISTRY, {
      value: registry, writable: false, enumerable: false, configurable: false,
    });
  } catch (_) {
    // Taken: see above.
  }

  // `origin` is the origin the application judged the delivery for; an
  // event meant for another origin, or for an opaque one, reaches nobody.
  function dispatch(eventData, ids, origin) {
    if (documentOrigin === 'null' || origin !== documentOrigin) return;
    const listeners = registry[eventData.event];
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
