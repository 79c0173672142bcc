// Installed second, right after the native handler shim. Marks the page as
// running inside the shell and creates the internals object that every later
// script hangs its functions on. Both globals are read-only, hidden from
// enumeration and cannot be deleted by page code.
(function () {
  'use strict';
  Object.defineProperty(window, 'isVireo', { value: true });
  if (window.__VIREO_INTERNALS__ === undefined) {
    Object.defineProperty(window, '__VIREO_INTERNALS__', { value: { plugins: {} } });
  }
})();
