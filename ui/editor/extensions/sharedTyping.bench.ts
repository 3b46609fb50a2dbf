// @vitest-environment jsdom
/**
 * A typed character into an editor with its shared document on a generated 150-page script, at
 * the end of a dialogue in the middle as the browser benchmark types. The editor holds the schema
 * and the shared-document extension alone; a sample is the new state (with the selection the undo
 * plugin keeps) and the sync's write into the shared document (the sync plugin's view update
 * alone; nothing is drawn).
 * Run with `npx vitest bench --run editor/extensions/sharedTyping.bench.ts`; it prints figures only.
 */
import { Editor } from '@tiptap/core';
import type { EditorState, PluginView } from '@tiptap/pm/state';
import { TextSelection } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { bench, describe } from 'vitest';
import * as Y from 'yjs';
import { generateScript } from '../../screenplay/testing/generatedScript';
import { screenplaySchema } from '../schema/index';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { SharedCollaboration } from './childSync';
import { elementCount, forEachElement } from '../schema/elements';

const content = generateScript(150);
const text = 'she keeps walking through the rain until the lights of the station appear ';

/** A typist into its own editor and shared document. */
function typist() {
  const ydoc = new Y.Doc();
  seedScreenplayDoc(ydoc, content);
  const editor = new Editor({ element: document.createElement('div'), extensions: [...screenplaySchema, SharedCollaboration.configure({ document: ydoc, field: fragmentName })] });
  const { view } = editor;
  let target = 0;
  forEachElement(view.state.doc, (node, offset, i) => {
    if (target === 0 && i > elementCount(view.state.doc) / 2 && node.type.name === 'dialogue') target = offset + node.nodeSize - 1;
  });
  // The first key writes the whole document once, as the first key after opening does.
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, target)).insertText(' '));
  const withViews = view.state.plugins.filter((plugin) => plugin.spec.view !== undefined);
  const views = (view as unknown as { pluginViews: PluginView[] }).pluginViews;
  const sync = views[withViews.findIndex((plugin) => plugin.spec.key === ySyncPluginKey)]!;
  let typed = 0;
  return () => {
    const before: EditorState = view.state;
    view.state = before.apply(before.tr.insertText(text[typed % text.length]!));
    typed += 1;
    sync.update?.(view, before);
  };
}

const type = typist();

describe('a typed character into the shared document of a 150-page script', () => {
  bench('the new state and the write into the shared document', () => {
    type();
  });
});
