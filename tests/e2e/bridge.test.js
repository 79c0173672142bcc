// The page bridge in the real application under Xvfb: both transports, the
// access decision for other origins and frames, the invoke key, resize_window
// and channels.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');

const CSP_BLOCKING_IPC = { 'Content-Security-Policy': "connect-src 'self'" };

const { withApp } = h;

// Quits the normal way; nothing on stdout, and on stderr only `stderr`.
async function finish(app, { stderr = '' } = {}) {
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(app.stdout, '');
  assert.equal(app.stderr, stderr);
}

const size = (g) => [g.width, g.height];

test('transports', h.runs(2), async (t) => {
  for (const fallback of [false, true]) {
    await t.test(fallback ? 'a page whose policy blocks ipc: is answered through the fallback'
                          : 'an invoke is answered on the ipc scheme', h.runs(1), async (t) => {
      const { server, app } = await withApp(t, {
        capsule: 'transport.html',
        bench: true,
        headers: fallback ? { '/transport.html': CSP_BLOCKING_IPC } : {},
      });
      const page = await server.report('transport');
      assert.equal(page.failed, undefined);
      const { results } = page;
      assert.deepEqual(results.json, { ok: { word: 'héllo', number: 1.5, nested: [1, { none: null }] } });
      // Over 10240 bytes: on the fallback this answer goes through JSON.parse.
      assert.ok(results.large.length > 10240, String(results.large.length));
      assert.equal(results.large.same, true);
      assert.deepEqual(results.unknown, { error: 'Command no_such_command not found' });
      assert.deepEqual(results.notAllowed, { error: 'Command plugin:window|close not allowed by ACL' });
      if (!fallback) {
        // Only the scheme carries raw bytes both ways.
        assert.deepEqual(results.bytes, { ok: { ArrayBuffer: [0, 1, 255] } });
        // Only the malformed text went through the relay.
        assert.equal(page.relayed, 1);
        assert.deepEqual(page.warnings, []);
        assert.deepEqual(page.violations, []);
      } else {
        // The message handler carries JSON only: the bytes went and came
        // back as an array of numbers.
        assert.deepEqual(results.bytes, { ok: [0, 1, 255] });
        // Every one of the five calls went through the relay (and so did the
        // malformed text), and the switch was announced once.
        assert.equal(page.relayed, 5 + 1);
        assert.equal(page.warnings.length, 1, page.warnings.join('\n'));
        assert.match(page.warnings[0], /^\[Vireo\] IPC custom protocol failed, falling back/);
        assert.ok(page.violations.length >= 1 && page.violations.every((u) => u.startsWith('ipc:')), page.violations.join());
      }
      // The reader's message, quotes and apostrophes intact.
      assert.deepEqual(page.errors, [
        'JSON error: parse error at line 1, column 10: syntax error while parsing value - invalid literal; last read: \'"cmd": no\'',
      ]);
      await finish(app);
    });
  }
});

test('a page of another origin in the window reaches no command', h.runs(2), async (t) => {
  for (const fallback of [false, true]) {
    await t.test(fallback ? 'fallback transport' : 'ipc scheme', h.runs(1), async (t) => {
      const { display, server, app, id } = await withApp(t, {
        capsule: 'to-remote.html',
        headers: fallback ? { '/remote.html': CSP_BLOCKING_IPC } : {},
      });
      const page = await server.report('remote');
      assert.equal(page.failed, undefined);
      assert.equal(page.origin, 'http://127.0.0.1:3000');
      assert.equal(page.bridge, true);
      // Refused before any handler: even the bare key that no router
      // knows, and the prefixed key whose group does not exist.
      assert.deepEqual(page.results, {
        resize: { error: 'Command resize_window not allowed by ACL' },
        innerSize: { error: 'Command plugin:window|inner_size not allowed by ACL' },
        setSize: { error: 'Command plugin:window|set_size not allowed by ACL' },
        unknown: { error: 'Command no_such_command not allowed by ACL' },
        tray: { error: 'Command plugin:tray|new not allowed by ACL' },
      });
      // The web process stops the scheme's requests of a page the
      // application could never admit, so the bridge falls back to the
      // message handler in both cases.
      assert.equal(page.relayed, 5);
      assert.deepEqual(page.inner, [380, 84]);
      assert.deepEqual(size(h.geometry(display, id)), [380, 84]);
      await finish(app);
    });
  }
});

test('frames have no bridge and their direct posts reach no command', h.runs(1), async (t) => {
  const { display, server, app, id } = await withApp(t, { capsule: 'frames.html' });
  const page = await server.report('frames');
  assert.equal(page.failed, undefined);
  // The main frame has the bridge, but no handle on the native handler.
  assert.deepEqual(page.main, { bridge: true, handler: 'undefined', inner: [380, 84] });
  const noBridge = { ipc: 'undefined', internals: 'undefined', eventInternals: 'undefined', isVireo: 'undefined', handler: 'undefined' };
  const posts = ['relay event: dispatched', 'relay event: dispatched'];
  assert.deepEqual(page.frames, {
    same: { frame: 'same', origin: 'http://localhost:3000', ...noBridge, posts },
    cross: { frame: 'cross', origin: 'http://127.0.0.1:3000', ...noBridge, posts },
  });
  // Nothing arrived: no answer, no console error for the malformed text,
  // no line about an invoke key, no resize.
  assert.equal(page.relayed, 0);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(size(h.geometry(display, id)), [380, 84]);
  await finish(app);
});

