/**
 * The per-key work of the element-id guard and the spell-check exemptions on a generated 150-page
 * script: each sample types one character at the end of a dialogue in the middle, as the browser
 * benchmark does, into a state holding that one plugin; the state without plugins is the floor.
 * Run with `npx vitest bench --run editor/extensions/keyPress.bench.ts`; it prints figures only.
 */
import type { Plugin } from '@tiptap/pm/state';
import { EditorState } from '@tiptap/pm/state';
import { bench, describe } from 'vitest';
import { generateScript } from '../../screenplay/testing/generatedScript';
import { conventionsFor } from '../../screenplay/conventions';
import { contentToEditorDoc } from '../schema/convert';
import { editorSchema } from '../schema/index';
import { dictionaryPlugin } from './dictionary';
import { elementIdPlugin, positionsNeedingIds } from './elementId';

const content = generateScript(150);
const doc = editorSchema().nodeFromJSON(contentToEditorDoc(content));
let target = 0;
doc.forEach((node, offset, i) => {
  if (target === 0 && i > doc.childCount / 2 && node.type.name === 'dialogue') target = offset + node.nodeSize - 1;
});
const text = 'she keeps walking through the rain until the lights of the station appear ';

/** A typist into a fresh state with `plugins`, one character per call. */
function typist(plugins: Plugin[]) {
  let state = EditorState.create({ doc, plugins });
  let typed = 0;
  // The first change checks the whole document once, as the first key after opening does.
  state = state.apply(state.tr.insertText(' ', target));
  return () => {
    const tr = state.tr.insertText(text[typed % text.length]!, target + 1 + typed);
    typed += 1;
    state = state.apply(tr);
    return tr;
  };
}

const floor = typist([]);
const guard = typist([elementIdPlugin()]);
const walk = typist([]);
const exemptions = typist([dictionaryPlugin(conventionsFor('en'))]);

describe(`a typed character into a ${doc.childCount}-element script`, () => {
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
});
