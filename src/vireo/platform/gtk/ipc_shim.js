// The page's `ipc` global. The native message handler lives in an isolated
// script world that page code cannot see; the relay of that world forwards
// the text together with the URL of the document that posted it.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage(message) {
      document.dispatchEvent(new CustomEvent('__vireo_ipc_relay__', { detail: message }));
    },
  }),
  writable: false,
  enumerable: false,
  configurable: false,
});
