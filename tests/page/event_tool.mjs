// Plays event commands against one C++ listener table through the
// vireo-event-scripts tool of the build, so that the page tests run exactly
// the listen and emit scripts the C++ side writes.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = process.env.VIREO_BUILD || path.join(ROOT, 'build/dev');
const TOOL = path.join(BUILD, 'vireo-event-scripts');

// Runs the steps against one fresh listener table; one result per step.
export function table(steps) {
  if (!existsSync(TOOL)) {
    throw new Error(`${TOOL} is missing: build the vireo-event-scripts target first`);
  }
  const run = spawnSync(TOOL, { input: JSON.stringify(steps), encoding: 'utf8', timeout: 10_000 });
  if (run.status !== 0) throw new Error(`vireo-event-scripts failed: ${run.stderr}`);
  return JSON.parse(run.stdout);
}