test('a call with a wrong invoke key gets no answer and one line on stderr', h.runs(2), async (t) => {
  for (const via of ['scheme', 'handler']) {
    await t.test(via === 'scheme' ? 'ipc scheme' : 'fallback transport', h.runs(1), async (t) => {
      const { display, server, app, id } = await withApp(t, { capsule: `wrong-key-${via}.html` });
      const page = await server.report('wrong-key');
      assert.equal(page.failed, undefined);
      assert.equal(page.via, via);
      assert.equal(page.outcome, 'pending');
      assert.deepEqual(page.inner, [380, 84]);
      assert.deepEqual(size(h.geometry(display, id)), [380, 84]);
      assert.deepEqual(page.afterwards, { ok: null });
      assert.equal(page.relayed, via === 'handler' ? 1 : 0);
      assert.deepEqual(page.errors, []);
      // The line is the fixed text, so it names neither key.
      assert.equal(app.stderr.includes(page.key), false);
      await finish(app, { stderr: 'invoke key mismatch: an invocation was dropped without an answer\n' });
    });
  }
});

test('resize_window switches the inner size', h.runs(3), async (t) => {
  // Collapsed asks for 76 device pixels, which the 84-point minimum height
  // overrides; at scale 2 the 380-point minimum width does the same.
  // Under a window manager the size hints that pin the window take part.
  const scale1 = { scale: 1, expanded: [380, 360], collapsed: [380, 84], points: { expanded: [380, 360], collapsed: [380, 84] } };
  const cases = [
    scale1,
    { ...scale1, wm: true },
    { scale: 2, expanded: [760, 360], collapsed: [760, 168], points: { expanded: [380, 180], collapsed: [380, 84] } },
  ];
  for (const c of cases) {
    await t.test(`scale ${c.scale}${c.wm ? ', window manager' : ''}`, h.runs(1), async (t) => {
      const { display, server, app, id } = await withApp(t, { capsule: 'invoke.html', wm: c.wm, env: { GDK_SCALE: String(c.scale) } });
      const page = await server.report('expanded');
      assert.equal(page.failed, undefined);
      const args = (inner) => `invalid args \`expanded\` for command \`resize_window\`: ${inner}`;
      assert.deepEqual(page.refused, {
        unknown: { error: 'Command no_such_command not found' },
        otherCase: { error: 'Command Resize_window not found' },
        badArgs: { error: args('invalid type: integer `1`, expected a boolean') },
        missing: { error: args('command resize_window missing required key expanded') },
        bytes: { error: args('command resize_window expected a value for key expanded but the IPC call used a bytes payload') },
        notAllowed: { error: 'Command plugin:window|close not allowed by ACL' },
        tray: { error: 'plugin tray not found' },
      });
      assert.equal(page.dpr, c.scale);
      assert.deepEqual(page.start, [380, 84]);
      assert.deepEqual(page.expand, { ok: null });
      assert.deepEqual(page.inner, c.points.expanded);
      assert.deepEqual(size(h.geometry(display, id)), c.expanded);
      assert.equal(page.relayed, 0);
      server.release('collapse');
      const collapsed = await server.report('collapsed');
      assert.deepEqual(collapsed, { collapse: { ok: null }, inner: c.points.collapsed });
      assert.deepEqual(size(h.geometry(display, id)), c.collapsed);
      await finish(app);
    });
  }
});

test('a channel delivers messages below and above both direct limits', h.runs(2), async (t) => {
  for (const fallback of [false, true]) {
    await t.test(fallback ? 'fallback transport' : 'ipc scheme', h.runs(1), async (t) => {
      const { server, app } = await withApp(t, {
        capsule: 'channel.html',
        bench: true,
        headers: fallback ? { '/channel.html': CSP_BLOCKING_IPC } : {},
      });
      const page = await server.report('channel');
      assert.equal(page.failed, undefined);
      // Messages at or above the limits are fetched by the page: on the
      // fallback transport, raw bytes fetched that way come as number arrays.
      const expected = {
        json8191: { length: 8191, kind: 'string', fetched: false },
        json8192: { length: 8192, kind: 'string', fetched: true },
        raw1023: { length: 1023, kind: 'ArrayBuffer', fetched: false },
        raw1024: { length: 1024, kind: fallback ? 'array' : 'ArrayBuffer', fetched: true },
      };
      for (const [name, e] of Object.entries(expected)) {
        const { got, end, relayed } = page.streams[name];
        assert.equal(end, 3, name);
        const messages = [0, 1, 2].map((index) => ({ index, kind: e.kind, length: e.length, filled: true }));
        if (e.fetched) {
          // Fetched messages may overtake one another: each index once.
          assert.deepEqual([...got].sort((a, b) => a.index - b.index), messages, name);
        } else {
          assert.deepEqual(got, messages, name);
        }
        assert.equal(relayed, fallback ? 1 + (e.fetched ? 3 : 0) : 0, name);
      }
      // No message came after its stream had ended.
      assert.deepEqual(page.warnings.filter((w) => !w.includes('IPC custom protocol failed')), []);
      assert.deepEqual(page.errors, []);
      await finish(app);
    });
  }
});
