// The path group's record: the platform's path separator and path-list
// delimiter, filled in by the shell.
(function () {
  'use strict';
  Object.defineProperty(window.__VIREO_INTERNALS__.plugins, 'path', {
    value: { sep: __TEMPLATE_path_sep__, delimiter: __TEMPLATE_path_delimiter__ },
  });
})();
