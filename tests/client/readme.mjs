// The README's section for page developers and its examples, for the tests
// that run them.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const ROOT = fileURLToPath(new URL('../../', import.meta.url));

export function pageDeveloperSection() {
  const text = readFileSync(`${ROOT}README.md`, 'utf8');
  const start = text.indexOf('## For page developers');
  const end = text.indexOf('\n## ', start + 1);
  if (start < 0) throw new Error('README.md has no section "For page developers"');
  return text.slice(start, end < 0 ? undefined : end);
}

// The fenced blocks of `language` in the section, in order.
export function examples(language) {
  const blocks = [];
  const fence = new RegExp('```' + language + '\\n([\\s\\S]*?)```', 'g');
  for (const match of pageDeveloperSection().matchAll(fence)) blocks.push(match[1]);
  return blocks;
}

// The lines an example says it logs: its "// → text" comments, in order.
export function expectedLog(code) {
  return [...code.matchAll(/\/\/ → (.*)$/gm)].map((m) => m[1]);
}
