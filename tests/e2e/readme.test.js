// The JavaScript examples of the README's section for page developers, run
// in the real application as a page of its own origin: each must finish
// and log exactly what its "// →" lines say. The menu example leaves its
// menu open; Escape closes it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness.js');

test('the README\'s examples run in the application and log what they say', h.runs(1), async (t) => {
  const { examples, expectedLog } = await import('../client/readme.mjs');
  const blocks = examples('js');
  // In a script element, "<" is escaped so that no text ends it.
  const json = JSON.stringify(blocks).replaceAll('<', '\\u003c');
  const { display, server, id } = await h.withApp(t, {
    capsule: 'readme.html',
    append: `<script type="application/json" id="examples">${json}</script>`,
  });
  const results = await server.report('examples', { timeoutMs: 90000 }).catch((error) => {
    throw new Error(`${error.message}; examples done: ${JSON.stringify(server.reports.get('example') || [])}`);
  });
  assert.equal(results.length, blocks.length);
  blocks.forEach((code, i) => {
    assert.equal(results[i].error, undefined, `example ${i + 1}:\n${code}`);
    assert.deepEqual(results[i].logged, expectedLog(code), `example ${i + 1}:\n${code}`);
  });
  // The last example's menu is open over the capsule (popup resolved once it
  // showed); Escape closes it.
  const menus = () => h.x(display, 'xwininfo', ['-root', '-children']).split('\n')
    .map((line) => /^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+/.exec(line))
    .filter((m) => m && m[1] !== `0x${Number(id).toString(16)}` && Number(m[2]) > 50 && Number(m[3]) > 20)
    .filter((m) => h.x(display, 'xwininfo', ['-id', m[1]]).includes('IsViewable'));
  assert.equal((await h.until('the open menu', () => menus().length === 1 && 'open')), 'open');
  h.x(display, 'xdotool', ['key', 'Escape']);
  await h.until('the menu to close on Escape', () => menus().length === 0);
});
