// Parse throughput of vireo-url's parser beside Node's URL class, on the
// web-platform-tests inputs, in one run. Builds nothing: pass the built
// vireo_url_bench binary.
//
//   node bench.mjs --bench build/dev/vireo_url_bench --testdata ../shared/testdata/url

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const args = { bench: null, testdata: null };
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!args.bench || !args.testdata) {
  console.error('usage: node bench.mjs --bench PATH --testdata DIR');
  process.exit(2);
}

const cases = JSON.parse(readFileSync(path.join(args.testdata, 'urltestdata.json'), 'utf8'))
  .filter((c) => typeof c === 'object')
  .map((c) => ({ input: c.input, base: c.base }));
// Lone surrogates become U+FFFD on the way to UTF-8, as the URL API makes them.
const hex = (s) => Buffer.from(s, 'utf8').toString('hex');

function parseOne(c) {
  try {
    return (c.base === null ? new URL(c.input) : new URL(c.input, c.base)).href.length;
  } catch {
    return 1;
  }
}

function nsPerCase(list, minSeconds = 0.3, rounds = 5) {
  let best = Infinity;
  let sink = 0;
  for (let r = 0; r < rounds; r++) {
    let parsed = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
      for (const c of list) sink += parseOne(c);
      parsed += list.length;
      elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < minSeconds);
    best = Math.min(best, (elapsed * 1e9) / parsed);
  }
  if (sink === 0) throw new Error('nothing parsed');
  return best;
}

function parses(c) {
  try {
    new URL(c.input, c.base ?? undefined);
    return true;
  } catch {
    return false;
  }
}

const ok = cases.filter(parses);
const node = { all: nsPerCase(cases), ok: nsPerCase(ok) };

const dir = mkdtempSync(path.join(tmpdir(), 'vireo-url-bench-'));
let vireo;
try {
  const file = path.join(dir, 'cases.txt');
  writeFileSync(file, cases.map((c) => `${hex(c.input)}\t${c.base === null ? '' : hex(c.base)}\n`).join(''));
  vireo = JSON.parse(execFileSync(args.bench, [file]).toString());
} finally {
  rmSync(dir, { recursive: true, force: true });
}

const row = (name, n, v, count) => {
  const fmt = (ns) => `${ns.toFixed(1).padStart(8)} ns  ${(1e3 / ns).toFixed(2).padStart(6)} M/s`;
  console.log(`${name.padEnd(26)} ${String(count).padStart(5)}  ${fmt(v)}   ${fmt(n)}   ${(n / v).toFixed(2).padStart(5)}x`);
};
console.log(`URL parse throughput, WPT urltestdata inputs (node ${process.version})`);
console.log(`${'set'.padEnd(26)} cases  ${'vireo::url::parse'.padEnd(26)}  ${'node new URL()'.padEnd(26)} vireo/node`);
row('all cases (with failures)', node.all, vireo.all.ns_per_case, vireo.all.cases);
row('cases that parse', node.ok, vireo.ok.ns_per_case, vireo.ok.cases);
if (ok.length !== vireo.ok.cases) console.log(`note: node parses ${ok.length} cases, vireo ${vireo.ok.cases}`);
