// Makes the Debian package of the release build once per test process: CPack
// into a scratch directory, the archive unpacked beside it into `root`
// (dpkg-deb -x: nothing is installed on the machine).
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../e2e/harness.js');

const BUILD = process.env.MURMURLET_RELEASE_BUILD || path.join(h.ROOT, 'build/release');
const run = (command, args, options = {}) =>
  execFileSync(command, args, { encoding: 'utf8', timeout: 300000, ...options });

let made;
function makePackage() {
  if (made) return made;
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'murmurlet-deb-'));
  // Readable by apt's unprivileged download user, for the install test.
  fs.chmodSync(out, 0o755);
  run('cpack', ['-G', 'DEB', '-B', out, '--config', path.join(BUILD, 'CPackConfig.cmake')], { cwd: BUILD });
  const debs = fs.readdirSync(out).filter((name) => name.endsWith('.deb'));
  assert.equal(debs.length, 1, `one .deb in ${out}: ${debs}`);
  const deb = path.join(out, debs[0]);
  const root = path.join(out, 'root');
  run('dpkg-deb', ['-x', deb, root]);
  made = { out, deb, root, name: debs[0] };
  process.on('exit', () => fs.rmSync(out, { recursive: true, force: true }));
  return made;
}

module.exports = { BUILD, run, makePackage };
