#!/usr/bin/env node
// Prints how long refusing a text file too long for one script takes and holds the thread (24 MB,
// 12 MB and one character over the limit), counted on the bytes on the page and decoded as a
// reader does, and a 2 MB file read in full. Figures only; it never fails on a time.
// Usage: node bench/ui-import-refusal.mjs   (needs `npm ci` in ui/)
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('../ui/', import.meta.url));
const vitest = fileURLToPath(new URL('../ui/node_modules/vitest/vitest.mjs', import.meta.url));
const result = spawnSync(process.execPath, [vitest, 'bench', '--run', 'import/textRefusal.bench.ts'], { cwd: ui, stdio: 'inherit' });
process.exit(result.status ?? 1);
