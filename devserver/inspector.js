// A client of WebKit's remote inspector, served over HTTP by a WebKitGTK
// program started with WEBKIT_INSPECTOR_HTTP_SERVER=<host>:<port> in its
// environment (a variable of WebKit's; the program itself reads nothing).
// The development tools use it: scripts/dev's page watcher (watch.js) and
// bench/profile.js.
//
// The inspector lists its targets on an HTML page; the web view's socket is
// /socket/<connection>/<target>/WebPage. Over it, the Target domain announces
// the page targets (a new one for a navigation that swaps the web process),
// and requests reach a page target wrapped in Target.sendMessageToTarget.
// Needs a global WebSocket (node --experimental-websocket on Node 20).
'use strict';

const net = require('node:net');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The address WebKit is to serve the inspector on: `preferred` if free, else
// a free port the system picks.
async function inspectorAddress(preferred = 9222, host = '127.0.0.1') {
  const tryPort = (port) =>
    new Promise((resolve) => {
      const server = net.createServer();
      server.once('error', () => resolve(null));
      server.listen(port, host, () => {
        const { port: bound } = server.address();
        server.close(() => resolve(bound));
      });
    });
  const port = (await tryPort(preferred)) ?? (await tryPort(0));
  return `${host}:${port}`;
}

// The path of the web view's socket, once the inspector lists it. `given
// up()` is asked between tries (the program has exited, say).
async function pageSocket(address, { timeoutMs = 20000, givenUp = () => false } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const text = await fetch(`http://${address}/`).then((r) => r.text(), () => '');
    const found = /socket\/\d+\/\d+\/WebPage/.exec(text);
    if (found) return found[0];
    if (givenUp()) return null;
    if (Date.now() > deadline) throw new Error(`the inspector at ${address} listed no page within ${timeoutMs} ms`);
    await sleep(100);
  }
}

// One inspector session on the web view. Every event of a page target goes
// to `onEvent(message, targetId)` and, unless `keepEvents` is false, into
// `events` in order; `onTarget(targetId, info)` hears of each page target as
// it is created (before its first navigation commits, for a provisional
// one), so that domains can be enabled on it in time. call() goes to the
// current target: the latest committed one (before any commits, the first
// provisional one).
async function connect(address, { onEvent = () => {}, onTarget = () => {}, keepEvents = true, timeoutMs, givenUp } = {}) {
  if (typeof WebSocket !== 'function') {
    throw new Error('this Node has no WebSocket client (run node --experimental-websocket; Node 20.10 or later)');
  }
  const socket = await pageSocket(address, { timeoutMs, givenUp });
  if (!socket) return null;
  const ws = new WebSocket(`ws://${address}/${socket}`);
  const events = [];
  const waiting = new Map();
  let current = null;
  const targets = new Map();
  const rawHandlers = [];
  let firstTarget;
  const hasTarget = new Promise((resolve) => (firstTarget = resolve));
  let closed;
  const done = new Promise((resolve) => (closed = resolve));
  ws.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.method === 'Target.targetCreated') {
      const info = message.params.targetInfo;
      targets.set(info.targetId, info);
      // A provisional target serves until one commits.
      if (!info.isProvisional || !current) current = info.targetId;
      onTarget(info.targetId, info);
      firstTarget();
    } else if (message.method === 'Target.didCommitProvisionalTarget') {
      const { oldTargetId, newTargetId } = message.params;
      targets.delete(oldTargetId);
      const info = targets.get(newTargetId);
      if (info) targets.set(newTargetId, { ...info, isProvisional: false });
      current = newTargetId;
      firstTarget();
    } else if (message.method === 'Target.targetDestroyed') {
      targets.delete(message.params.targetId);
    }
    for (const handler of rawHandlers) handler(event.data, message);
    if (message.method !== 'Target.dispatchMessageFromTarget') return;
    const inner = JSON.parse(message.params.message);
    if (inner.id !== undefined && waiting.has(inner.id)) {
      waiting.get(inner.id)(inner);
      waiting.delete(inner.id);
    } else if (inner.id === undefined) {
      if (keepEvents) events.push(inner);
      onEvent(inner, message.params.targetId);
    }
  };
  ws.onclose = () => {
    for (const answer of waiting.values()) answer({ error: { message: 'the inspector closed the connection' } });
    waiting.clear();
    closed();
  };
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error(`cannot connect to the inspector at ${address}`));
  });
  await hasTarget;
  let next = 1;
  return {
    events,
    socket,
    get target() {
      return current;
    },
    // Resolves with the result; rejects with the inspector's error.
    call(method, params = {}, { timeoutMs: callTimeoutMs = 60000, targetId = current } = {}) {
      return new Promise((resolve, reject) => {
        const id = next++;
        const timer = setTimeout(() => {
          waiting.delete(id);
          reject(new Error(`${method}: no answer within ${callTimeoutMs} ms`));
        }, callTimeoutMs);
        waiting.set(id, (answer) => {
          clearTimeout(timer);
          if (answer.error) reject(new Error(`${method}: ${answer.error.message}`));
          else resolve(answer.result);
        });
        const message = JSON.stringify({ id, method, params });
        ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId, message } }));
      });
    },
    // The page targets there are now, as Target.targetCreated describes them.
    targets: () => [...targets.values()],
    // Every message from the inspector, as text and parsed, to `handler`;
    // and a message sent as it is (inspector_proxy.js shares the
    // connection this way).
    onRaw: (handler) => rawHandlers.push(handler),
    sendRaw: (text) => ws.send(text),
    // Resolves when the connection has ended (the program exited, say).
    closed: done,
    close: () => ws.close(),
  };
}

module.exports = { inspectorAddress, pageSocket, connect };
