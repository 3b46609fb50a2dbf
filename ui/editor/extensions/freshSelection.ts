/** The key-down flush of pending page changes and the page's selection kept until the view reads it. */
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, Selection, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

/** A DOM selection as the view keeps it: its ends, and whether two are the same. */
type DomRange = { anchorNode: Node | null; anchorOffset: number; focusNode: Node | null; focusOffset: number; eq(other: DomRange): boolean };

interface PendingDom {
  domObserver?: { flush(): void; ignoreSelectionChange?(range: DomRange): boolean | undefined };
  /** The view's record of the DOM selection: `range` is the one it last read or wrote. */
  domSel?: { range: DomRange; suppress: boolean; readRange(): DomRange };
  input?: { lastFocus: number };
}

/**
 * The selection the page holds in the editor that the view has not read yet: a caret placed
 * (a click, a script) reaches the view with the `selectionchange` event, a task later, and every
 * update of the view before it writes the state's selection back over it. Null when the view
 * knows the page's selection, or would not take it (outside the editor, in a composition, in an
 * element that ignores selections, not within text, or the caret the browser puts at the start
 * on focus).
 */
export function unreadSelection(view: EditorView): Selection | null {
  const internals = view as unknown as PendingDom;
  const known = internals.domSel;
  if (known === undefined || known.suppress || view.composing || !view.hasFocus()) return null;
  const range = known.readRange();
  const { anchorNode, focusNode } = range;
  if (anchorNode === null || focusNode === null || !view.dom.contains(anchorNode) || !view.dom.contains(focusNode)) return null;
  if (known.range.eq(range) || internals.domObserver?.ignoreSelectionChange?.(range) === true) return null;
  const { doc } = view.state;
  let anchor: number;
  let head: number;
  try {
    anchor = view.posAtDOM(anchorNode, range.anchorOffset, 1);
    head = view.posAtDOM(focusNode, range.focusOffset, 1);
  } catch {
    return null;
  }
  const $anchor = doc.resolve(anchor);
  const $head = doc.resolve(head);
  if (!$anchor.parent.inlineContent || !$head.parent.inlineContent) return null;
  const selection = TextSelection.between($anchor, $head);
  // As the view itself: a caret at the very start just after the editor took focus is the browser's.
  if (selection.empty && (internals.input?.lastFocus ?? 0) > Date.now() - 200 && selection.eq(Selection.near(doc.resolve(0), 1))) return null;
  return selection;
}

/**
 * Reads what the page changed directly before a key acts on it, and keeps a selection the page
 * holds but the view has not read yet (see `unreadSelection`) through any transaction that sets
 * none: an opening's slice, the render window's measure or a plugin's note landing then would
 * otherwise put the caret back where the state had it, and the next keys would go there.
 */
export const FreshSelection = Extension.create({
  name: 'freshSelection',
  priority: 10000,
  dispatchTransaction({ transaction, next }) {
    const view = this.editor.view;
    // The editor's note that focus arrived comes before the view has read where the browser put
    // the caret on focus: that caret is not the writer's, and the view puts its own back.
    const focusing = transaction.getMeta('focus') !== undefined || transaction.getMeta('blur') !== undefined;
    if (!transaction.selectionSet && !focusing && transaction.before === view.state.doc) {
      const unread = unreadSelection(view);
      if (unread !== null) transaction.setSelection(unread.map(transaction.doc, transaction.mapping));
    }
    next(transaction);
  },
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
