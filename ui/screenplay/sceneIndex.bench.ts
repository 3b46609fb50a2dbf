/**
 * Scene index of a generated 150-page screenplay: the whole build from content (document loads,
 * imports), the rebuild from cached entries after one element changed, and that rebuild on top of
 * the build before (the editor's path).
 * Run with `npx vitest bench --run screenplay/sceneIndex.bench.ts`; it prints figures only.
 */
import { bench, describe } from 'vitest';
import { cachedEntries, generateScript, rebuildAfterOneEdit } from './testing/generatedScript';
import { buildIndexRun, indexContent, measureElement, scriptContext, type IndexEntry } from './sceneIndex';

const content = generateScript(150);
const context = scriptContext(content);
const entries = cachedEntries(content, context);
const index = indexContent(content);
console.log(
  `generated script: ${index.pagination.pageCount} pages, ${content.elements.length} elements, ${index.totals.scenes} scenes, ${index.totals.words} words`,
);

// The middle element in four lengths, so that each rebuild changes its lines and the pages after it.
const middle = entries.length >> 1;
const edits = [0, 1, 2, 3].map((k): IndexEntry[] => {
  const view = { ...entries[middle]!.view, text: `${entries[middle]!.view.text}${' more'.repeat(k * 4)}` };
  const edited = [...entries];
  edited[middle] = { view, metrics: measureElement(view, context) };
  return edited;
});
let run = buildIndexRun(entries, context);
let turn = 0;

describe('scene index of a 150-page script', () => {
  bench('indexContent (views, metrics and index)', () => {
    indexContent(content);
  });

  bench('buildIndex from cached entries after one edit', () => {
    rebuildAfterOneEdit(entries, context);
  });

  bench('buildIndexRun on the build before, after one edit', () => {
    turn = (turn + 1) % edits.length;
    run = buildIndexRun(edits[turn]!, context, run);
  });
});
