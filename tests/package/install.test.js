// The Debian package installed the way a user installs it: apt-get install
// ./murmurlet_1.0.0_amd64.deb, its dependencies resolved by apt from the
// machine's Debian sources; `murmurlet` started from PATH under Xvfb shows its
// window and ends with status 0 on SIGTERM; apt-get purge then leaves nothing
// of it behind. Needs root (skipped otherwise), and must leave the machine's
// other packages as they were: it refuses to start while a murmurlet package
// it did not install is there, or when apt plans to upgrade or remove any
// package to install it; on the way out (after a failure too) it purges only
// what the install added, then compares the package database with the one it
// found.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../e2e/harness.js');
const { makePackage } = require('./deb.js');

const APP_ID = 'com.murmurlet.app';
const root = typeof process.getuid === 'function' && process.getuid() === 0;

// apt-get without questions; it waits for the package database if another
// apt or dpkg holds it, instead of failing at once.
function apt(args) {
  const result = spawnSync('apt-get', ['-y', '-q', '-o', 'DPkg::Lock::Timeout=600', ...args], {
    encoding: 'utf8',
    timeout: 1200000,
    env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
  });
  const output = `${result.stdout}${result.stderr}`;
  if (result.status !== 0) throw new Error(`apt-get ${args.join(' ')} failed (${result.status ?? result.signal}):\n${output}`);
  return output;
}

// Every package dpkg knows, with its version and state: "name:arch" to
// "version state".
function packages() {
  const text = execFileSync('dpkg-query', ['-W', '-f', '${binary:Package}\\t${Version}\\t${db:Status-Abbrev}\\n'], {
    encoding: 'utf8', timeout: 60000, maxBuffer: 64 << 20,
  });
  const known = new Map();
  for (const line of text.split('\n').filter(Boolean)) {
    const [name, version, state] = line.split('\t');
    // Names dpkg only remembers (never installed, or purged) are not there.
    if (state.trim() !== 'un') known.set(name.includes(':') ? name : `${name}:${dpkgArch}`, `${version} ${state.trim()}`);
  }
  return known;
}
const dpkgArch = root ? execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim() : '';

function difference(before, after) {
  const changes = [];
  for (const [name, was] of before) if (after.get(name) !== was) changes.push(`${name}: ${was} -> ${after.get(name) ?? 'gone'}`);
  for (const [name, now] of after) if (!before.has(name)) changes.push(`${name}: new, ${now}`);
  return changes.sort();
}

const murmurlet = (list) => [...list.keys()].find((name) => name.startsWith('murmurlet:'));

test('apt installs the package, the program runs from PATH, and purging it leaves nothing behind',
  { timeout: 1800000, skip: root ? false : 'needs root: it installs and removes a package with apt-get' },
  async (t) => {
    const { deb } = makePackage();
    const before = packages();
    const already = murmurlet(before);
    assert.equal(already, undefined,
      `a murmurlet package this test did not install is on the machine (${already}: ${before.get(already)}); ` +
      'remove it (apt-get purge murmurlet) before running the install test');

    // Paths the package would install that are there before it is: after the
    // purge, exactly these are left of its paths.
    const shipped = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' })
      .split('\n').filter(Boolean).map((line) => line.slice(line.indexOf('./') + 1).replace(/\/$/, '') || '/');
    const existedBefore = new Set(shipped.filter((p) => fs.existsSync(p)));
    assert.ok(!existedBefore.has('/usr/bin/murmurlet'), '/usr/bin/murmurlet is there already, from no package');

    // Recommends (a sound server) are left out: a machine without one would
    // get a whole sound stack. --no-remove: apt aborts rather than remove any
    // package to make room. What apt would do is asked first: an upgrade of a
    // package already there could not be undone afterwards, so the test stops
    // before it.
    const install = ['install', '--no-install-recommends', '--no-remove', deb];
    const plan = apt(['--simulate', ...install]).split('\n');
    assert.deepEqual(plan.filter((line) => /^(Inst \S+ \[|Remv )/.test(line)), [],
      'installing the package would upgrade or remove packages already on the machine; not going ahead');
    assert.ok(plan.some((line) => line.startsWith('Inst murmurlet ')), plan.join('\n'));

    try {
      const said = apt(install);
      for (const line of said.split('\n').filter((l) => /^(The following|  |\d+ upgraded)/.test(l))) t.diagnostic(line);
      const installed = packages();
      const added = [...installed.keys()].filter((name) => !before.has(name));
      assert.equal(installed.get(murmurlet(installed)), '1.0.0 ii');
      assert.deepEqual(difference(before, installed).filter((change) => !change.includes(': new, ')), [],
        'apt changed no package that was there before');
      t.diagnostic(`installed: ${added.join(' ')}`);

      // Every file the package owns is there.
      const owned = execFileSync('dpkg', ['-L', 'murmurlet'], { encoding: 'utf8' }).split('\n').filter(Boolean);
      for (const file of ['/usr/bin/murmurlet', `/usr/share/applications/${APP_ID}.desktop`,
        `/usr/share/metainfo/${APP_ID}.metainfo.xml`, '/usr/share/man/man1/murmurlet.1.gz',
        '/usr/share/icons/hicolor/scalable/apps/murmurlet.svg', '/usr/share/doc/murmurlet/copyright']) {
        assert.ok(owned.includes(file), `dpkg -L murmurlet lists ${file}`);
        assert.ok(fs.existsSync(file), `${file} is installed`);
      }

      // Started by name, found on PATH as a user's shell would find it. When
      // it may, it runs without a network (its release page is on the
      // internet; the window shows either way), as the other release tests do.
      const found = execFileSync('sh', ['-c', 'command -v murmurlet'], { encoding: 'utf8' }).trim();
      assert.equal(found, '/usr/bin/murmurlet');
      const isolated = spawnSync('unshare', ['-n', 'true']).status === 0;
      const display = await h.startDisplay();
      const home = h.makeHome();
      const app = isolated
        ? h.launchApp({ display, home, binary: 'unshare', args: ['-n', 'murmurlet'] })
        : h.launchApp({ display, home, binary: 'murmurlet', args: [] });
      try {
        await h.findWindow(display).catch((error) => {
          throw new Error(`${error.message} (app: ${app.child.exitCode ?? app.child.signalCode ?? 'running'}; ` +
            `stderr: ${JSON.stringify(app.stderr)})`);
        });
        await h.sleep(3000);
        assert.equal(app.child.exitCode, null, `still running a while later: ${app.stderr}`);
        app.child.kill('SIGTERM');
        assert.deepEqual(await app.exited, { code: 0, signal: null }, app.stderr);
        assert.equal(app.stdout, '');
        // Its stored data is where its manual page says: its own directory
        // under the XDG data directory. (The cache directory also gets the
        // caches of the libraries under it, such as mesa's and dconf's.)
        assert.deepEqual(fs.readdirSync(path.join(home, 'data')), [APP_ID]);
      } finally {
        await app.stop();
        await display.stop();
        h.removeHome(home);
      }
    } finally {
      // Whatever happened above: purge murmurlet and what its install added,
      // if dpkg knows them now, and nothing else.
      const ours = [...packages().keys()].filter((name) => !before.has(name));
      if (ours.length) apt(['purge', ...ours]);
    }

    const after = packages();
    assert.deepEqual(difference(before, after), [], 'the package database is as it was');
    const left = shipped.filter((p) => !existedBefore.has(p) && fs.existsSync(p));
    assert.deepEqual(left, [], 'nothing of the package is left');
  });
