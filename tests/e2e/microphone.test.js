// The microphone as a user's reaches the page: a sound server of the test's
// own (PulseAudio, a steady tone as its default source), WebKitGTK's GStreamer
// capture in the real application under Xvfb, and the page's Web Audio. No
// mock capture devices here: without the sound server there is no microphone.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { startSoundServer, noSoundServer } = require('./sound.js');

// A sound server (or the settings of a missing one), a display, the
// development server and the application pointed at that server.
async function start(t, { sound, capsule, append = '', headers = {} }) {
  const audio = sound ? await startSoundServer() : noSoundServer();
  h.cleanup(t, () => audio.stop());
  const display = await h.startDisplay();
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule, append, headers });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const app = h.launchApp({ display, home, env: audio.env });
  h.cleanup(t, () => app.stop());
  return { audio, display, server, app };
}

const cases = [
  {
    name: 'the local page hears the default microphone (its label, a level, the tone\'s pitch); another origin is refused',
    sound: true,
    async check(server, audio) {
      const page = await server.report('microphone', { timeoutMs: 60000 });
      assert.equal(page.label, audio.label, JSON.stringify(page));
      // The tone is at half of full scale: an RMS near 0.35.
      assert.ok(page.level > 0.1, JSON.stringify(page));
      assert.ok(Math.abs(page.peakHz - audio.frequency) <= 2 * page.binHz, JSON.stringify(page));
      // A page of another origin is refused the same microphone.
      assert.deepEqual(await server.report('microphone-elsewhere', { timeoutMs: 60000 }), { error: 'NotAllowedError' });
    },
  },
  {
    name: 'without a sound server the page is told there is no microphone',
    sound: false,
    async check(server) {
      const page = await server.report('microphone', { timeoutMs: 60000 });
      assert.equal(page.level, undefined, JSON.stringify(page));
      assert.match(page.error, /^(NotFoundError|OverconstrainedError)$/);
    },
  },
];

for (const { name, sound, check } of cases) {
  test(name, h.runs(1), async (t) => {
    const { audio, server } = await start(t, { sound, capsule: 'microphone.html' });
    await check(server, audio);
  });
}

// Documents served from the product's address under a sandbox policy keep
// the product's URL but have an opaque origin. WebKitGTK 2.50 refuses such a
// top-level document itself (a TypeError, and the application is never
// asked), and a frame unless the product's page delegates the microphone to
// every origin: the request names no frame, so such a frame shares the page's
// grant, as any frame the page delegates to does.
test('at the product\'s address the microphone is the page\'s and its delegates\': a sandboxed document or undelegated frame gets none', h.runs(1), async (t) => {
  const { audio, server } = await start(t, {
    sound: true,
    capsule: 'microphone-own.html',
    headers: { '/microphone-sandboxed.html': { 'Content-Security-Policy': 'sandbox allow-scripts' } },
  });
  const page = 'http://localhost:3000';
  const sandboxed = `${page}/microphone-sandboxed.html`;
  // The page holds the window until the frames have been heard.
  const cases = [
    { as: 'microphone-own', origin: page, href: `${page}/capsule`, granted: true },
    { as: 'microphone-frame-delegated', origin: 'null', href: `${sandboxed}?as=microphone-frame-delegated`, granted: true },
    { as: 'microphone-frame', origin: 'null', href: `${sandboxed}?as=microphone-frame`, refused: /^NotAllowedError$/ },
    { as: 'microphone-sandboxed', origin: 'null', href: sandboxed, refused: /^(TypeError|NotAllowedError)$/, release: 'frames-heard' },
  ];
  for (const { as, origin, href, granted, refused, release } of cases) {
    if (release) server.release(release);
    const { labels, ...seen } = await server.report(as, { timeoutMs: 60000 });
    const what = `${as}: ${JSON.stringify({ labels, ...seen })}`;
    assert.deepEqual({ origin: seen.origin, href: seen.href }, { origin, href }, what);
    if (granted) {
      assert.deepEqual({ tracks: seen.tracks, labels }, { tracks: 1, labels: [audio.label] }, what);
    } else {
      assert.match(seen.error, refused, what);
      // Nor does it learn the microphone's name.
      assert.ok(labels.every((label) => label === ''), what);
    }
  }
});

// The demo capsule, watched from inside its page through its meter's
// accessibility value.
const watched = '<script src="/report.js"></script><script src="/meter-watch.js"></script>';

async function clickAt(display, point) {
  const id = await h.findWindow(display);
  h.x(display, 'xdotool', ['mousemove', '--window', id, String(point.x), String(point.y), 'click', '1']);
}

const idle = { meter: { role: 'meter', value: 0, min: 0, max: 100 }, pressed: 'false' };

test('the capsule\'s microphone button starts a live level meter and stops it', h.runs(1), async (t) => {
  const { display, server } = await start(t, { sound: true, capsule: 'capsule.html', append: watched });
  const ready = await server.report('watching', { timeoutMs: 60000 });
  const { button, ...before } = ready;
  assert.deepEqual(before, idle);
  await clickAt(display, button);
  const rose = await server.report('meter', { timeoutMs: 60000 });
  assert.ok(rose.meter.value > 0 && rose.meter.value <= 100, JSON.stringify(rose));
  assert.equal(rose.pressed, 'true');
  assert.equal(server.reports.get('notice'), undefined);
  await clickAt(display, button);
  assert.deepEqual(await server.report('stopped'), idle);
});

test('without a sound server the capsule\'s button says there is no microphone', h.runs(1), async (t) => {
  const { display, server } = await start(t, { sound: false, capsule: 'capsule.html', append: watched });
  const ready = await server.report('watching', { timeoutMs: 60000 });
  await clickAt(display, ready.button);
  const { text, ...after } = await server.report('notice', { timeoutMs: 60000 });
  assert.match(text, /^The microphone is not available: (NotFoundError|OverconstrainedError)$/);
  assert.deepEqual(after, idle);
  assert.equal(server.reports.get('meter'), undefined);
});
