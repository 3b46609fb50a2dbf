/**
 * The per-key work of single plugins on a generated script (BENCH_PAGES, 150): each sample types
 * one character at the end of a dialogue in the middle, as the browser benchmark does, into a
 * state holding that one plugin (the page view and the scene marks with the scene index they
 * read, the render window laid around the caret as a page shows it); the state without plugins is
 * the floor. Run with `npx vitest bench --run editor/extensions/keyPress.bench.ts`; it prints
 * figures only.
 */
import type { Plugin } from '@tiptap/pm/state';
import type { Node as PMNode } from '@tiptap/pm/model';
import { EditorState, TextSelection } from '@tiptap/pm/state';
import { bench, describe } from 'vitest';
import { generateScript } from '../../screenplay/testing/generatedScript';
import { conventionsFor } from '../../screenplay/conventions';
import { contentToEditorDoc } from '../schema/convert';
import { editorSchema } from '../schema/index';
import { elementCount, elementIndexAt, forEachElement } from '../schema/elements';
import { pageViewPlugin } from '../pageView/pageViewPlugin';
import { renderWindowKey, renderWindowPlugin, windowAround } from '../pageView/renderWindow';
import { writingCountersPlugin } from '../counters/plugin';
import { testContext } from '../testing/harness';
import { dictionaryPlugin } from './dictionary';
import { elementIdPlugin, positionsNeedingIds } from './elementId';
import { revisionTrackingPlugin } from './revisionTracking';
import { sceneIndexOf, sceneIndexPlugin } from './sceneIndex';

// The render window needs this of the browser.
(globalThis as { CSS?: unknown }).CSS ??= { supports: () => true };
const pages = Number(process.env.BENCH_PAGES ?? 150);
const content = generateScript(pages);
const doc = editorSchema().nodeFromJSON(contentToEditorDoc(content));
let target = 0;
forEachElement(doc, (node, offset, i) => {
  if (target === 0 && i > elementCount(doc) / 2 && node.type.name === 'dialogue') target = offset + node.nodeSize - 1;
});
const context = testContext('en');
const index = (state: EditorState) => sceneIndexOf(state)?.index;
const text = 'she keeps walking through the rain until the lights of the station appear ';

/** The position at the end of the first dialogue after `pos`, or `pos` when there is none. */
function nextDialogue(doc: PMNode, pos: number): number {
  let found = pos;
  forEachElement(doc, (node, offset) => {
    if (found === pos && offset > pos && node.type.name === 'dialogue') found = offset + node.nodeSize - 1;
  });
  return found;
}

/**
 * A typist into a fresh state with `plugins`, one character per call at the caret: thirty keys at
 * the end of a dialogue, then on at the end of the next one, as a writer goes on, with the render
 * window laid around the caret as the page lays it when it scrolls there.
 */
function typist(plugins: Plugin[]) {
  let state = EditorState.create({ doc, plugins });
  const moveTo = (pos: number) => {
    const head = elementIndexAt(state.doc, pos);
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, pos)).setMeta(renderWindowKey, { range: windowAround(state.doc, head - 20, head + 20) }));
  };
  moveTo(target);
  let typed = 0;
  // The first change checks the whole document once, as the first key after opening does.
  state = state.apply(state.tr.insertText(' '));
  return () => {
    if (typed > 0 && typed % 30 === 0) moveTo(nextDialogue(state.doc, state.selection.head));
    const tr = state.tr.insertText(text[typed % text.length]!);
    typed += 1;
    state = state.apply(tr);
    return tr;
  };
}

const floor = typist([]);
const guard = typist([elementIdPlugin()]);
const walk = typist([]);
const exemptions = typist([dictionaryPlugin(conventionsFor('en'))]);
const sceneIndex = typist([sceneIndexPlugin(context)]);
const pageView = typist([sceneIndexPlugin(context), pageViewPlugin({ index, context, pageLabel: (label) => label })]);
const renderWindow = typist([renderWindowPlugin(context.profile)]);
const revisions = typist([revisionTrackingPlugin(() => 2)]);
const counters = typist([sceneIndexPlugin(context), writingCountersPlugin({ words() {}, sprintRunning: () => true, sprint() {} })]);

describe(`a typed character into a ${elementCount(doc)}-element script (${pages} pages)`, () => {
  bench('the state without plugins (floor)', () => {
    floor();
  });
  bench('the element-id guard', () => {
    guard();
  });
  bench('the element-id guard’s full walk over the change', () => {
    const tr = walk();
    positionsNeedingIds(tr.before, tr.doc, [tr]);
  });
  bench('the spell-check exemptions', () => {
    exemptions();
  });
  bench('the scene index', () => {
    sceneIndex();
  });
  bench('the scene index and the page view', () => {
    pageView();
  });
  bench('the render window', () => {
    renderWindow();
  });
  bench('the revision marking in a round', () => {
    revisions();
  });
  bench('the scene index and the writing counters in a sprint', () => {
    counters();
  });
});
