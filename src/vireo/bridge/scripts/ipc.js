// Section of the combined initialisation script: the internals object's `ipc`,
// the single entry point of every invocation message. Only the plain
// "brownfield" pattern exists: the message goes to the transport unchanged.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  function ipc(message) {
    const pattern = internals.__VIREO_PATTERN__.pattern;
    if (pattern !== 'brownfield') {
      throw new Error(`unsupported IPC pattern \`${pattern}\``);
    }
    return internals.postMessage(message);
  }
  Object.defineProperty(internals, 'ipc', { value: Object.freeze(ipc) });
})();
