// The Debian package of a release build: made with CPack, unpacked into a
// scratch root (nothing is installed on the machine; install.test.js installs
// it with apt), judged by Debian's and the desktop's own checkers (lintian,
// appstreamcli, desktop-file-validate), its control data and files checked,
// and the unpacked program run under Xvfb.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../e2e/harness.js');
const { BUILD, run, makePackage } = require('./deb.js');

const APP_ID = 'com.murmurlet.app';

// A checker's whole output and exit status, whichever it is.
function check(command, args) {
  try {
    return { status: 0, output: run(command, args, { stdio: ['ignore', 'pipe', 'pipe'] }) };
  } catch (error) {
    if (error.status === null || error.status === undefined) throw error;
    return { status: error.status, output: `${error.stdout}${error.stderr}` };
  }
}

test('the package carries the application, its metadata, documentation and icons', { timeout: 600000 }, () => {
  const { deb, name } = makePackage();
  assert.match(name, /^murmurlet_1\.0\.0_amd64\.deb$/);
  const field = (f) => run('dpkg-deb', ['-f', deb, f]).trim();
  assert.equal(field('Package'), 'murmurlet');
  assert.equal(field('Version'), '1.0.0');
  assert.equal(field('Architecture'), 'amd64');
  // The synopsis says what the program does; the extended description
  // follows in lines that fit 80 columns.
  const [synopsis, ...extended] = field('Description').split('\n');
  assert.equal(synopsis, 'dictation in a small capsule that floats above other windows');
  assert.ok(extended.length >= 2, 'an extended description follows');
  for (const line of extended) {
    assert.match(line, /^ \S/, 'each line of the extended description is indented by one space');
    assert.ok(line.length <= 80, `over 80 columns: ${JSON.stringify(line)}`);
  }
  // Computed from the libraries the program links, not written by hand.
  const depends = field('Depends');
  // Plus the run-time plugins of microphone capture, which no library names.
  for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libc6', 'libicu72', 'libsimdjson14',
    'gstreamer1.0-plugins-good']) {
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
    `/usr/share/applications/${APP_ID}.desktop`,
    '/usr/share/doc/murmurlet/changelog.gz',
    '/usr/share/doc/murmurlet/copyright',
    '/usr/share/icons/hicolor/128x128/apps/murmurlet.png',
    '/usr/share/icons/hicolor/256x256/apps/murmurlet.png',
    '/usr/share/icons/hicolor/32x32/apps/murmurlet.png',
    '/usr/share/icons/hicolor/scalable/apps/murmurlet.svg',
    '/usr/share/man/man1/murmurlet.1.gz',
    `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
  ]);
});

test('lintian finds no error and no warning', { timeout: 600000 }, (t) => {
  const { deb } = makePackage();
  // Informational tags are shown too, so that the log tells the whole story;
  // overrides (each with its reason beside it) are listed as such.
  const { status, output } = check('lintian', ['--fail-on', 'error,warning', '--display-info', '--show-overrides',
    '--no-cfg', deb]);
  for (const line of `lintian: ${output.trim() || '(no output)'}`.split('\n')) t.diagnostic(line);
  assert.deepEqual(output.split('\n').filter((line) => /^[EW]: /.test(line)), [], output);
  assert.equal(status, 0, output);
});

test('appstreamcli validates the metainfo with no error and no warning', { timeout: 600000 }, (t) => {
  const { root } = makePackage();
  const metainfo = path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`);
  // --no-net: the screenshot and homepage URLs are not fetched (the tests run
  // without a network). validate-tree also checks the metainfo against the
  // desktop entry it names as its launchable.
  for (const args of [['validate', '--no-net', '--pedantic', metainfo], ['validate-tree', '--no-net', '--pedantic', root]]) {
    const { status, output } = check('appstreamcli', args);
    for (const line of `appstreamcli ${args[0]}: ${output.trim()}`.split('\n')) t.diagnostic(line);
    assert.deepEqual(output.split('\n').filter((line) => /^[EW]: /.test(line)), [], output);
    assert.equal(status, 0, output);
  }
});

