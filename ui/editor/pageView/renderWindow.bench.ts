/**
 * The render window's per-key work on a generated 150-page script, its elements as the editor's
 * own children and in groups: each sample types one character at the end of a dialogue in the
 * middle, inside a window laid around it, into a state holding the window alone; beside it the
 * decorations made afresh for each state, as the window did before it carried its set over.
 * Run with `npx vitest bench --run editor/pageView/renderWindow.bench.ts`; it prints figures only.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { EditorState, TextSelection } from '@tiptap/pm/state';
import { bench, describe } from 'vitest';
import { generateScript } from '../../screenplay/testing/generatedScript';
import { contentToEditorDoc } from '../schema/convert';
import { elementCount, elementIndexAt, forEachElement } from '../schema/elements';
import { groupedDoc } from '../schema/groups';
import { editorSchema } from '../schema/index';
import { renderWindowKey, renderWindowPlugin, windowAround } from './renderWindow';

const flat = editorSchema().nodeFromJSON(contentToEditorDoc(generateScript(150)));

function windowed(doc: PMNode): EditorState {
  let target = 0;
  forEachElement(doc, (node, pos, i) => {
    if (target === 0 && i > elementCount(doc) / 2 && node.type.name === 'dialogue') target = pos + node.nodeSize - 1;
  });
  let state = EditorState.create({ doc, plugins: [renderWindowPlugin()], selection: TextSelection.create(doc, target) });
  state = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
  const head = elementIndexAt(state.doc, target);
  return state.apply(state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, head - 20, head + 20) }));
}

for (const [shape, doc] of [['flat', flat], ['in groups', groupedDoc(flat)]] as const) {
  let carried = windowed(doc);
  let fresh = windowed(doc);
  describe(`a typed character into a ${elementCount(doc)}-element script, ${shape}`, () => {
    bench('the render window', () => {
      carried = carried.apply(carried.tr.insertText('x'));
    });
    bench('its decorations made afresh', () => {
      fresh = fresh.apply(fresh.tr.insertText('x'));
      const marks = renderWindowKey.getState(fresh)!.decorations.find();
      DecorationSet.create(fresh.doc, marks.map((mark) => Decoration.node(mark.from, mark.to, {}, mark.spec)));
    });
  });
}
