// Runs in the shell's isolated world, in the main frame only. It is the only
// code that can reach the native message handler; it forwards texts posted
// by the page together with the URL of this document.
(() => {
  const handler = window.webkit.messageHandlers.ipc;
  document.addEventListener('__vireo_ipc_relay__', (event) => {
    const message = event.detail;
    if (typeof message !== 'string') return;
    // One text: the URL, a line feed, the message. A serialized URL never
    // holds a line feed, so the first one ends it.
    handler.postMessage(String(location.href) + '\n' + message);
  }, true);
})();