test('the desktop entry is valid and agrees with the metainfo on identifier, name and icon',
  { timeout: 600000 }, () => {
    const { root } = makePackage();
    const entry = path.join(root, `usr/share/applications/${APP_ID}.desktop`);
    assert.equal(run('desktop-file-validate', [entry]).trim(), '');
    const text = fs.readFileSync(entry, 'utf8');
    assert.match(text, /^Exec=murmurlet$/m);
    assert.match(text, /^Icon=murmurlet$/m);
    assert.match(text, /^Name=Murmurlet$/m);

    const metainfo = fs.readFileSync(path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`), 'utf8');
    const element = (name, attributes = '') => {
      const found = metainfo.match(new RegExp(`<${name}${attributes}>([^<]*)</${name}>`, 'g')) || [];
      return found.map((whole) => whole.replace(/^<[^>]*>|<\/[^>]*>$/g, ''));
    };
    assert.deepEqual(element('id'), [APP_ID]);
    assert.deepEqual(element('launchable', ' type="desktop-id"'), [`${APP_ID}.desktop`]);
    assert.deepEqual(element('icon', ' type="stock"'), ['murmurlet']);
    assert.deepEqual(element('name'), ['Murmurlet']);
    assert.match(metainfo, /<release version="1\.0\.0" date="\d{4}-\d\d-\d\d">/);
    assert.match(metainfo, /<content_rating type="oars-1\.1"/);
    // One screenshot of each state of the demo capsule, at its real size.
    for (const shot of ['collapsed', 'expanded']) {
      const png = fs.readFileSync(path.join(h.ROOT, `docs/capsule-${shot}.png`));
      const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
      assert.match(metainfo, new RegExp(`<image type="source" width="${width}" height="${height}">https://[^<]*/capsule-${shot}\\.png</image>`));
    }
    // The application identifier is the one the program reports.
    const context = fs.readFileSync(path.join(h.ROOT, 'src/murmurlet/config/build_context.hpp'), 'utf8');
    assert.match(context, new RegExp(`kIdentifier = "${APP_ID.replace(/\./g, '\\.')}"`));

    const icon = fs.readFileSync(path.join(root, 'usr/share/icons/hicolor/256x256/apps/murmurlet.png'));
    assert.equal(icon.readUInt32BE(16), 256, 'the 256x256 icon is 256 pixels wide');
  });

test('the scalable icon, drawn at 32 and 256 pixels, is the PNG icon of that size', { timeout: 600000 }, () => {
  const { root } = makePackage();
  const icons = path.join(root, 'usr/share/icons/hicolor');
  // rsvg-convert (librsvg, as the desktop draws icons) renders the SVG;
  // ImageMagick turns both PNGs into raw RGBA bytes.
  const options = { timeout: 120000, maxBuffer: 64 << 20 };
  const rgba = (png) => execFileSync('convert', ['png:-', '-depth', '8', 'rgba:-'], { ...options, input: png });
  for (const size of [32, 256]) {
    const drawn = rgba(execFileSync('rsvg-convert', ['-w', String(size), '-h', String(size),
      path.join(icons, 'scalable/apps/murmurlet.svg')], options));
    const expected = rgba(fs.readFileSync(path.join(icons, `${size}x${size}/apps/murmurlet.png`)));
    assert.equal(drawn.length, size * size * 4);
    assert.equal(expected.length, size * size * 4);
    let differing = 0;
    for (let i = 0; i < drawn.length; i++) if (drawn[i] !== expected[i]) differing++;
    assert.equal(differing, 0, `${differing} of ${drawn.length} bytes differ at ${size} pixels`);
  }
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
    h.cleanup(t, () => display.stop());
    const home = h.makeHome();
    h.cleanup(t, () => h.removeHome(home));
    const app = h.launchApp({ display, home, binary: path.join(root, 'usr/bin/murmurlet'), args: [] });
    h.cleanup(t, () => app.stop());
    const id = await h.findWindow(display);
    assert.ok(id);
    // The release page is out of reach here (no network); the load fails and
    // the program must still be there a while later.
    await h.sleep(5000);
    assert.equal(app.child.exitCode, null, app.stderr);
    assert.ok(h.windowExists(display));
    assert.equal(app.stdout, '');
  });
