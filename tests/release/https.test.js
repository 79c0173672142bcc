// The release program loads https://murmurlet.app/capsule. Here that name is
// 127.0.0.1 and a local TLS server answers with a certificate from a CA the
// test makes; only inside a private network and mount namespace (hosts file
// and CA bundle bind-mounted there) is any of that true: nothing outside the
// test changes.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../e2e/harness.js');

const BUILD = process.env.MURMURLET_RELEASE_BUILD || path.join(h.ROOT, 'build/release');
const APP = path.join(BUILD, 'murmurlet');
// The bundle glib-networking reads for the system's trust.
const SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt';

const namespaces = process.getuid() === 0 &&
  spawnSync('unshare', ['-m', '-n', 'true'], { stdio: 'ignore', timeout: 10000 }).status === 0;

// A CA and a server certificate for murmurlet.app signed by it.
function makeTls(dir) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe', timeout: 60000 });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.crt', '-days', '2',
    '-subj', '/CN=Murmurlet test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=murmurlet.app');
  fs.writeFileSync(path.join(dir, 'server.ext'),
    'subjectAltName=DNS:murmurlet.app\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.crt', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'server.crt', '-days', '2', '-extfile', 'server.ext');
}

// Runs the scene in its own namespaces with `bundle` as the system's CA
// bundle; resolves with what the scene wrote.
function runScene(dir, bundle, waitMs) {
  const hosts = path.join(dir, 'hosts');
  fs.writeFileSync(hosts, '127.0.0.1 localhost murmurlet.app\n::1 localhost\n');
  // Name lookups ask for addresses of the kinds the host has (AI_ADDRCONFIG),
  // and 127.0.0.1 alone counts as none: a second address on the loopback
  // device lets the hosts file answer.
  const script = 'set -e; ip link set lo up; ip addr add 10.200.0.1/32 dev lo; ' +
    'mount --bind "$1" /etc/hosts; mount --bind "$2" "$3"; shift 3; exec "$@"';
  const out = execFileSync('unshare', ['-m', '-n', 'sh', '-c', script, 'sh', hosts, bundle, SYSTEM_BUNDLE,
    process.execPath, path.join(__dirname, 'https-scene.js'), APP, dir, String(waitMs)],
  { encoding: 'utf8', timeout: h.runs(1).timeout, stdio: ['ignore', 'pipe', 'inherit'] });
  return JSON.parse(out.trim().split('\n').pop());
}

test('the release program over https', { ...h.runs(2), skip: !namespaces &&
  'needs root and unshare -m -n (private network and mount namespaces)' }, async (t) => {
  assert.ok(fs.existsSync(APP), `${APP} is built (release preset)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murmurlet-https-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  makeTls(dir);
  const system = fs.readFileSync(SYSTEM_BUNDLE);

  await t.test('a trusted certificate: the page loads and reaches commands over the ipc scheme',
    h.runs(1), () => {
      const bundle = path.join(dir, 'trusted.crt');
      fs.writeFileSync(bundle, Buffer.concat([system, Buffer.from('\n'), fs.readFileSync(path.join(dir, 'ca.crt'))]));
      const seen = runScene(dir, bundle, 60000);
      assert.equal(seen.failed, undefined, seen.failed);
      assert.ok(seen.page, `the page reported (stderr: ${JSON.stringify(seen.stderr)})`);
      const { page } = seen;
      assert.equal(page.failed, undefined);
      assert.equal(page.href, 'https://murmurlet.app/capsule');
      assert.equal(page.secure, true);
      assert.deepEqual(page.results, {
        version: { ok: '1.0.0' },
        name: { ok: 'Murmurlet' },
        innerSize: { ok: { width: 380, height: 84 } },
        notAllowed: { error: 'Command plugin:window|close not allowed by ACL' },
      });
      // The scheme, not the fallback: no message passed the relay, no switch
      // was announced, and the page's report-only policy saw the four
      // fetches to the scheme, in order.
      assert.equal(page.relayed, 0);
      assert.deepEqual(page.warnings, []);
      assert.deepEqual(page.violations, [
        'ipc://localhost/plugin%3Aapp%7Cversion',
        'ipc://localhost/plugin%3Aapp%7Cname',
        'ipc://localhost/plugin%3Awindow%7Cinner_size',
        'ipc://localhost/plugin%3Awindow%7Cclose',
      ]);
      assert.ok(seen.requests.some((r) => r.url === '/capsule' && r.host === 'murmurlet.app'),
        JSON.stringify(seen.requests));
      assert.deepEqual(seen.exit, { code: 0, signal: null });
      assert.equal(seen.stdout, '');
      assert.equal(seen.stderr, '');
    });

  await t.test('the CA not trusted: nothing is loaded, the program keeps running', h.runs(1), () => {
    const seen = runScene(dir, SYSTEM_BUNDLE, 10000);
    assert.equal(seen.failed, undefined, seen.failed);
    assert.equal(seen.window, true);
    assert.equal(seen.page, null);
    // The program connected, and the handshake failed before any request.
    assert.ok(seen.tls.connections >= 1, JSON.stringify(seen.tls));
    assert.ok(seen.tls.errors.length >= 1, JSON.stringify(seen.tls));
    assert.deepEqual(seen.requests, []);
    assert.equal(seen.running, true);
    assert.deepEqual(seen.exit, { code: 0, signal: null });
    assert.equal(seen.stderr, '');
  });
});
