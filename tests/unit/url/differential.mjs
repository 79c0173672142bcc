// Differential test: seeded URL-like inputs through vireo-url and through
// Node's URL class, compared in failure and in every component.
//
//   node differential.mjs --tool build/dev/vireo-url
//        --testdata ../shared/testdata/url [--count 100000] [--seed N]
//
// Inputs are byte strings: pieces of the web-platform-tests inputs, schemes,
// hosts, ports, paths, Unicode, percent signs, backslashes, tabs, newlines
// and ill-formed UTF-8. Node sees them decoded as a browser decodes bytes
// (each ill-formed sequence one U+FFFD); vireo-url gets the raw bytes.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { domainToUnicode } from 'node:url';

const args = { count: 100000, seed: 20260315, tool: null, testdata: null, show: 20 };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in args)) throw new Error(`unknown option ${process.argv[i]}`);
  args[key] = key === 'tool' || key === 'testdata' ? process.argv[i + 1] : Number(process.argv[i + 1]);
}
if (!args.tool || !args.testdata) {
  console.error('usage: node differential.mjs --tool PATH --testdata DIR [--count N] [--seed N]');
  process.exit(2);
}

// mulberry32: small, seeded, the same sequence on every machine.
let state = args.seed >>> 0;
function random() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const chance = (p) => random() < p;

const wpt = JSON.parse(readFileSync(path.join(args.testdata, 'urltestdata.json'), 'utf8')).filter(
  (c) => typeof c === 'object',
);
const wptInputs = wpt.map((c) => c.input);
const wptBases = [...new Set(wpt.map((c) => c.base).filter((b) => b !== null))];

const schemes = ['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:', 'blob:', 'data:', 'javascript:',
  'mailto:', 'about:', 'sc:', 'web+demo:', 'vireo:', 'asset:', 'HTTP:', 'hTtPs:', 'FILE:', 'urn:',
  'git+ssh:', 'a:', 'nonspecial:', '', '', 'blob:https:', 'blob:http://h'];
const slashes = ['//', '//', '/', '\\\\', '\\', '///', '/\\', '\\/', '', '////', '/./'];
const userinfo = ['', '', '', 'user@', 'user:pass@', ':@', '@', 'a:b:c@', 'us%65r@', '\u00fc:\u00e9@',
  'a@b@', '%40@', 'a b:c d@', 'x:@', ':y@', 'u\\v@'];
const hosts = ['example.com', 'EXAMPLE.COM', 'murmurlet.app', 'localhost', 'LOCALHOST', '127.0.0.1',
  '0x7f.1', '0177.0.0.1', '2130706433', '4294967295', '4294967296', '1.2.3', '1.2', '0x', '0x.0x.0',
  '09', '08.1', '1.2.3.4.', '1.2.3.4.5', '999999999999', '0xffffffff', '0x100000000', '[::1]', '[::]',
  '[1:2:3:4:5:6:7:8]', '[::ffff:1.2.3.4]', '[::1.2.3.4.5]', '[0:0::]', '[1::2::3]', '[', ']', '[::1',
  '[FFFF::a:B]', '[::01.2.3.4]', '[1:2:3:4:5:6:1.2.3.4]', 'xn--zca.de', '\u00df.de', 'fa\u00df.ExAmPlE',
  'example\u3002com', '\u65e5\u672c.jp', '\uff21\uff22\uff23.com', 'xn--', 'xn--a', 'xn--abc-', 'a..b',
  'a.b.', '%41.com', '%zz', '%e4%bd%a0', '%ef%bc%85', 'a%00b', 'a b', 'a<b', 'a^b', 'a|b', 'ex%2Eample',
  '\u0661.a', '\u064a', '1.\u064a', '\u05d0', 'a.\u05d0', '\u200d', '\u00ad.com', '-a-.com', 'ab--cd',
  'a\u0300', '\u0300a', '\ud83d\udca9.com', '...', '.', 'a.b.c.d.e.f', 'host', 'h', 'x.y', '0', '00',
  '0.0.0.0', '\u0130.com', '\u212a.com', 'a_b', 'a!b', 'a$b', '\u00e9', 'H\u00c9', 'a%41', '%',
  'foo.0x', 'foo.09', '1.0x', 'sub.\u0430\u0440\u0440\u04cf\u0435.com', '\u2488.com', '\ufdfa'];
