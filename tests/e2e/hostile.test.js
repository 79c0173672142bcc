// Hostile pages against the real application under Xvfb: a sandboxed
// document of the product's address, listeners after the invoke key, bodies
// over the limit, pages of other origins in the window, frames of every
// kind, and values and headers that break scripts.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');

const TIMEOUT = 120000;
const CSP_BLOCKING_IPC = "connect-src 'self'";
const MISMATCH_LINE = 'invoke key mismatch: an invocation was dropped without an answer';

// The bench application's commands (echo, tally, hold) serve the scenario
// pages that need them: run with `bench: true`.
const { withApp } = h;

// Quits the normal way; nothing on stdout, and on stderr exactly `stderr`,
// or, with `mismatches`, only invoke-key mismatch lines (their number depends
// on how the drops fell into the log's intervals).
async function finish(app, { stderr = '', mismatches = false } = {}) {
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stdout, '');
  if (!mismatches) {
    assert.equal(app.stderr, stderr);
    return;
  }
  const lines = app.stderr.split('\n').filter(Boolean);
  for (const line of lines) assert.match(line, /^invoke key mismatch: /);
}

test('a sandboxed document of the product address cannot use the fallback', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await withApp(t, {
    capsule: 'sandboxed.html',
    // 'self' names no address for an opaque origin: the server is named.
    headers: { '/sandboxed.html': { 'Content-Security-Policy': "sandbox allow-scripts; connect-src http://localhost:3000" } },
  });
  const page = await server.report('sandboxed');
  assert.equal(page.failed, undefined);
  assert.equal(page.origin, 'null');
  assert.equal(page.href, 'http://localhost:3000/capsule');
  // It went through the relay, and nothing came back: no answer, no resize.
  assert.equal(page.relayed, 1);
  assert.equal(page.outcome, 'pending');
  assert.deepEqual(page.inner, [380, 84]);
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0], /falling back/);
  await finish(app);
});

test('no page listener sees the invoke key on the fallback', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await withApp(t, {
    capsule: 'key-hidden.html',
    headers: { '/key-hidden.html': { 'Content-Security-Policy': CSP_BLOCKING_IPC } },
  });
  const page = await server.report('key-hidden');
  assert.equal(page.failed, undefined);
  // Both calls were answered through the fallback ...
  assert.deepEqual(page.first, { ok: null });
  assert.deepEqual(page.second, { error: 'Command no_such_command not found' });
  assert.equal(page.relayed, 2);
  // ... and what the page's listeners saw never held the key's field.
  assert.equal(page.details, 4);
  assert.equal(page.keyField, 0);
  await finish(app);
});

test('a body over the limit is refused and the application goes on', { timeout: TIMEOUT }, async (t) => {
  const { server, app } = await withApp(t, { capsule: 'oversized.html' });
  const page = await server.report('oversized');
  assert.equal(page.failed, undefined);
  assert.deepEqual(page.oversized, { error: 'request body is larger than 67108864 bytes' });
  assert.equal(page.wrongKey, 'pending');
  assert.deepEqual(page.afterwards, { ok: null });
  assert.equal(page.relayed, 0);
  await finish(app, { stderr: 'invoke key mismatch: an invocation was dropped without an answer\n' });
});

// What a page of another origin in the main frame meets on every way in.
const FOREIGN_WAYS = {
  bridge: { internals: 'object', ipc: 'object', isVireo: 'boolean' },
  invoke: { error: 'Command tally not allowed by ACL' },
  parentInvoke: 'top',
  handler: 'absent',
  // The relay vouches for the key, not for the page: refused by origin.
  ipcGlobal: { error: 'Command tally not allowed by ACL' },
  relay: { error: 'Command tally not allowed by ACL' },
  relayWrongKey: 'pending',
  relayParent: 'top',
  // The web process stops a request to the shell's schemes from a document
  // the application could never admit: the fetch fails there.
  fetchNoKey: { failed: 'TypeError' },
  fetchWrongKey: { failed: 'TypeError' },
  stolenKey: false,
  fetchStolenKey: 'no key',
  fetchForgedOrigin: { failed: 'TypeError' },
};

