/**
 * Scene index of a generated 150-page screenplay: the whole build from content (document loads,
 * imports) and the rebuild from cached entries after one element changed (the editor's path).
 * Run with `npx vitest bench --run screenplay/sceneIndex.bench.ts`; it prints figures only.
 */
import { bench, describe } from 'vitest';
import { cachedEntries, generateScript, rebuildAfterOneEdit } from '../bench/generatedScript';
import { indexContent, scriptContext } from './sceneIndex';

const content = generateScript(150);
const context = scriptContext(content);
const entries = cachedEntries(content, context);
const index = indexContent(content);
console.log(
  `generated script: ${index.pagination.pageCount} pages, ${content.elements.length} elements, ${index.totals.scenes} scenes, ${index.totals.words} words`,
);

describe('scene index of a 150-page script', () => {
  bench('indexContent (views, metrics and index)', () => {
    indexContent(content);
  });

  bench('buildIndex from cached entries after one edit', () => {
    rebuildAfterOneEdit(entries, context);
  });
});
