// A client of WebKit's remote inspector, served by the UI process when
// WEBKIT_INSPECTOR_HTTP_SERVER is set and the web view allows developer
// extras (the bench application does both). The tests use it to read and run
// script in a document that has no way to report by itself. The Node of the
// test runner has no WebSocket client without a flag: this speaks the few
// frames the inspector needs (text, close; client frames masked).
'use strict';

const crypto = require('node:crypto');
const http = require('node:http');
const { until, sleep } = require('./harness.js');

function frame(text) {
  const payload = Buffer.from(text);
  const length = payload.length;
  const head = length < 126 ? Buffer.from([0x81, 0x80 | length])
    : length < 65536 ? Buffer.from([0x81, 0x80 | 126, length >> 8, length & 255])
      : (() => {
        const b = Buffer.alloc(10);
        b[0] = 0x81;
        b[1] = 0x80 | 127;
        b.writeBigUInt64BE(BigInt(length), 2);
        return b;
      })();
  const mask = crypto.randomBytes(4);
  const masked = Buffer.alloc(length);
  for (let i = 0; i < length; i++) masked[i] = payload[i] ^ mask[i & 3];
  return Buffer.concat([head, mask, masked]);
}

// Opens the socket at `path`; calls onText for every text message.
function connect(address, path, onText, onClose) {
  return new Promise((resolve, reject) => {
    const req = http.request(`http://${address}${path}`, {
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': crypto.randomBytes(16).toString('base64'),
      },
    });
    req.on('error', reject);
    req.on('response', (res) => reject(new Error(`inspector socket answered ${res.statusCode}`)));
    req.on('upgrade', (res, socket, head) => {
      let buffer = head;
      let message = [];
      socket.on('data', (data) => {
        buffer = Buffer.concat([buffer, data]);
        for (;;) {
          if (buffer.length < 2) return;
          const fin = (buffer[0] & 0x80) !== 0;
          const opcode = buffer[0] & 0x0f;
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
          if (buffer.length < at + length) return;
          const payload = buffer.subarray(at, at + length);
          buffer = buffer.subarray(at + length);
          if (opcode === 8) {
            socket.end();
            return;
          }
          if (opcode === 1 || opcode === 0) {
            message.push(payload);
            if (fin) {
              const text = Buffer.concat(message).toString();
              message = [];
              onText(text);
            }
          }
        }
      });
      socket.on('close', onClose);
      socket.on('error', () => {});
      resolve({ send: (text) => socket.write(frame(text)), close: () => socket.destroy() });
    });
    req.end();
  });
}

// A session on the page target of the only web view. A navigation may swap
// the web process and with it the target: `evaluate` then looks the page up
// again.
async function inspect(address) {
  let session = null;
  const open = async () => {
    const path = await until('the inspector to list the page', async () => {
      const text = await fetch(`http://${address}/`).then((r) => r.text(), () => '');
      return (/\/?socket\/\d+\/\d+\/WebPage/.exec(text) || [])[0];
    }, 30000, 200);
    const waiting = new Map();
    // The page's target now: a navigation can replace it with another.
    let targetId;
    const state = { closed: false };
    const fail = (message) => {
      for (const answer of waiting.values()) answer({ error: { message } });
      waiting.clear();
    };
    const ws = await connect(address, path.startsWith('/') ? path : '/' + path, (text) => {
      const message = JSON.parse(text);
      if (message.method === 'Target.targetCreated') targetId = message.params.targetInfo.targetId;
      if (message.method === 'Target.targetDestroyed' && message.params.targetId === targetId) {
        targetId = undefined;
        fail('the page target went away');
      }
      if (message.method !== 'Target.dispatchMessageFromTarget') return;
      const inner = JSON.parse(message.params.message);
      if (inner.id !== undefined && waiting.has(inner.id)) {
        waiting.get(inner.id)(inner);
        waiting.delete(inner.id);
      }
    }, () => {
      state.closed = true;
      fail('inspector socket closed');
    });
    // A socket opened while the first page is still loading may never be
    // told of a target: the caller opens another.
    await until('a page target', () => targetId !== undefined || state.closed, 3000, 20).catch(() => {});
    if (targetId === undefined) {
      ws.close();
      throw new Error('no page target on the inspector socket');
    }
    let next = 1;
    return {
      state,
      ws,
      call(method, params = {}, timeoutMs = 20000) {
        return new Promise((resolve, reject) => {
          const id = next++;
          const timer = setTimeout(() => {
            waiting.delete(id);
            reject(new Error(`${method}: no answer within ${timeoutMs} ms`));
          }, timeoutMs);
          waiting.set(id, (answer) => {
            clearTimeout(timer);
            if (answer.error) reject(new Error(`${method}: ${answer.error.message}`));
            else resolve(answer.result);
          });
          if (targetId === undefined) {
            waiting.get(id)({ error: { message: 'no page target' } });
            waiting.delete(id);
            return;
          }
          const message = JSON.stringify({ id, method, params });
          ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId, message } }));
        });
      },
    };
  };
  return {
    // The value of `expression` in the page shown now (awaited when it is a
    // promise); throws what the page threw. A look that failed on the way
    // (the page went, with its target) is tried again, unless `once`: an
    // expression with effects runs at most once.
    async evaluate(expression, timeoutMs = 20000, { once = false } = {}) {
      for (let attempt = 0; ; attempt++) {
        try {
          if (!session || session.state.closed) session = await open();
          // WebKit's Runtime.evaluate does not wait for a promise: the value
          // is made one, and Runtime.awaitPromise hands back what it settles to.
          const made = await session.call('Runtime.evaluate', { expression: `Promise.resolve((${expression}))` }, timeoutMs);
          if (made.wasThrown) throw Object.assign(new Error(`page threw: ${JSON.stringify(made.result)}`), { thrown: true });
          const result = await session.call('Runtime.awaitPromise', { promiseObjectId: made.result.objectId, returnByValue: true }, timeoutMs);
          if (result.wasThrown) throw Object.assign(new Error(`page threw: ${JSON.stringify(result.result)}`), { thrown: true });
          return result.result.value;
        } catch (error) {
          if (error.thrown || once || attempt >= 10) throw error;
          // A new target comes on the same socket; a closed one is opened again.
          await sleep(200);
        }
      }
    },
    close() {
      if (session) session.ws.close();
    },
  };
}

module.exports = { inspect };
