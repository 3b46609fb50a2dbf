#!/usr/bin/env node
// Prints the structure document's write and read times on a 200-episode series with drafts,
// beside the floor `doc.toJSON()` of the same document. Figures only; it never fails on a time.
// Usage: node bench/ui-structure-document.mjs   (needs `npm ci` in ui/)
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('../ui/', import.meta.url));
const vitest = fileURLToPath(new URL('../ui/node_modules/vitest/vitest.mjs', import.meta.url));
const result = spawnSync(process.execPath, [vitest, 'bench', '--run', 'bench/structureDocument.bench.ts'], {
  cwd: ui,
  stdio: 'inherit',
});
process.exit(result.status ?? 1);
