/**
 * A generated screenplay of a given length for the benchmarks: scenes of action and dialogue
 * among five characters, with parentheticals and transitions, from a fixed seed so every run
 * measures the same script. Also the editor's path after a keystroke: cached views and metrics
 * per element, one element re-measured, the index rebuilt.
 */
import { createElement } from '../content';
import type { ScreenplayContent, ScriptElement } from '../contentSchema';
import {
  buildIndex,
  elementView,
  indexContent,
  measureElement,
  type IndexEntry,
  type ScriptContext,
  type ScriptIndex,
} from '../sceneIndex';

/** A script of at least `targetPages` pages, or with `sceneCount` given of exactly that many scenes (a multiple of ten). */
export function generateScript(targetPages: number, sceneCount?: number): ScreenplayContent {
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
    if (scene % 10 === 0 && (sceneCount !== undefined ? scene >= sceneCount : indexContent(content).pagination.pageCount >= targetPages)) return content;
  }
}

/** The views and metrics the editor keeps per element. */
export function cachedEntries(content: ScreenplayContent, context: ScriptContext): IndexEntry[] {
  return content.elements.map((element) => {
    const view = elementView(element);
    return { view, metrics: measureElement(view, context) };
  });
}

/** One word typed into the middle element: that element re-measured, the index rebuilt. */
export function rebuildAfterOneEdit(entries: readonly IndexEntry[], context: ScriptContext): ScriptIndex {
  const i = entries.length >> 1;
  const view = { ...entries[i]!.view, text: `${entries[i]!.view.text} more` };
  const edited = [...entries];
  edited[i] = { view, metrics: measureElement(view, context) };
  return buildIndex(edited, context);
}
