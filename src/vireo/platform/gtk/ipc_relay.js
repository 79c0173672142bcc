// Runs in the shell's isolated world, in the main frame only. It is the only
// code that can reach the native message handler; it forwards texts posted
// by the page together with the origin of this document, and adds the
// invoke key, which no page-visible event or object ever holds.
(() => {
  const handler = window.webkit.messageHandlers.ipc;
  const key = String(__TEMPLATE_invoke_key__);
  document.addEventListener('__vireo_ipc_relay__', (event) => {
    const message = event.detail;
    if (typeof message !== 'string') return;
    // One text: the origin, a line feed, the key, a line feed, the message.
    // The document's real origin, not its URL: a sandboxed document of any
    // address has the opaque origin "null". Neither a serialised origin nor
    // the key holds a line feed. The shell takes this key only for a message
    // that carries none of its own, so a hand-made message is judged by the
    // key it carries (which the page cannot know).
    handler.postMessage(String(self.origin) + '\n' + key + '\n' + message);
  }, true);
})();
