/** The read-through highlight: the element read aloud, followed through edits. */
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { forEachElement } from '../schema/elements';

type ReadingState = { id: string | null; decorations: DecorationSet };
export const readThroughKey = new PluginKey<ReadingState>('readThrough');

function readingDecorations(state: EditorState, id: string | null): DecorationSet {
  if (id === null) return DecorationSet.empty;
  let found: Decoration | null = null;
  forEachElement(state.doc, (node, offset) => {
    if (found === null && node.attrs.id === id) found = Decoration.node(offset, offset + node.nodeSize, { 'data-reading': 'true' });
  });
  return found === null ? DecorationSet.empty : DecorationSet.create(state.doc, [found]);
}

export function readThroughPlugin(): Plugin<ReadingState> {
  return new Plugin<ReadingState>({
    key: readThroughKey,
    state: {
      init: () => ({ id: null, decorations: DecorationSet.empty }),
      apply(tr, previous, _old, state) {
        const meta = tr.getMeta(readThroughKey) as { id: string | null } | undefined;
        if (meta !== undefined) return { id: meta.id, decorations: readingDecorations(state, meta.id) };
        if (tr.docChanged && previous.id !== null) return { id: previous.id, decorations: readingDecorations(state, previous.id) };
        return previous;
      },
    },
    props: { decorations: (state) => readThroughKey.getState(state)?.decorations },
  });
}

export function setReadingElement(view: EditorView, id: string | null): void {
  if (readingElement(view.state) === id) return;
  view.dispatch(view.state.tr.setMeta(readThroughKey, { id }).setMeta('addToHistory', false));
}

export function readingElement(state: EditorState): string | null {
  return readThroughKey.getState(state)?.id ?? null;
}
