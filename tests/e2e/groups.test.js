// The app, path, image, resources and tray groups and the application scheme
// in the real application, as the capsule page reaches them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');

test('the app, path, image, resources and tray groups and the application scheme', { timeout: 120000 }, async (t) => {
  const display = await h.startDisplay();
  h.cleanup(t, () => display.stop());
  const server = await h.startServer({ capsule: 'groups.html' });
  h.cleanup(t, () => server.close());
  const home = h.makeHome();
  h.cleanup(t, () => h.removeHome(home));
  const app = h.launchApp({ display, home });
  h.cleanup(t, () => app.stop());

  const page = await server.report('groups');
  assert.equal(page.failed, undefined);
  const r = page.results;
  const ok = (value) => ({ ok: value });
  assert.deepEqual(r.name, ok('Murmurlet'));
  assert.deepEqual(r.version, ok('1.0.0'));
  assert.deepEqual(r.identifier, ok('com.murmurlet.app'));
  assert.deepEqual(r.bundleType, ok('app'));
  assert.deepEqual(r.shellVersion, ok('0.1.0'));
  assert.deepEqual(r.normalize, ok('a/c/'));
  assert.deepEqual(r.join, ok('a/c'));
  // The resource directory of a build-tree binary is its own directory.
  assert.deepEqual(r.resource, ok(`${require('node:path').dirname(h.APP)}/_up_/x`));
  assert.match(r.badCode.error, /^invalid args `directory` for command `resolve_directory`: invalid value: integer `24`, expected one of: 1, 2, /);
  assert.deepEqual(r.tray, { error: 'plugin tray not found' });
  assert.equal(typeof r.image.ok, 'number');
  assert.deepEqual(Object.keys(r.imageSize.ok), ['width', 'height']);
  assert.deepEqual(r.imageSize, ok({ width: 2, height: 2 }));
  assert.deepEqual(r.imageRgba, ok([1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255]));
  assert.deepEqual(r.closed, ok(null));
  assert.deepEqual(r.afterClose, { error: `The resource id ${r.image.ok} is invalid.` });
  // The page's own origin reads the failure of the empty bundle...
  assert.deepEqual(r.scheme, { status: 500, type: 'text/plain', body: 'asset not found: a b' });
  // ...a frame of another origin does not.
  assert.deepEqual(r.frame, { frame: 'scheme', failed: 'TypeError' });
});
