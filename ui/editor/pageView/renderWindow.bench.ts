/**
 * The render window's per-key work on a generated 150-page script: each sample types one
 * character at the end of a dialogue in the middle, inside a window laid around it, into a state
 * holding the window alone; beside it the decorations made afresh for each state, as the window
 * did before it carried its set over.
 * Run with `npx vitest bench --run editor/pageView/renderWindow.bench.ts`; it prints figures only.
 */
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { EditorState, TextSelection } from '@tiptap/pm/state';
import { bench, describe } from 'vitest';
import { generateScript } from '../../screenplay/testing/generatedScript';
import { contentToEditorDoc } from '../schema/convert';
import { editorSchema } from '../schema/index';
import { renderWindowKey, renderWindowPlugin, windowAround } from './renderWindow';

const doc = editorSchema().nodeFromJSON(contentToEditorDoc(generateScript(150)));
let target = 0;
doc.forEach((node, offset, i) => {
  if (target === 0 && i > doc.childCount / 2 && node.type.name === 'dialogue') target = offset + node.nodeSize - 1;
});

function windowed(): EditorState {
  let state = EditorState.create({ doc, plugins: [renderWindowPlugin()], selection: TextSelection.create(doc, target) });
  state = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
  const head = state.doc.resolve(target).index(0);
  return state.apply(state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, head - 20, head + 20) }));
}

let carried = windowed();
let fresh = windowed();
describe(`a typed character into a ${doc.childCount}-element script`, () => {
  bench('the render window', () => {
    carried = carried.apply(carried.tr.insertText('x'));
  });
  bench('its decorations made afresh', () => {
    fresh = fresh.apply(fresh.tr.insertText('x'));
    const marks = renderWindowKey.getState(fresh)!.decorations.find();
    DecorationSet.create(fresh.doc, marks.map((mark) => Decoration.node(mark.from, mark.to, {}, mark.spec)));
  });
});
