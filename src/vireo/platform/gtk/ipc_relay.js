// Runs in the shell's isolated world, in the main frame only. It is the only
// code that can reach the native message handler; it forwards texts posted
// by the page together with the origin of this document, and adds the
// invoke key, which no page-visible event or object ever holds.
(() => {
  const handler = window.webkit.messageHandlers.ipc;
  // Put in as the first member: a member of that name that the page wrote
  // itself comes later and wins, so a hand-made message is judged by the key
  // it carries (which the page cannot know).
  const keyMember = '{"__VIREO_INVOKE_KEY__":' + JSON.stringify(__TEMPLATE_invoke_key__) + ',';
  document.addEventListener('__vireo_ipc_relay__', (event) => {
    let message = event.detail;
    if (typeof message !== 'string') return;
    // A message is a JSON object with members; anything else goes as it
    // came, without the key, and is refused by the shell.
    if (message.length > 2 && message.charCodeAt(0) === 0x7b) {
      message = keyMember + message.slice(1);
    }
    // One text: the origin, a line feed, the message. The document's real
    // origin, not its URL: a sandboxed document of any address has the
    // opaque origin "null". A serialised origin never holds a line feed.
    handler.postMessage(String(self.origin) + '\n' + message);
  }, true);
})();
