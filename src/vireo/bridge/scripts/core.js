// Section of the combined initialisation script: the callback registry through
// which every answer, event and channel message reaches the page, `invoke`,
// and `convertFileSrc`.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  const define = (name, value) => Object.defineProperty(internals, name, { value });

  // The origin of this document, read before any page script runs. Every
  // delivery the application evaluates here names the origin it was meant
  // for; the document's URL is no proof of it (a document served from the
  // product's address with a sandbox policy has an opaque origin), so a
  // delivery for any other origin is dropped, and an opaque origin ("null")
  // takes none.
  const documentOrigin = String(self.origin);
  const meantForThisDocument = (origin) => documentOrigin !== 'null' && origin === documentOrigin;

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  // Callback identifier -> wrapper. Identifiers are random and never checked
  // for collisions: the application only ever answers identifiers it was
  // given, and a clash among 2^32 values is not worth a lookup per call.
  const callbacks = new Map();

  function transformCallback(callback, once) {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      return callback ? callback(data) : undefined;
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // The application's delivery scripts pass the origin they were meant for
  // as a third argument; the page's own scripts call with two.
  function runCallback(id, data, origin) {
    if (arguments.length > 2 && !meantForThisDocument(origin)) return;
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(
        `[Vireo] Couldn't find callback id ${id}. This can happen when the page was reloaded ` +
          'while the application was still working on an asynchronous call.',
      );
    }
  }

  // Sends made before the internals object has `ipc` wait here. Only code that
  // runs inside the initialisation scripts themselves can get here: page
  // scripts always find `ipc` in place.
  const pendingSends = [];
  let polling = false;

  function flushWhenReady() {
    if (typeof internals.ipc !== 'function') return false;
    for (const send of pendingSends.splice(0)) send();
    return true;
  }

  function enqueue(send) {
    pendingSends.push(send);
    if (polling) return;
    polling = true;
    if (flushWhenReady()) return;
    const timer = setInterval(() => {
      if (flushWhenReady()) clearInterval(timer);
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((data) => {
        resolve(data);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((data) => {
        reject(data);
        unregisterCallback(callback);
      }, true);
      const message = { cmd, callback, error, payload, options };

      // A message that could not be handed over at all will never be
      // answered: settle the call instead of leaving it pending.
      const abandon = (reason) => {
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(reason);
      };
      const send = () => {
        try {
          const sent = internals.ipc(message);
          if (sent && typeof sent.then === 'function') sent.then(undefined, abandon);
        } catch (reason) {
          abandon(reason);
        }
      };
      if (typeof internals.ipc === 'function') send();
      else enqueue(send);
    });
  }

  // A channel message too large for a script waits in the application under
  // a data identifier; the script that announces it calls this with the
  // record { channel, data, index, origin }. A one-argument call on a JSON literal is
  // run by the engine without compiling the script, which matters when
  // thousands of such messages arrive.
  const CHANNEL_FETCH_COMMAND = __TEMPLATE_channel_fetch_command__;
  function fetchChannelMessage(record) {
    const { channel, data, index, origin } = record;
    if (!meantForThisDocument(origin)) return;
    internals
      .invoke(CHANNEL_FETCH_COMMAND, null, { headers: { 'Vireo-Channel-Id': String(data) } })
      .then((message) => internals.runCallback(channel, { message, index }))
      .catch(console.error);
  }

  define('convertFileSrc', convertFileSrc);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);
  define('fetchChannelMessage', fetchChannelMessage);
})();