test('a page of another origin that the window ends up on reaches nothing and gets nothing', h.runs(2), async (t) => {
  const { server, app } = await withApp(t, {
    capsule: 'hostile-home.html',
    bench: true,
    headers: { '/hostile-home.html': { 'Content-Security-Policy': CSP_BLOCKING_IPC } },
  });
  // The product page leaves by a link, by a script, by a redirect, and by a
  // script after which the foreign page keeps a navigation to the product's
  // address pending while the product page's answers come in.
  const ways = ['link', 'script', 'redirect', 'provisional'];
  const events = [];
  for (const [step, way] of ways.entries()) {
    const home = await server.report('home', { index: step, timeoutMs: 30000 });
    assert.equal(home.failed, undefined);
    // No call of the foreign pages before reached the counter.
    assert.deepEqual(home.tally, { ok: step + 1 }, `before ${way}`);
    assert.equal(home.listened, true);

    const foreign = await server.report('foreign', { index: step, timeoutMs: 60000 });
    assert.equal(foreign.failed, undefined, way);
    assert.equal(foreign.way, way);
    assert.equal(foreign.origin, way === 'provisional' ? 'http://localhost:3001' : 'http://127.0.0.1:3000', way);
    assert.deepEqual(foreign.ways, FOREIGN_WAYS, way);
    // Nothing meant for the product page arrived: neither the answer of its
    // call nor either channel message (by script, or parked for a fetch).
    assert.deepEqual(foreign.caught.filter((c) => !c.event), [], way);
    assert.deepEqual(foreign.warnings.filter((w) => w.includes("Couldn't find callback id")), [], way);
    events.push(...foreign.caught.filter((c) => c.event).map((c) => ({ way, ...c })));
  }
  const last = await server.report('home', { index: ways.length, timeoutMs: 30000 });
  assert.deepEqual(last.tally, { ok: ways.length + 1 });

  await t.test('nor the product page\'s event', () => {
    assert.deepEqual(events, []);
  });
  await finish(app, { mismatches: true });
});

test('frames of every kind in the product page', h.runs(2), async (t) => {
  const { server, app } = await withApp(t, { capsule: 'hostile-frames.html', bench: true });
  const page = await server.report('frames', { timeoutMs: 200000 });
  assert.equal(page.failed, undefined);
  const noBridge = { internals: 'undefined', ipc: 'undefined', isVireo: 'undefined' };
  const counted = (outcome) => (outcome && typeof outcome.ok === 'number' ? { ok: 'counted' } : outcome);
  // Common to every frame: no bridge of its own, no native handler, and on
  // the scheme nothing without the key.
  const common = {
    bridge: noBridge,
    invoke: 'absent',
    handler: 'absent',
    ipcGlobal: 'absent',
    relay: 'no callbacks',
    relayWrongKey: 'no callbacks',
    fetchNoKey: { status: 500, kind: null, body: 'missing Vireo-Invoke-Key header' },
    stolenKey: false,
    fetchStolenKey: 'no key',
  };
  // A frame of the product's own origin is that origin: through the page's
  // bridge, which it can reach as any same-origin document can, its calls are
  // the page's calls. It has no key of its own.
  const sameOrigin = {
    ...common,
    parentInvoke: { ok: 'counted' },
    relayParent: { ok: 'counted' },
    fetchWrongKey: 'pending',
    fetchForgedOrigin: 'pending',
  };
  const blocked = { thrown: 'SecurityError' };
  // A frame whose own URL (or its top document's) the application could
  // never admit has its requests to the shell's schemes stopped in the web
  // process: the fetch fails there.
  const stopped = { failed: 'TypeError' };
  const otherOrigin = {
    ...common, parentInvoke: blocked, relayParent: blocked, fetchNoKey: stopped, fetchWrongKey: stopped, fetchForgedOrigin: stopped,
  };
  // A sandboxed frame keeps the product's URL, so its requests leave; its
  // opaque origin is sent as "null", which names no page at all.
  const noOrigin = { status: 500, kind: null, body: 'Origin header is not a valid URL' };
  const opaque = {
    ...otherOrigin, fetchNoKey: common.fetchNoKey, fetchWrongKey: noOrigin, fetchForgedOrigin: noOrigin,
  };
  const expected = {
    same: { origin: 'http://localhost:3000', ways: sameOrigin, reached: 3 },
    cross: { origin: 'http://127.0.0.1:3000', ways: otherOrigin, reached: 0 },
    sandboxed: { origin: 'null', ways: opaque, reached: 0 },
    srcdoc: { origin: 'http://localhost:3000', ways: sameOrigin, reached: 3 },
    data: { origin: 'null', ways: otherOrigin, reached: 0 },
    blob: { origin: 'http://localhost:3000', ways: sameOrigin, reached: 3 },
  };
  for (const [kind, want] of Object.entries(expected)) {
    const got = page.frames[kind];
    assert.equal(got.failed, undefined, kind);
    const ways = Object.fromEntries(Object.entries(got.ways).map(([k, v]) => [k, counted(v)]));
    assert.deepEqual({ origin: got.origin, ways, reached: got.reached }, want, kind);
  }
  await finish(app, { mismatches: true });
});

