/**
 * Scene index of a generated 150-page screenplay: the whole build from content (document loads,
 * imports) and the rebuild from cached entries after one element changed (the editor's path).
 * Run with `npx vitest bench --run screenplay/sceneIndex.bench.ts`; it prints figures only.
 */
import { bench, describe } from 'vitest';
import { createElement } from './content';
import type { ScreenplayContent, ScriptElement } from './contentSchema';
import { buildIndex, elementView, indexContent, measureElement, scriptContext } from './sceneIndex';

function generate(targetPages: number): ScreenplayContent {
  const words = 'the rain keeps falling on the roof while noah waits by the door and listens'.split(' ');
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const sentence = (count: number) => Array.from({ length: count }, () => words[Math.floor(next() * words.length)]).join(' ');
  const cast = ['NOAH', 'MIA', 'JONAS', 'ELIF', 'DR. BERG'];

  const content: ScreenplayContent = {
    formatVersion: 1,
    meta: {
      titlePage: { title: 'Bench', credit: '', authors: [], source: '', draftDate: '', contact: '' },
      language: 'en',
      formatProfile: 'screenplay-us-letter',
    },
    elements: [],
  };
  const push = (element: ScriptElement) => content.elements.push(element);
  for (let scene = 1; ; scene++) {
    push(createElement('scene_heading', `${next() < 0.5 ? 'INT.' : 'EXT.'} PLACE ${scene % 40} - ${next() < 0.5 ? 'DAY' : 'NIGHT'}`));
    push(createElement('action', sentence(20 + Math.floor(next() * 40))));
    for (let speech = 0; speech < 3 + Math.floor(next() * 5); speech++) {
      push(createElement('character', cast[Math.floor(next() * cast.length)]!));
      if (next() < 0.2) push(createElement('parenthetical', '(quietly)'));
      push(createElement('dialogue', sentence(6 + Math.floor(next() * 30))));
    }
    if (next() < 0.3) push(createElement('transition', 'CUT TO:'));
    if (scene % 10 === 0 && indexContent(content).pagination.pageCount >= targetPages) return content;
  }
}

const content = generate(150);
const context = scriptContext(content);
const entries = content.elements.map((element) => {
  const view = elementView(element);
  return { view, metrics: measureElement(view, context) };
});
const index = indexContent(content);
console.log(
  `generated script: ${index.pagination.pageCount} pages, ${content.elements.length} elements, ${index.totals.scenes} scenes, ${index.totals.words} words`,
);

describe('scene index of a 150-page script', () => {
  bench('indexContent (views, metrics and index)', () => {
    indexContent(content);
  });

  bench('buildIndex from cached entries after one edit', () => {
    const i = entries.length >> 1;
    const view = { ...entries[i]!.view, text: `${entries[i]!.view.text} more` };
    const edited = [...entries];
    edited[i] = { view, metrics: measureElement(view, context) };
    buildIndex(edited, context);
  });
});
