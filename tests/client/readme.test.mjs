// The README's tsconfig recipe checks a page against the client's
// declarations: laid out as the README says (the page in devserver/public/
// beside the repository's client/), the typed page that uses every export
// passes `tsc --strict` and a wrong one does not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, examples, expectedLog } from './readme.mjs';

const TSC = `${ROOT}node_modules/.bin/tsc`;

function checkWithRecipe(t, pageSource) {
  const [recipe] = examples('json');
  const config = JSON.parse(recipe);
  assert.equal(config.compilerOptions.strict, true);
  const dir = mkdtempSync(join(tmpdir(), 'murmurlet-readme-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  symlinkSync(join(ROOT, 'client'), join(dir, 'client'));
  const page = join(dir, 'devserver/public');
  mkdirSync(page, { recursive: true });
  writeFileSync(join(page, 'tsconfig.json'), recipe);
  const [file] = config.files;
  if (typeof pageSource === 'string') writeFileSync(join(page, file), pageSource);
  else copyFileSync(pageSource.copy, join(page, file));
  return spawnSync(TSC, ['-p', page], { encoding: 'utf8', timeout: 90000 });
}

test('the README\'s tsconfig checks the page that uses every export', { timeout: 120000 }, (t) => {
  const run = checkWithRecipe(t, { copy: join(ROOT, 'tests/client/types/usage.ts') });
  assert.equal(run.status, 0, run.stdout + run.stderr);
});

test('the README\'s tsconfig refuses a page that misuses the client', { timeout: 120000 }, (t) => {
  const run = checkWithRecipe(t, "import { resizeCapsule } from '/client/index.js';\nawait resizeCapsule('yes');\nexport {};\n");
  assert.match(run.stdout, /page\.ts\(2,21\): error TS2345: Argument of type 'string' is not assignable to parameter of type 'boolean'/);
});

test('every JavaScript example of the README says what it logs', () => {
  const blocks = examples('js');
  assert.ok(blocks.length >= 4, `${blocks.length} examples`);
  for (const code of blocks) {
    assert.match(code, /^import \{[^}]+\} from '\/client\/index\.js';$/m);
    assert.ok(expectedLog(code).length > 0, code);
  }
});
