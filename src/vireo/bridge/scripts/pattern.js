// Section of the combined initialisation script: the pattern record. Page code
// must not be able to change how messages are routed, so the record is frozen
// all the way down.
(function () {
  'use strict';
  function deepFreeze(value) {
    if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
      Object.freeze(value);
      for (const key of Reflect.ownKeys(value)) deepFreeze(value[key]);
    }
    return value;
  }
  Object.defineProperty(window.__VIREO_INTERNALS__, '__VIREO_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__),
  });
})();
