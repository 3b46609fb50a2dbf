/**
 * Small editor plugins: the edit guard, the key-down flush of pending page changes, the read-through
 * highlight and the placeholder of the empty element at the cursor; the scroll keeping left out
 * while a script opens.
 */
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { elementTypeOf } from '../schema/queries';
import type { ElementType } from '../../screenplay/contentSchema';

export interface EditPermission {
  allowed(): boolean;
  set(value: boolean): void;
}

export function editPermission(initial = true): EditPermission {
  let value = initial;
  return { allowed: () => value, set: (next) => (value = next) };
}

export const readOnlyGuardKey = new PluginKey('readOnlyGuard');

export function readOnlyGuard(allowed: () => boolean): Plugin {
  return new Plugin({
    key: readOnlyGuardKey,
    filterTransaction(tr) {
      if (!tr.docChanged || allowed()) return true;
      return (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;
    },
  });
}

interface PendingDom {
  domObserver?: { flush(): void };
}

export const FreshSelection = Extension.create({
  name: 'freshSelection',
  priority: 10000,
  addProseMirrorPlugins: () => [
    new Plugin({
      key: new PluginKey('freshSelection'),
      props: {
        handleKeyDown(view, event) {
          if (view.composing || event.isComposing || event.key === 'Process') return false;
          // Reads what the page changed directly into the document before a key acts on it.
          (view as unknown as PendingDom).domObserver?.flush();
          return false;
        },
      },
    }),
  ],
});

type AnchorStyle = { overflowAnchor?: string | undefined };

/**
 * Where the web view lacks scroll anchoring, ProseMirror keeps the scroll position across an
 * update itself: it reads where an element stands before the update and after it, which lays the
 * whole script out again each time. While a script opens there is no position to keep, and the
 * opening's updates (the plugins, the shared content, the first selection) would each lay out the
 * script: until the first frame is drawn the editor's element carries the style property
 * ProseMirror looks for, as if the browser anchored. Returns what lets go of it early.
 */
export function skipScrollKeepingWhileOpening(dom: HTMLElement): () => void {
  const style = dom.style as unknown as AnchorStyle;
  if (style.overflowAnchor != null) return () => {};
  style.overflowAnchor = 'none';
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => (style.overflowAnchor = undefined));
  });
  return () => {
    cancelAnimationFrame(frame);
    style.overflowAnchor = undefined;
  };
}

type ReadingState = { id: string | null; decorations: DecorationSet };
export const readThroughKey = new PluginKey<ReadingState>('readThrough');

function readingDecorations(state: EditorState, id: string | null): DecorationSet {
  if (id === null) return DecorationSet.empty;
  let found: Decoration | null = null;
  state.doc.forEach((node, offset) => {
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

export type PlaceholderText = (type: ElementType, onlyElement: boolean) => string | null;

/** Shows the placeholder on the empty element holding the cursor, while the editor is editable. */
export function placeholderExtension(text: PlaceholderText) {
  return Extension.create({
    name: 'placeholder',
    addProseMirrorPlugins() {
      const editor = this.editor;
      return [
        new Plugin({
          key: new PluginKey('placeholder'),
          props: {
            decorations(state) {
              if (!editor.isEditable) return null;
              const $head = state.selection.$head;
              if ($head.depth !== 1) return null;
              const node = $head.parent;
              const type = elementTypeOf(node);
              if (type === undefined || node.content.size !== 0) return null;
              const label = text(type, state.doc.childCount === 1);
              if (label === null) return null;
              const pos = $head.before(1);
              return DecorationSet.create(state.doc, [Decoration.node(pos, pos + node.nodeSize, { class: 'is-empty', 'data-placeholder': label })]);
            },
          },
        }),
      ];
    },
  });
}
