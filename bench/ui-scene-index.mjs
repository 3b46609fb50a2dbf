#!/usr/bin/env node
// Prints the scene index times of a generated 150-page screenplay (the whole build from content,
// and the rebuild after one edit). Figures only; it never fails on a time.
// Usage: node bench/ui-scene-index.mjs   (needs `npm ci` in ui/)
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('../ui/', import.meta.url));
const vitest = fileURLToPath(new URL('../ui/node_modules/vitest/vitest.mjs', import.meta.url));
const result = spawnSync(process.execPath, [vitest, 'bench', '--run', 'screenplay/sceneIndex.bench.ts'], {
  cwd: ui,
  stdio: 'inherit',
});
process.exit(result.status ?? 1);