const ports = ['', '', '', ':80', ':443', ':21', ':8080', ':0', ':65535', ':65536', ':0080', ':',
  ':a', ':99999999999', ':1:2', ':3000', ': 1', ':+1', ':-1'];
const paths = ['', '/', '/a/b', '/a/../b', '/./a', '/%2e/', '/%2E%2e/x', '/..', '/a/./b/../../c',
  '/C:/x', '/C|/x', '/c:', 'C|', 'c:/', '\\a\\b', '/a b', '/a"<>`{}', '/\u00fc/\ud83d\ude00', '/%',
  '/%zz', '/a^b|', '//x', '/.//y', '/..//', '/capsule', 'other.html', '../x', '..', '.', '/a/b/',
  '/\u0000', '/\u007f', '/a\u00a0b', '/%2e%2E/%2e', '/./.', '/x/..\\y'];
const queries = ['', '', '?', '?a=b', '?a b', '?\'"', '?%zz', '?\u00fc', '??', '?a=1&b=2', '?<>`',
  '?\u0000', '?{}'];
const fragments = ['', '', '#', '#a b', '#`', '#\u00fc', '##', '#%', '#<>"', '#\u0000'];
const noiseText = ['\t', '\n', '\r', ' ', '  ', '\u0000', '\u001f', '\u007f', '%', '%%', '%2', '%2e',
  '%2E', '%41', '\\', '/', '?', '#', ':', '@', '[', ']', '.', '..', '\ufffd', '\ufeff', '\u00a0',
  '\u3000', '\u2028', '\ud83d\ude00', '\u00e9', '\u200b', '\u0301'];
const badBytes = [[0xff], [0xfe], [0xc3], [0xe2, 0x82], [0xed, 0xa0, 0x80], [0xf4, 0x90, 0x80, 0x80],
  [0xc0, 0xaf], [0xf0, 0x9f, 0x98], [0x80], [0xbf, 0xbf], [0xe0, 0x80, 0x80], [0xf8, 0x88, 0x80, 0x80, 0x80]];
const bases = [null, null, null, 'http://example.com/a/b?c#d', 'https://user:pw@h:8080/p/q',
  'https://murmurlet.app/capsule', 'http://localhost:3000/capsule', 'vireo://localhost',
  'file:///C:/x/y', 'file://host/share/x', 'file:///', 'sc://h/a/b', 'sc:opaque', 'sc:/a/b',
  'about:blank', 'data:text/plain,x', 'http://[::1]/', 'blob:https://a.b/c', 'web+demo:/.//p/q'];

const enc = (s) => Buffer.from(s, 'utf8');

function noise() {
  return chance(0.2) ? Buffer.from(pick(badBytes)) : enc(pick(noiseText));
}

// Cuts `buf` at random places and puts noise in, or removes a slice.
function mutate(buf, times) {
  for (let i = 0; i < times; i++) {
    const at = Math.floor(random() * (buf.length + 1));
    if (chance(0.25) && buf.length > 0) {
      const len = 1 + Math.floor(random() * 4);
      buf = Buffer.concat([buf.subarray(0, at), buf.subarray(Math.min(buf.length, at + len))]);
    } else {
      buf = Buffer.concat([buf.subarray(0, at), noise(), buf.subarray(at)]);
    }
  }
  return buf;
}

function structured() {
  const parts = [pick(schemes), pick(slashes)];
  if (chance(0.3)) parts.push(pick(userinfo));
  parts.push(chance(0.1) ? `${pick(hosts)}.${pick(hosts)}` : pick(hosts));
  parts.push(pick(ports), pick(paths));
  if (chance(0.3)) parts.push(pick(paths));
  parts.push(pick(queries), pick(fragments));
  return Buffer.concat(parts.map(enc));
}

function relative() {
  const parts = [];
  const n = 1 + Math.floor(random() * 3);
  for (let i = 0; i < n; i++) {
    parts.push(pick([pick(paths), pick(queries), pick(fragments), pick(slashes) + pick(hosts),
      pick(noiseText), pick(ports)]));
  }
  return Buffer.concat(parts.map(enc));
}

function spliced() {
  const a = enc(pick(wptInputs));
  const b = enc(pick(wptInputs));
  return Buffer.concat([a.subarray(0, Math.floor(random() * (a.length + 1))),
    b.subarray(Math.floor(random() * (b.length + 1)))]);
}

