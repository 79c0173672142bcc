// The page-side client library and the demo capsule page in the real
// application under Xvfb.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

async function withApp(t, capsule) {
  const display = await h.startDisplay();
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  // The documents folder comes from the user's XDG directories.
  fs.mkdirSync(path.join(home, 'config'), { recursive: true });
  fs.writeFileSync(path.join(home, 'config/user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Papers"\n');
  const app = h.launchApp({ display, home });
  h.cleanup(t, () => app.stop());
  const id = await h.findWindow(display);
  return { display, server, home, app, id };
}

// One run of the client scenario page for the tests below.
let scenario;
async function clientScenario(t) {
  if (!scenario) {
    scenario = (async () => {
      const { server, home } = await withApp(t, 'client.html');
      const r = await server.report('client', { timeoutMs: 90000 }).catch((error) => {
        const steps = server.reports.get('step') || [];
        const errors = server.reports.get('page-error') || [];
        throw new Error(`${error.message}; last step ${steps.at(-1)}; page errors ${errors.join(' | ')}`);
      });
      return { r, home };
    })();
  }
  return scenario;
}

test('the client library against the application', h.runs(1), async (t) => {
  const { r, home } = await clientScenario(t);
  assert.deepEqual(r.isVireo, { ok: true });
  assert.deepEqual(r.name, { ok: 'Murmurlet' });
  assert.deepEqual(r.version, { ok: '1.0.0' });
  assert.deepEqual(r.bundleType, { ok: 'app' });
  assert.deepEqual(r.innerSize, { ok: { width: 380, height: 84 } });
  assert.deepEqual(r.documents, { ok: path.join(home, 'Papers') });
  assert.match(r.badDirectory.error, /^invalid args `directory` for command `resolve_directory`: /);
  assert.equal(r.badDirectory.kind, 'invalid-args');
  assert.deepEqual(r.other, { error: 'window not found', kind: 'failed', isError: true });
  // Rejections are ShellErrors: the shell's text exactly, and its kind.
  assert.deepEqual(r.destroy, { error: 'Command plugin:window|destroy not allowed by ACL', kind: 'refused', isError: true });
  assert.deepEqual(r.resizeYes, {
    error: 'invalid args `expanded` for command `resize_window`: invalid type: string "yes", expected a boolean',
    kind: 'invalid-args',
    isError: true,
  });
  assert.deepEqual(r.unknown, { error: 'Command no_such_command not found', kind: 'unknown-command', isError: true });
  assert.deepEqual(r.focusUnlisten, { ok: { type: 'function', result: null } });
  assert.deepEqual(r.image.ok.size, { width: 2, height: 1 });
  assert.deepEqual(r.image.ok.rgba, [1, 2, 3, 4, 5, 6, 7, 8]);
  assert.match(r.image.ok.afterClose, /^The resource id \d+ is invalid\.$/);
  assert.deepEqual(r.event, { ok: { n: 7 } });
  assert.deepEqual(r.innerSizeAfterResize, { ok: { width: 380, height: 360 } });
  assert.deepEqual(r.menu, { ok: { text: 'Copy transcript' } });
});

test('onResized hears the capsule grow', h.runs(1), async (t) => {
  const { r } = await clientScenario(t);
  assert.deepEqual(r.resize, { ok: { width: 380, height: 360 } });
});

test('the demo capsule expands and collapses from its button', h.runs(1), async (t) => {
  const { display, id } = await withApp(t, 'capsule.html');
  const collapsed = h.geometry(display, id);
  assert.deepEqual([collapsed.width, collapsed.height], [380, 84]);
  const click = () => {
    // The expand button sits at the right end of the strip.
    require('node:child_process').execFileSync(
      'xdotool', ['mousemove', '--window', id, '350', '42', 'click', '1'], { env: display.env, timeout: 10000 });
  };
  // The page may still be loading when the window shows: click again if a
  // click finds no page to take it.
  let expanded = false;
  for (let attempt = 0; attempt < 6 && !expanded; attempt++) {
    click();
    expanded = await h.until('the expanded capsule', () => h.geometry(display, id).height === 360, 10000)
      .then(() => true, () => false);
  }
  assert.ok(expanded, 'the capsule expanded');
  click();
  await h.until('the collapsed capsule', () => h.geometry(display, id).height === 84, 20000)
    .catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(h.geometry(display, id))}`);
    });
});
