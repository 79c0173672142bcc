// Printing goes through the application, which decides whether the page may.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  window.print = function print() {
    return internals.invoke('plugin:webview|print');
  };
})();
