// Runs in the shell's isolated world, in the main frame only. It is the only
// code that can reach the native message handler; it forwards texts posted
// by the page together with the URL of this document.
(() => {
  const handler = window.webkit.messageHandlers.ipc;
  document.addEventListener('__vireo_ipc_relay__', (event) => {
    const message = event.detail;
    if (typeof message !== 'string') return;
    handler.postMessage([String(location.href), message]);
  }, true);
})();
