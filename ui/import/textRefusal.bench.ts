/**
 * Refusing a text file too long for one script: the time from the chosen file to the refusal and
 * the longest the thread is held meanwhile, for the page's count on the bytes (`readImportFile`)
 * and for the decoding and check a reader does (what the import's worker did for every text file
 * before). Files of 24 MB (just under the host's limit), 12 MB, one character over the limit and
 * 2 MB within it (read in full where no worker runs). Figures only; it never fails on a time.
 * Run with `npx vitest bench --run import/textRefusal.bench.ts` (or `node bench/ui-import-refusal.mjs`).
 */
import { bench, describe } from 'vitest';
import { ImportBudget } from './frame';
import { readFileBytes } from './importRead';
import { readImportFile } from './importRun';
import { maxTextCharacters } from './refusals';

const scene = 'INT. KITCHEN - NIGHT\n\nAnna stands at the window and looks out into the night.\n\nANNA\nI am not coming with you.\n\n';
const scenes = (bytes: number) => new TextEncoder().encode(scene.repeat(Math.ceil(bytes / scene.length)).slice(0, bytes));
const files: [string, Uint8Array][] = [
  ['24 MB', scenes(24 * 1024 * 1024)],
  ['12 MB', scenes(12 * 1024 * 1024)],
  ['one character over', scenes(maxTextCharacters + 1)],
];

/** Runs `work` while a task every 5 ms notes how long the thread was held: total ms and longest gap. */
async function timed(work: () => Promise<unknown>): Promise<{ total: number; longest: number }> {
  let longest = 0;
  let last = performance.now();
  let running = true;
  const probe = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setTimeout(probe, 0);
  };
  setTimeout(probe, 0);
  const started = performance.now();
  await work().catch(() => undefined);
  const total = performance.now() - started;
  running = false;
  longest = Math.max(longest, performance.now() - last);
  return { total, longest };
}

const report = async (name: string, work: () => Promise<unknown>) => {
  const { total, longest } = await timed(work);
  console.log(`${name}: answered in ${total.toFixed(0)} ms, thread held at most ${longest.toFixed(0)} ms`);
};

describe('refusing a text file too long for one script', () => {
  bench(
    'on the page, counted on the bytes',
    async () => {
      for (const [name, bytes] of files) await report(`count, ${name}`, () => readImportFile('big.fountain', bytes));
    },
    { iterations: 2, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
  bench(
    "decoded and checked as a reader does (the worker's road)",
    async () => {
      for (const [name, bytes] of files) await report(`decode, ${name}`, () => readFileBytes('big.fountain', bytes, new ImportBudget(Number.POSITIVE_INFINITY)));
    },
    { iterations: 2, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
  bench(
    'a file of 2 MB within the limit, read in full',
    async () => {
      await report('read, 2 MB', () => readImportFile('fine.fountain', scenes(2 * 1024 * 1024)));
    },
    { iterations: 2, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});
