// First section of the combined initialisation script, present only when the
// freeze-prototype security setting is on.
(function () {
  'use strict';
  Object.freeze(Object.prototype);
})();
