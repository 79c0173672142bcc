import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const TSC = `${ROOT}node_modules/.bin/tsc`;
const DIR = 'tests/client/types';

function check(project) {
  return spawnSync(TSC, ['--noEmit', '-p', `${DIR}/${project}`], {
    cwd: ROOT,
    encoding: 'utf8',
    timeout: 90000,
  });
}

test('page code written against the declarations type-checks', { timeout: 120000 }, () => {
  const run = check('tsconfig.json');
  assert.equal(run.status, 0, run.stdout + run.stderr);
});

test('the declarations refuse misuse, line by line', { timeout: 120000 }, () => {
  const run = check('tsconfig.misuse.json');
  const source = readFileSync(`${ROOT}${DIR}/misuse.ts`, 'utf8').split('\n');
  const expected = source.flatMap((line, i) => (line.includes('// expect-error') ? [i + 1] : []));
  const reported = [...new Set([...run.stdout.matchAll(/misuse\.ts\((\d+),\d+\): error/g)].map((m) => Number(m[1])))];
  assert.deepEqual(reported, expected, run.stdout);
});

test('the typed page imports and uses every export of the client', async () => {
  const client = await import('../../client/index.js');
  const source = readFileSync(`${ROOT}${DIR}/usage.ts`, 'utf8');
  const imported = /import \{([^}]*)\} from '\/client\/index\.js';/.exec(source)[1].split(',').map((s) => s.trim()).filter(Boolean);
  assert.deepEqual([...imported].sort(), Object.keys(client).sort());
  const body = source.slice(source.indexOf('export async function'));
  for (const name of imported) assert.match(body, new RegExp(`\\b${name}\\b`), `${name} is used`);
});
