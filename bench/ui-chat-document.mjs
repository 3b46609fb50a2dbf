#!/usr/bin/env node
// Prints what each change of the project chat costs its views on 10 000 messages beside 100:
// reading the messages and counting the unread ones, with the floor `toJSON()` of the same map.
// Figures only; it never fails on a time.
// Usage: node bench/ui-chat-document.mjs   (needs `npm ci` in ui/)
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('../ui/', import.meta.url));
const vitest = fileURLToPath(new URL('../ui/node_modules/vitest/vitest.mjs', import.meta.url));
const result = spawnSync(process.execPath, [vitest, 'bench', '--run', 'bench/chatDocument.bench.ts'], {
  cwd: ui,
  stdio: 'inherit',
});
process.exit(result.status ?? 1);