function generate() {
  const kind = random();
  let input;
  let base = pick(bases);
  if (kind < 0.35) {
    input = structured();
  } else if (kind < 0.55) {
    input = enc(pick(wptInputs));
    if (chance(0.5)) base = pick(wptBases);
  } else if (kind < 0.7) {
    input = spliced();
  } else {
    input = relative();
    if (base === null) base = pick(bases.filter((b) => b !== null));
  }
  if (chance(0.6)) input = mutate(input, 1 + Math.floor(random() * 3));
  if (chance(0.05)) base = pick(wptBases);
  return { input, base };
}

const keys = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
  'pathname', 'search', 'hash'];
// Bytes decode as the Encoding standard says; a leading BOM is kept, since
// the URL parser sees it as a code point.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

function reference(input, base) {
  try {
    const url = base === null ? new URL(decoder.decode(input)) : new URL(decoder.decode(input), base);
    const out = {};
    for (const k of keys) out[k] = url[k];
    return out;
  } catch {
    return { failure: true };
  }
}

const cases = [];
for (let i = 0; i < args.count; i++) cases.push(generate());
const lines = cases.map((c) => `${c.input.toString('hex')}\t${c.base === null ? '' : enc(c.base).toString('hex')}\n`);
const output = execFileSync(args.tool, ['--hex'], { input: lines.join(''), maxBuffer: 1 << 30 })
  .toString('utf8').split('\n');

// Known divergences of Node 20's parser (Ada 2.9.2) from the URL rules,
// each recognised by a narrow test and reported by name, never silently:
//
// opaque-base: Node resolves an input holding "#" against a base with an
//   opaque path ("x#y" against "sc:opaque" gives "sc:opaque/x#y"); the rules
//   fail every such input unless it starts with "#".
// dot-dot-root: Node drops the last empty segment when ".." at the end of a
//   non-special URL's path climbs to the root ("sc://h/.." gives "sc://h");
//   the rules keep it ("sc://h/").
// idna-host: hosts that Node's own IDNA accepts and ICU's UTS #46 rejects
//   (as the web engine, which also uses ICU, does): right-to-left labels that
//   break the Bidi rule ("\u0661", "1\u05D0") and "xn--" labels whose
//   Punycode decodes to ASCII only ("xn--abc-"). Each such host is confirmed
//   by a second run: vireo-url must reject "https://<host>/" on its own.
// dot-segments: Node sometimes leaves "." and ".." segments in a path
//   ("sc://h/u/.:/x/.." stays as it is). A serialised path never holds them,
//   so Node's pathname is wrong; vireo's must equal Node's with the
//   segments resolved.
// file-drive-like: in a file URL, Node will not remove a first segment that
//   merely starts like a drive letter ("file:///h:9/../a" gives
//   "file:///h:9/a"); only a two-letter "h:" is kept. vireo's pathname must
//   equal Node's without that first segment.
const specialSchemes = new Set(['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:']);
const rtl = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/u;

