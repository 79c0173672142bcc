// Labels of the window and of the web view this page runs in. The shell writes
// each label as a JSON-parse expression of its JSON text in place of the two
// template tokens.
(function () {
  'use strict';
  Object.defineProperty(window.__VIREO_INTERNALS__, 'metadata', {
    value: {
      currentWindow: { label: __TEMPLATE_window_label__ },
      currentWebview: { label: __TEMPLATE_webview_label__ },
    },
  });
})();
