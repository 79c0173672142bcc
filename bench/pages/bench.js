// The bench page. The same code runs in the bench application (the Vireo
// bridge is present: every call is an `invoke`) and in the bare floor program
// (no bridge: the same call is a bare fetch, postMessage or pushed script).
// It times each figure here, in the page, and reports to the bench server.
// After loading it waits at a gate for the name of the next figure to run, so
// that the runner can alternate blocks of one figure between the floor and
// ours, and sample process memory between them.
//
// Query: run (report prefix), suite (fallback: answers go by the message
// handler), and the sizes of the figures (see FIGURES below).
'use strict';

(() => {
  const query = new URLSearchParams(location.search);
  const run = query.get('run') || '0';
  const suite = query.get('suite') || 'main';
  const num = (name, fallback) => Number(query.get(name) || fallback);

  const internals = window.__VIREO_INTERNALS__;
  const ours = internals !== undefined;
  const handlers = !ours && window.webkit && window.webkit.messageHandlers;

  const report = (name, value) =>
    fetch(`/report/${run}/${name}`, { method: 'POST', body: JSON.stringify(value) });
  const gate = (name) => fetch(`/gate/${run}/${name}`).then((r) => r.text());
  const now = () => performance.now();

  // ---- the floor's transports (nothing of the shell involved)

  const JSON_TYPE = 'application/json';
  const isBinary = (payload) => payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);

  // `shaped`: with the request headers the shell's calls carry, and reading
  // the shell's response-kind header, so that only the bridge's own work
  // differs.
  let shapedId = 1;
  async function bareFetch(payload, shaped = false) {
    const binary = isBinary(payload);
    const headers = { 'Content-Type': binary ? 'application/octet-stream' : JSON_TYPE };
    if (shaped) {
      headers['Vireo-Callback'] = String(shapedId++);
      headers['Vireo-Error'] = String(shapedId++);
      headers['Vireo-Invoke-Key'] = 'k'.repeat(20);
    }
    const response = await fetch('ipc://localhost/echo', {
      method: 'POST',
      body: binary ? payload : JSON.stringify(payload),
      headers,
    });
    if (shaped && response.headers.get('Vireo-Response') !== 'ok') throw new Error('shaped fetch: no kind');
    return response.headers.get('Content-Type') === JSON_TYPE ? response.json() : response.arrayBuffer();
  }

  const pendingAnswers = new Map();
  let nextAnswer = 0;
  window.__floorAnswerOf = (_id, message) => window.__floorAnswer(message);
  window.__floorAnswer = (message) => {
    const resolve = pendingAnswers.get(message.id);
    pendingAnswers.delete(message.id);
    resolve(message.payload);
  };
  // `handler`: "ipc" answers with window.__floorAnswer(T), "ipcShaped" with
  // window.__floorAnswerOf(0, T), the two-argument shape of the shell's
  // callback scripts.
  function barePostMessage(payload, handler = 'ipc') {
    return new Promise((resolve) => {
      const id = nextAnswer++;
      pendingAnswers.set(id, resolve);
      handlers[handler].postMessage(JSON.stringify({ id, payload }));
    });
  }

  let floorSink = null;
  window.__floorChannel = (message) => floorSink(message);
  window.__floorChannelOf = (_id, message) => floorSink(message);
  window.__floorFetch = (id, index) =>
    fetch('ipc://localhost/data/' + id)
      .then((r) => (r.headers.get('Content-Type') === JSON_TYPE ? r.json() : r.arrayBuffer()))
      .then((message) => floorSink({ message, index }), (e) => report('failed', { error: 'floor fetch: ' + e }));

  // ---- one call and one stream, ours or the floor's

  const echo = ours ? (payload) => internals.invoke('echo', payload)
    : suite === 'fallback' ? barePostMessage : bareFetch;

  // Resolves once the end message and every message below it have come.
  // `shaped`: the floor's scripts take the channel id as a first argument,
  // as the shell's do (ours is the same either way).
  function stream(size, count, binary, shaped = false) {
    return new Promise((resolve, reject) => {
      let got = 0;
      let bytes = 0;
      let end = null;
      let id = null;
      const start = now();
      const onMessage = (message) => {
        if (message.end) {
          end = message.index;
        } else {
          got += 1;
          const m = message.message;
          bytes += binary ? m.byteLength : m.length + 2;
        }
        if (end === null || got < end) return;
        const ms = now() - start;
        if (id !== null) internals.unregisterCallback(id);
        if (got !== count || bytes !== count * size) {
          reject(new Error(`stream: ${got} messages, ${bytes} bytes; sent ${count} of ${size}`));
        } else {
          resolve(ms);
        }
      };
      if (ours) {
        id = internals.transformCallback(onMessage, false);
        internals.invoke('stream', { channel: '__CHANNEL__:' + id, count, size, binary }).catch(reject);
      } else {
        floorSink = onMessage;
        handlers.floor.postMessage({ cmd: 'stream', count, size, binary, id: shaped ? 42 : null });
      }
    });
  }

  // ---- timing

  // A 20-byte JSON payload, answered as it came.
  const SMALL = { k: '0123456789ab' };

  async function checkEcho(payload) {
    const answer = await echo(payload);
    if (isBinary(payload)) {
      if (!(answer instanceof ArrayBuffer) || answer.byteLength !== payload.byteLength) {
        throw new Error(`echo of ${payload.byteLength} bytes came back as ${answer && answer.byteLength}`);
      }
      const a = new Uint8Array(answer);
      const p = new Uint8Array(payload);
      for (const i of [0, 1, p.length >> 1, p.length - 1]) {
        if (a[i] !== p[i]) throw new Error(`echo: byte ${i} differs`);
      }
    } else if (JSON.stringify(answer) !== JSON.stringify(payload)) {
      throw new Error(`echo answered ${JSON.stringify(answer)}`);
    }
  }

  // Milliseconds per call, `n` calls one after the other.
  async function sequential(payload, n, warmup, call = echo) {
    await checkEcho(payload);
    for (let i = 0; i < warmup; i++) await call(payload);
    const start = now();
    for (let i = 0; i < n; i++) await call(payload);
    return (now() - start) / n;
  }

  // Milliseconds per call, `n` calls with `width` of them in flight.
  async function inFlight(payload, n, width) {
    let next = 0;
    const lane = async () => {
      while (next < n) {
        next += 1;
        await echo(payload);
      }
    };
    const start = now();
    await Promise.all(Array.from({ length: width }, lane));
    return (now() - start) / n;
  }

  const bytes = (size) => {
    const b = new Uint8Array(size);
    for (let i = 0; i < size; i += 4096) b[i] = (i >> 12) & 0xff;
    b[size - 1] = 7;
    return b;
  };

  async function channel(size, count, binary, shaped) {
    await stream(size, Math.max(1, count >> 4), binary, shaped);
    const ms = await stream(size, count, binary, shaped);
    return { ms, count, size, perSecond: (count * 1000) / ms, mbPerSecond: (count * size) / 1e6 / (ms / 1000) };
  }

  // Milliseconds per call of each of `calls` (small payload), timed in
  // alternating slices of one block so that all of them see the same
  // machine; the result has the same names.
  async function alternating(n, calls, slice = 250) {
    const names = Object.keys(calls);
    const totals = Object.fromEntries(names.map((name) => [name, 0]));
    for (let done = 0; done < n; done += slice) {
      for (const name of names) totals[name] += await sequential(SMALL, slice, 10, calls[name]);
    }
    const slices = Math.ceil(n / slice);
    return Object.fromEntries(names.map((name) => [name, totals[name] / slices]));
  }

  // A window query against the small invoke. The floor has no window group:
  // it times its echo twice, to keep the runner's alternation.
  const innerSize = ours ? () => internals.invoke('plugin:window|inner_size') : echo;
  async function queryAgainstInvoke(n) {
    const size = await innerSize(SMALL);
    if (ours && !(size && size.width > 0)) throw new Error(`inner_size answered ${JSON.stringify(size)}`);
    return alternating(n, { invoke: echo, query: innerSize });
  }

  // Events from the application: `count` events of `size` bytes emitted
  // from a worker to one listener of this page.
  async function events(size, count) {
    const name = 'bench-events';
    let handler = null;
    const listener = await internals.invoke('plugin:event|listen', {
      event: name, target: { kind: 'Any' },
      handler: internals.transformCallback((e) => handler && handler(e), false),
    });
    const run = (n) => new Promise((resolve, reject) => {
      let got = 0;
      const start = now();
      handler = (e) => {
        if (typeof e.payload !== 'string' || e.payload.length + 2 !== size) reject(new Error('event payload of ' + e.payload.length));
        if (++got === n) resolve(now() - start);
      };
      internals.invoke('emit_events', { event: name, count: n, size }).catch(reject);
    });
    await run(Math.max(1, count >> 4));
    const ms = await run(count);
    await internals.invoke('plugin:event|unlisten', { event: name, eventId: listener });
    return { ms, count, size, perSecond: (count * 1000) / ms };
  }

  // Milliseconds from a page emit to its own listener being called, beside
  // the small invoke answered on the main thread and the same invoke answered
  // from a worker (as emit is).
  const echoOnWorker = (payload) => internals.invoke('echo_worker', payload);
  async function emitSelf(n) {
    const name = 'bench-self';
    let heard = null;
    const listener = await internals.invoke('plugin:event|listen', {
      event: name, target: { kind: 'Any' },
      handler: internals.transformCallback(() => heard && heard(), false),
    });
    const once = () => new Promise((resolve, reject) => {
      heard = resolve;
      internals.invoke('plugin:event|emit', { event: name, payload: SMALL }).catch(reject);
    });
    const times = await alternating(n, { invoke: echo, worker: echoOnWorker, emit: once });
    await internals.invoke('plugin:event|unlisten', { event: name, eventId: listener });
    return times;
  }

  // One block of each figure; the runner asks for them one at a time,
  // alternating between the floor and ours.
  const FIGURES = {
    seq: () => sequential(SMALL, num('seq', 2000), 100),
    seqShaped: () => sequential(SMALL, num('seq', 2000), 100,
      ours ? echo : (payload) => bareFetch(payload, true)),
    fallback: () => sequential(SMALL, num('seq', 2000), 100),
    fallbackShaped: () => sequential(SMALL, num('seq', 2000), 100,
      ours ? echo : (payload) => barePostMessage(payload, 'ipcShaped')),
    flight16: async () => {
      await inFlight(SMALL, 200, 16);
      return inFlight(SMALL, num('flight', 4000), 16);
    },
    query: () => queryAgainstInvoke(num('seq', 2000)),
    echo1m: () => sequential(bytes(1 << 20), num('echo1m', 8), 1),
    echo10m: () => sequential(bytes(10 << 20), num('echo10m', 3), 1),
    chan1k: () => channel(1024, num('chan1k', 20000), false),
    chan1kShaped: () => channel(1024, num('chan1k', 20000), false, true),
    chan64k: () => channel(64 << 10, num('chan64k', 1000), true),
    events1k: () => events(1024, num('events1k', 20000)),
    emitSelf: () => emitSelf(num('seq', 2000)),
    // The memory run: many calls, then many bytes through channels (in
    // slices, so that the sender never holds all of it).
    invokes: async () => {
      const n = num('invokes', 100000);
      const start = now();
      await inFlight(SMALL, n, 16);
      return { invokes: n, ms: now() - start };
    },
    streamed: async () => {
      const size = 64 << 10;
      const total = num('streamMb', 1024) * (1 << 20);
      const count = total / size;
      const start = now();
      for (let sent = 0; sent < count; sent += 1024) await stream(size, Math.min(1024, count - sent), true);
      return { bytes: total, ms: now() - start };
    },
  };

  // The first call goes before anything else: start -> first answered call.
  const first = echo(SMALL).then(() => Date.now());
  report('script', { at: Date.now(), ours });

  (async () => {
    const answered = await first;
    if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r, { once: true }));
    await report('loaded', { ours, answered, suite });
    // The gate of step k answers the name of the figure to run, or "done".
    for (let k = 0; ; k++) {
      const figure = await gate('step' + k);
      if (!FIGURES[figure]) break;
      await report('step' + k, await FIGURES[figure]());
    }
  })().catch((e) => report('failed', { error: String((e && e.stack) || e) }));
})();