function parsesAlone(text) {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

function hasOpaquePath(base) {
  try {
    const b = new URL(base);
    return !b.href.startsWith(`${b.protocol}/`);
  } catch {
    return false;
  }
}

// The host Node accepted that is suspect for IDNA reasons, or null.
function suspectHost(hostname) {
  if (!hostname) return null;
  const labels = hostname.split('.');
  const suspect = labels.some((label) => {
    if (!label.startsWith('xn--')) return false;
    const unicode = domainToUnicode(label);
    return rtl.test(unicode) || !/[^\x00-\x7f]/.test(unicode);
  });
  return suspect ? hostname : null;
}

const isSingleDot = (seg) => seg === '.' || seg.toLowerCase() === '%2e';
const isDoubleDot = (seg) => ['..', '.%2e', '%2e.', '%2e%2e'].includes(seg.toLowerCase());

// Resolves "." and ".." segments of a serialised path.
function resolveDots(pathname, file) {
  const segments = pathname.split('/').slice(1);
  const out = [];
  segments.forEach((seg, i) => {
    const last = i === segments.length - 1;
    if (isDoubleDot(seg)) {
      if (!(file && out.length === 1 && /^[A-Za-z]:$/.test(out[0]))) out.pop();
      if (last) out.push('');
    } else if (isSingleDot(seg)) {
      if (last) out.push('');
    } else {
      out.push(seg);
    }
  });
  return `/${out.join('/')}`;
}

function onlyPathDiffers(want, got) {
  return !want.failure && !got.failure && keys.every((k) => k === 'href' || k === 'pathname' || want[k] === got[k]) &&
    want.href.replace(want.pathname, got.pathname) === got.href;
}

function classify(input, base, want, got) {
  // The input as the parser reads it: trimmed, without tabs and newlines.
  const text = decoder.decode(input).replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
  if (!want.failure && got.failure && base !== null && hasOpaquePath(base) && text.includes('#') &&
      !parsesAlone(text)) {
    return { name: 'opaque-base' };
  }
  if (!want.failure && !got.failure && !specialSchemes.has(want.protocol) && want.pathname === '' &&
      got.pathname === '/' && /(^|\/)(\.|%2e){2}([?#][^]*)?$/i.test(text)) {
    const cut = want.href.length - want.search.length - want.hash.length - (want.href.endsWith('#') && !want.hash ? 1 : 0);
    const same = keys.every((k) => k === 'href' || k === 'pathname' || want[k] === got[k]);
    const href = `${want.href.slice(0, cut - (want.href.slice(0, cut).endsWith('?') && !want.search ? 1 : 0))}/`;
    if (same && got.href.startsWith(href)) return { name: 'dot-dot-root' };
  }
  if (onlyPathDiffers(want, got) && want.pathname.startsWith('/') &&
      want.pathname.split('/').some((seg) => isSingleDot(seg) || isDoubleDot(seg)) &&
      resolveDots(want.pathname, want.protocol === 'file:') === got.pathname) {
    return { name: 'dot-segments' };
  }
  if (onlyPathDiffers(want, got) && want.protocol === 'file:' && /^\/[A-Za-z]:[^/]/.test(want.pathname) &&
      got.pathname === want.pathname.slice(want.pathname.indexOf('/', 1)) &&
      text.split(/[/\\?#]/).some(isDoubleDot)) {
    return { name: 'file-drive-like' };
  }
  if (!want.failure && got.failure) {
    const host = suspectHost(want.hostname);
    if (host) return { name: 'idna-host', host };
  }
  if (!want.failure && !got.failure && want.origin !== got.origin && got.origin === 'null' &&
      want.protocol === 'blob:') {
    const host = suspectHost(new URL(want.origin).hostname);
    if (host) return { name: 'idna-host', host };
  }
  return null;
}

let mismatches = 0;
let failures = 0;
const known = new Map();
const hostsToConfirm = new Set();
for (let i = 0; i < cases.length; i++) {
  const { input, base } = cases[i];
  const want = reference(input, base);
  if (want.failure) failures++;
  let got;
  try {
    got = JSON.parse(output[i]);
  } catch {
    got = { unreadable: output[i] };
  }
  const diff = want.failure || got.failure
    ? (want.failure === got.failure ? [] : ['failure'])
    : keys.filter((k) => want[k] !== got[k]);
  if (diff.length === 0) continue;
  const divergence = classify(input, base, want, got);
  if (divergence) {
    known.set(divergence.name, (known.get(divergence.name) ?? 0) + 1);
    if (divergence.host) hostsToConfirm.add(divergence.host);
    continue;
  }
  mismatches++;
  if (mismatches <= args.show) {
    console.log(`mismatch #${i}: input ${JSON.stringify(decoder.decode(input))} (hex ${input.toString('hex')}) base ${JSON.stringify(base)}`);
    for (const k of diff) {
      console.log(`  ${k}: node ${JSON.stringify(want[k] ?? want)} vireo ${JSON.stringify(got[k] ?? got)}`);
    }
  }
}

// Every host blamed on IDNA must fail in vireo on its own.
const confirm = [...hostsToConfirm];
if (confirm.length > 0) {
  const lines = confirm.map((h) => `${enc(`https://${h}/`).toString('hex')}\t\n`).join('');
  const results = execFileSync(args.tool, ['--hex'], { input: lines, maxBuffer: 1 << 30 }).toString('utf8').split('\n');
  confirm.forEach((h, i) => {
    if (!JSON.parse(results[i]).failure) {
      mismatches++;
      console.log(`mismatch: host ${JSON.stringify(h)} was blamed on IDNA but vireo accepts it alone`);
    }
  });
}

for (const [name, count] of known) console.log(`known divergence ${name}: ${count}`);
console.log(`url differential: ${cases.length} inputs (seed ${args.seed}), ${failures} failures by node, ${mismatches} mismatches`);
console.log(`${cases.length - mismatches} passed, ${mismatches} failed`);
process.exit(mismatches === 0 ? 0 : 1);