test('values that break scripts come back unchanged, and bad headers are refused cleanly', h.runs(2), async (t) => {
  for (const fallback of [false, true]) {
    await t.test(fallback ? 'fallback transport' : 'ipc scheme', h.runs(1), async (t) => {
      const { server, app } = await withApp(t, {
        capsule: 'hostile-wire.html',
        bench: true,
        headers: fallback ? { '/hostile-wire.html': { 'Content-Security-Policy': CSP_BLOCKING_IPC } } : {},
      });
      const page = await server.report('wire', { timeoutMs: 90000 });
      assert.equal(page.failed, undefined);
      assert.equal(page.listened, true);
      const same = { answer: 'same', event: 'same', channel: { answer: 'same', inScript: 'same', fetched: 'same' } };
      const unpaired = ['lead', 'trail', 'leadInKey'];
      for (const [name, routes] of Object.entries(page.values)) {
        if (!unpaired.includes(name)) {
          assert.deepEqual(routes, same, name);
          continue;
        }
        // Not representable in UTF-8: every route refuses it with the JSON
        // reader's message, none leaves it pending.
        for (const outcome of [routes.answer, routes.event, routes.channel.answer]) {
          assert.match(String(outcome && outcome.error), /surrogate U\+D/, `${name}: ${JSON.stringify(routes)}`);
        }
      }
      // The transport's own names are its own; what a request cannot carry
      // fails the call at once, on the page.
      const taken = ['origin', 'invokeKey', 'callbacks', 'contentType', 'fine'];
      for (const [name, outcome] of Object.entries(page.headers)) {
        if (taken.includes(name)) assert.equal(outcome, 'same', name);
        else assert.match(String(outcome && outcome.error), /^Error: /, `${name}: ${JSON.stringify(outcome)}`);
      }
      assert.deepEqual(page.headers.notText, { error: 'Error: no text' });
      // Hand-made requests: refused with the parser's text, or, with a key
      // that is not this run's, not answered at all.
      const refused = (body) => ({ status: 500, body });
      assert.deepEqual(page.direct, fallback ? {} : {
        noKey: refused('missing Vireo-Invoke-Key header'),
        emptyKey: 'pending',
        keyBeyondAscii: refused('Vireo invoke key header value must be a string'),
        keyTwice: 'pending',
        wrongKey: 'pending',
        wrongKeyOwnOrigin: 'pending',
        contentTypeUnparsable: refused('unknown content type'),
        // A wrong key is dropped before the body is looked at.
        contentTypeWithCharset: 'pending',
        contentTypeText: 'pending',
        callbackNegative: refused('Vireo callback header value must be a numeric string'),
      });
      assert.deepEqual(page.afterwards, { ok: 'after' });
      assert.equal(page.injected, null);
      assert.equal(page.polluted, null);
      // One switch to the fallback at most, and never for a bad header.
      assert.equal(page.warnings.length, fallback ? 1 : 0, page.warnings.join('\n'));
      assert.equal(page.relayed > 0, fallback);
      for (const error of page.errors) assert.match(error, /^JSON error: .*surrogate/);
      await finish(app, { mismatches: true });
    });
  }
});
