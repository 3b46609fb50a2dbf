#!/usr/bin/env node
// Prints the time of the working-time check (labour plan and all rules) for 40 shooting days,
// 80 contacts and 300 scenes, beside building the board of the same project. Figures only.
// Usage: node bench/ui-labor.mjs   (needs `npm ci` in ui/)
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('../ui/', import.meta.url));
const vitest = fileURLToPath(new URL('../ui/node_modules/vitest/vitest.mjs', import.meta.url));
const result = spawnSync(process.execPath, [vitest, 'bench', '--run', 'production/labor/laborCheck.bench.ts'], {
  cwd: ui,
  stdio: 'inherit',
});
process.exit(result.status ?? 1);
