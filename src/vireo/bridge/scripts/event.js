// The event group's page half. Dropping a listener removes its handler from the
// callback registry; the registry entry itself stays, so an emit that is
// already on its way finds the entry but no handler. The registry global is
// the one the combined script defined, read-only, at document start.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  function unregisterListener(event, eventId) {
    const registry = window.__internal_unstable_listeners_object_id__;
    const listeners = registry && registry[event];
    const listener = listeners && listeners[eventId];
    if (listener) internals.unregisterCallback(listener.handlerId);
  }
  Object.defineProperty(window, '__VIREO_EVENT_PLUGIN_INTERNALS__', {
    value: { unregisterListener },
  });
})();
