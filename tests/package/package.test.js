// The Debian package of a release build: made with CPack, unpacked into a
// scratch root (nothing is installed on the machine), its control data and
// desktop entry checked, and the unpacked program run under Xvfb.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../e2e/harness.js');

const BUILD = process.env.MURMURLET_RELEASE_BUILD || path.join(h.ROOT, 'build/release');
const run = (command, args, options = {}) =>
  execFileSync(command, args, { encoding: 'utf8', timeout: 300000, ...options });

// One package for every test of this file.
let made;
function makePackage() {
  if (made) return made;
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'murmurlet-deb-'));
  run('cpack', ['-G', 'DEB', '-B', out, '--config', path.join(BUILD, 'CPackConfig.cmake')], { cwd: BUILD });
  const debs = fs.readdirSync(out).filter((name) => name.endsWith('.deb'));
  assert.equal(debs.length, 1, `one .deb in ${out}: ${debs}`);
  const deb = path.join(out, debs[0]);
  const root = path.join(out, 'root');
  run('dpkg-deb', ['-x', deb, root]);
  made = { out, deb, root, name: debs[0] };
  return made;
}

test('the package carries the application, its desktop entry and icons', { timeout: 600000 }, () => {
  const { deb, name } = makePackage();
  assert.match(name, /^murmurlet_1\.0\.0_amd64\.deb$/);
  const field = (f) => run('dpkg-deb', ['-f', deb, f]).trim();
  assert.equal(field('Package'), 'murmurlet');
  assert.equal(field('Version'), '1.0.0');
  assert.equal(field('Architecture'), 'amd64');
  const [synopsis, ...extended] = field('Description').split('\n');
  assert.equal(synopsis, 'Murmurlet \u2014 Say it softly; it is written down.');
  assert.match(extended.join('\n'), /^ \S/, 'an extended description follows');
  // Computed from the libraries the program links, not written by hand.
  const depends = field('Depends');
  // Plus the run-time plugins of microphone capture, which no library names.
  for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libc6', 'libicu72', 'gstreamer1.0-plugins-good']) {
    assert.match(depends, new RegExp(`(^|, )${library.replace(/[.+]/g, '\\$&')}( |,|$)`), depends);
  }
  assert.equal(field('Recommends'), 'pipewire-pulse | pulseaudio, xwayland');

  const files = run('dpkg-deb', ['-c', deb])
    .split('\n')
    .filter((line) => line.startsWith('-'))
    .map((line) => line.slice(line.indexOf('./') + 1))
    .sort();
  assert.deepEqual(files, [
    '/usr/bin/murmurlet',
    '/usr/share/applications/murmurlet.desktop',
    '/usr/share/icons/hicolor/128x128/apps/murmurlet.png',
    '/usr/share/icons/hicolor/256x256/apps/murmurlet.png',
    '/usr/share/icons/hicolor/32x32/apps/murmurlet.png',
  ]);
});

test('the desktop entry is valid and names the program and icon', { timeout: 600000 }, () => {
  const { root } = makePackage();
  const entry = path.join(root, 'usr/share/applications/murmurlet.desktop');
  const report = run('desktop-file-validate', [entry]);
  assert.equal(report.trim(), '');
  const text = fs.readFileSync(entry, 'utf8');
  assert.match(text, /^Exec=murmurlet$/m);
  assert.match(text, /^Icon=murmurlet$/m);
  assert.match(text, /^Name=Murmurlet$/m);
  const icon = fs.readFileSync(path.join(root, 'usr/share/icons/hicolor/256x256/apps/murmurlet.png'));
  assert.equal(icon.readUInt32BE(16), 256, 'the 256x256 icon is 256 pixels wide');
});

test('the packaged program says it came from a .deb', { timeout: 600000 }, () => {
  const { root } = makePackage();
  const packaged = fs.readFileSync(path.join(root, 'usr/bin/murmurlet')).toString('latin1');
  const built = fs.readFileSync(path.join(BUILD, 'murmurlet')).toString('latin1');
  const count = (text, what) => text.split(what).length - 1;
  assert.equal(count(built, '__VIREO_BUNDLE_TYPE_VAR_UNK'), 1, 'the build itself is unmarked');
  assert.equal(count(packaged, '__VIREO_BUNDLE_TYPE_VAR_DEB'), 1);
  assert.equal(count(packaged, '__VIREO_BUNDLE_TYPE_VAR_UNK'), 0);
});

test('the unpacked program opens its window and keeps running when its page cannot load',
  h.runs(1), async (t) => {
    const { root } = makePackage();
    const display = await h.startDisplay();
    t.after(() => display.stop());
    const home = h.makeHome();
    const app = h.launchApp({ display, home, binary: path.join(root, 'usr/bin/murmurlet'), args: [] });
    t.after(() => app.stop());
    const id = await h.findWindow(display);
    assert.ok(id);
    // The release page is out of reach here (no network); the load fails and
    // the program must still be there a while later.
    await h.sleep(5000);
    assert.equal(app.child.exitCode, null, app.stderr);
    assert.ok(h.windowExists(display));
    assert.equal(app.stdout, '');
  });
