// Runs in the shell's isolated world, in the main frame only. It is the only
// code that can reach the native message handler; it forwards texts posted
// by the page together with the origin of this document, and adds the
// invoke key, which no page-visible event or object ever holds.
//
// What the shell would refuse unread does not leave the web process whole: a
// text longer than the shell's limit, or one from a document whose origin
// matches none of the documents the shell could admit, goes as its first
// characters only (which name the call to refuse), with the reason. The
// shell still judges every message itself.
(() => {
  const handler = window.webkit.messageHandlers.ipc;
  const key = String(__TEMPLATE_invoke_key__);
  // In bytes of UTF-8; 0: no limit.
  const limit = __TEMPLATE_message_limit__;
  // Regular expressions over "<origin>/"; null: any document may call.
  const admitted = __TEMPLATE_admitted_documents__;
  const patterns = admitted === null ? null : admitted.map((source) => new RegExp(source, 'i'));
  const HEAD = 65536;

  // Each UTF-16 unit is one to three bytes; a pair of surrogates is four.
  const utf8Length = (text) => {
    let bytes = text.length;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      if (unit >= 0x80) bytes += unit < 0x800 || (unit >= 0xd800 && unit < 0xe000) ? 1 : 2;
    }
    return bytes;
  };

  document.addEventListener('__vireo_ipc_relay__', (event) => {
    const message = event.detail;
    if (typeof message !== 'string') return;
    // The document's real origin, not its URL: a sandboxed document of any
    // address has the opaque origin "null".
    const origin = String(self.origin);
    // Only a text of more than a third of the limit in units can be over it.
    const size = limit > 0 && message.length * 3 > limit ? utf8Length(message) : 0;
    if (size > limit) {
      handler.postMessage({ origin, key, reason: 'too_large', size, head: message.slice(0, HEAD) });
      return;
    }
    if (patterns !== null && !patterns.some((pattern) => pattern.test(`${origin}/`))) {
      handler.postMessage({ origin, key, reason: 'other_document', size: 0, head: message.slice(0, HEAD) });
      return;
    }
    // One text: the origin, a line feed, the key, a line feed, the message.
    // Neither a serialised origin nor the key holds a line feed. The shell
    // takes this key only for a message that carries none of its own, so a
    // hand-made message is judged by the key it carries (which the page
    // cannot know).
    handler.postMessage(origin + '\n' + key + '\n' + message);
  }, true);
})();
