// The inspector address scripts/dev --inspect prints. WebKit's inspector
// server sends a page's messages to one connection only, the latest: a
// browser's inspector opened on it directly would silence the page watcher
// for good. So the browser gets this server instead: its pages and files
// come from WebKit's server as they are, and its socket shares the watcher's
// one connection to the page: the browser's requests go through it under ids
// of their own, answers come back to whoever asked, events go to both.
'use strict';

const crypto = require('node:crypto');
const http = require('node:http');

const WS_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';
const KEPT_ON = new Set(['Console.disable', 'Network.disable']);

// A minimal WebSocket server side (RFC 6455) on an upgraded socket: text
// messages in and out, pings answered, fragments joined.
function acceptWebSocket(req, socket, { onMessage, onClose }) {
  const accept = crypto.createHash('sha1').update(req.headers['sec-websocket-key'] + WS_GUID).digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
    `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
  socket.setNoDelay(true);
  let buffer = Buffer.alloc(0);
  let fragments = [];
  let open = true;
  const frame = (opcode, payload) => {
    const length = payload.length;
    const head = length < 126 ? Buffer.from([0x80 | opcode, length])
      : length < 65536 ? Buffer.from([0x80 | opcode, 126, length >> 8, length & 0xff])
        : Buffer.concat([Buffer.from([0x80 | opcode, 127]), (() => {
          const b = Buffer.alloc(8);
          b.writeBigUInt64BE(BigInt(length));
          return b;
        })()]);
    if (open) socket.write(Buffer.concat([head, payload]));
  };
  const close = () => {
    if (!open) return;
    open = false;
    socket.end();
    onClose();
  };
  socket.on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    for (;;) {
      if (buffer.length < 2) return;
      const fin = (buffer[0] & 0x80) !== 0;
      const opcode = buffer[0] & 0x0f;
      const masked = (buffer[1] & 0x80) !== 0;
      let length = buffer[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (buffer.length < 4) return;
        length = buffer.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (buffer.length < 10) return;
        length = Number(buffer.readBigUInt64BE(2));
        at = 10;
      }
      const mask = masked ? buffer.subarray(at, at + 4) : null;
      if (masked) at += 4;
      if (buffer.length < at + length) return;
      const payload = Buffer.from(buffer.subarray(at, at + length));
      buffer = buffer.subarray(at + length);
      if (mask) for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
      if (opcode === 8) return close();
      if (opcode === 9) {
        frame(10, payload);
        continue;
      }
      if (opcode === 10) continue;
      fragments.push(payload);
      if (!fin) continue;
      const message = Buffer.concat(fragments).toString('utf8');
      fragments = [];
      onMessage(message);
    }
  });
  socket.on('close', close);
  socket.on('error', close);
  return { send: (text) => frame(1, Buffer.from(text, 'utf8')), close };
}

// Serves the inspector on `address` ("host:port") for the session of
// inspector.js connected to WebKit's server at `webkit`. Resolves with the
// server once it listens.
async function serveInspector(address, webkit, session) {
  const [host, port] = [address.slice(0, address.lastIndexOf(':')), Number(address.slice(address.lastIndexOf(':') + 1))];
  const [webkitHost, webkitPort] = [webkit.slice(0, webkit.lastIndexOf(':')), Number(webkit.slice(webkit.lastIndexOf(':') + 1))];
  // The browser's ids become ids of the proxy, far from the watcher's own.
  let next = 1e9;
  const outer = new Map();
  const inner = new Map();
  const browsers = new Set();

  session.onRaw((text, message) => {
    if (message.id !== undefined) {
      const asked = outer.get(message.id);
      if (!asked) return;
      outer.delete(message.id);
      asked.browser.send(JSON.stringify({ ...message, id: asked.id }));
      return;
    }
    if (message.method === 'Target.dispatchMessageFromTarget') {
      const payload = JSON.parse(message.params.message);
      if (payload.id !== undefined) {
        const asked = inner.get(payload.id);
        if (!asked) return;
        inner.delete(payload.id);
        const restored = JSON.stringify({ ...payload, id: asked.id });
        asked.browser.send(JSON.stringify({ ...message, params: { ...message.params, message: restored } }));
        return;
      }
    }
    for (const browser of browsers) browser.send(text);
  });

  const server = http.createServer((req, res) => {
    const forward = http.request({ host: webkitHost, port: webkitPort, path: req.url, method: req.method, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    forward.on('error', () => {
      res.writeHead(502, { 'Content-Type': 'text/plain' });
      res.end('the application\'s inspector does not answer');
    });
    req.pipe(forward);
  });
  server.on('upgrade', (req, socket) => {
    if (!/^\/socket\/\d+\/\d+\/WebPage$/.test(req.url)) return socket.destroy();
    const browser = acceptWebSocket(req, socket, {
      onMessage(text) {
        let message;
        try {
          message = JSON.parse(text);
        } catch {
          return;
        }
        const id = next++;
        if (message.id !== undefined) outer.set(id, { browser, id: message.id });
        if (message.method === 'Target.sendMessageToTarget' && typeof message.params?.message === 'string') {
          const payload = JSON.parse(message.params.message);
          // The watcher needs these domains: a browser that turns them off
          // is answered here.
          if (KEPT_ON.has(payload.method)) {
            const answer = JSON.stringify({ result: {}, id: payload.id });
            browser.send(JSON.stringify({ result: {}, id: message.id }));
            browser.send(JSON.stringify({ method: 'Target.dispatchMessageFromTarget', params: { targetId: message.params.targetId, message: answer } }));
            outer.delete(id);
            return;
          }
          if (payload.id !== undefined) {
            const innerId = next++;
            inner.set(innerId, { browser, id: payload.id });
            payload.id = innerId;
          }
          message = { ...message, params: { ...message.params, message: JSON.stringify(payload) } };
        }
        session.sendRaw(JSON.stringify({ ...message, id }));
      },
      onClose() {
        browsers.delete(browser);
        for (const map of [outer, inner]) for (const [id, asked] of map) if (asked.browser === browser) map.delete(id);
      },
    });
    browsers.add(browser);
    // A frontend learns of the page's targets as it connects.
    for (const info of session.targets()) {
      browser.send(JSON.stringify({ method: 'Target.targetCreated', params: { targetInfo: info } }));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return server;
}

module.exports = { serveInspector };
