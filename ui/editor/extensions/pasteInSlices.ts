/**
 * A paste of many elements, written to the shared document whole and drawn in slices.
 *
 * Pasted as one transaction, thousands of elements hold the page for seconds: every plugin's
 * state, a node view per element, the regrouping and the layout, all in the task of the paste. A
 * paste of at least `pastedInSlicesFrom` elements (or `pastedInSlicesFromCharacters` characters
 * in three elements or more) is cut to its first and last element before the paste's handlers see
 * it (`transformPasted`), so that whatever they do with a paste (a line's start, a selection
 * across groups, line protection) is done on those two, and the elements between are put in right
 * after: written into the shared document in the same task and within the same undo step, then
 * drawn by the binding's slicing as a peer's long change is (`RemoteSlices.drawWritten`). The
 * caret stands behind the paste, in its last element, from the start, so that keys typed meanwhile
 * land after it, in order. Where the editor cannot slice (a version shown, content it cannot read,
 * the opening still drawn) the elements go in at once.
 *
 * A pasted line longer than `longestPastedLine` characters is first cut into several elements of
 * its type, so that no element holds megabytes of text.
 */
import { Extension } from '@tiptap/core';
import { Fragment, Slice, type Node } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { updateYFragment, yUndoPluginKey, ySyncPluginKey, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import type * as Y from 'yjs';
import { newElementId } from '../../screenplay/ids';
import { elementAt, elementCount, elementIndexAt, elementList, forEachElement } from '../schema/elements';
import { elementIdOf } from '../schema/queries';
import { insertElements } from './groupedBinding';
import { isOpening } from './openInSlices';
import { remoteSlicesOf } from './remoteSlices';
import { isSuggesting } from '../suggestions/plugin';

/** Pasted elements, or characters in at least three elements, from which a paste is drawn in slices. */
export const pastedInSlicesFrom = 200;
export const pastedInSlicesFromCharacters = 100_000;
/**
 * Characters of a pasted line at most: a longer one is pasted as several elements of its type, cut
 * after a blank where one is near. A line of megabytes in one element makes every change of it
 * walk, copy and lay out all of its text.
 */
export const longestPastedLine = 10_000;

/** The elements a paste was cut to, waiting for the paste's transaction. */
type Held = {
  /** The elements between the first and the last, as pasted. */
  between: readonly Node[];
  first: Node;
  last: Node;
  /** The element index, in the document after the paste, where they go: set by the paste's transaction. */
  index?: number;
};

export const pasteInSlicesKey = new PluginKey('pasteInSlices');

const isPaste = (tr: Transaction) => tr.getMeta('paste') === true || tr.getMeta('uiEvent') === 'paste';

/** Whether `content` starts with `part` (the last pasted element joined to the text after the caret). */
const startsWith = (content: Fragment, part: Fragment) => part.size <= content.size && content.cut(0, part.size).eq(part);
/** Whether `content` ends with `part` (the first pasted element joined to the text before it). */
const endsWith = (content: Fragment, part: Fragment) => part.size <= content.size && content.cut(content.size - part.size).eq(part);

/**
 * The element index in `doc` (after the paste) before which the held elements go: the element
 * holding the pasted last element, right after the one holding the first (either may be joined
 * to the line it was pasted into); when the paste did not land so, before the caret's element,
 * which stands behind the paste.
 */
function placeOf(doc: Node, tr: Transaction, held: Held): number {
  const count = elementCount(doc);
  const near = Math.min(elementIndexAt(doc, Math.min(tr.selection.head, doc.content.size)), count);
  for (const index of [near, near + 1, near - 1]) {
    if (index < 1 || index >= count) continue;
    if (startsWith(elementAt(doc, index).content, held.last.content) && endsWith(elementAt(doc, index - 1).content, held.first.content)) return index;
  }
  return near;
}

/** The held elements with ids of their own: an id the document or an earlier one of them holds is new. */
function withOwnIds(doc: Node, elements: readonly Node[]): Node[] {
  const used = new Set<string>();
  forEachElement(doc, (node) => {
    const id = elementIdOf(node);
    if (id !== undefined) used.add(id);
  });
  return elements.map((node) => {
    const id = elementIdOf(node);
    if (!('id' in node.attrs) || (id !== undefined && !used.has(id))) {
      if (id !== undefined) used.add(id);
      return node;
    }
    let fresh = newElementId();
    while (used.has(fresh)) fresh = newElementId();
    used.add(fresh);
    return node.type.create({ ...node.attrs, id: fresh }, node.content, node.marks);
  });
}

/** `node` cut into elements of its type of `most` characters at most, after a blank where one is in the second half. */
export function cutLongLine(node: Node, most = longestPastedLine): Node[] {
  const size = node.content.size;
  if (!node.isTextblock || size <= most) return [node];
  const pieces: Node[] = [];
  const piece = (from: number, to: number) => node.type.create(from === 0 ? node.attrs : { ...node.attrs, id: null }, node.content.cut(from, to), node.marks);
  let start = 0;
  while (size - start > most) {
    let end = start + most;
    // A leaf inline node counts one, as in the content's positions.
    const blank = node.textBetween(start, end, undefined, '\ufffc').lastIndexOf(' ');
    if (blank >= most / 2) end = start + blank + 1;
    pieces.push(piece(start, end));
    start = end;
  }
  pieces.push(piece(start, size));
  return pieces;
}

const stopCapturing = (view: EditorView) => (yUndoPluginKey.getState(view.state)?.undoManager as Y.UndoManager | undefined)?.stopCapturing();

/**
 * Writes `elements` into the shared fragment before its element at `index`, through the binding's
 * own diff (the elements already written are the very nodes it mapped), as the editor's own
 * change in the history; the binding's mapping takes each new shared element to its node, so
 * that the slices draw the very nodes.
 */
function writeBetween(binding: ProsemirrorBinding, doc: Node, index: number, elements: readonly Node[]): void {
  const shown = elementList(doc);
  const flat = doc.type.create(doc.attrs, Fragment.fromArray([...shown.slice(0, index), ...elements, ...shown.slice(index)]));
  binding.mux(() => {
    binding.doc.transact((tr) => {
      tr.meta.set('addToHistory', true);
      updateYFragment(binding.doc, binding.type, flat, binding);
    }, ySyncPluginKey);
  });
}

/** Puts the held elements in: in slices where the binding can draw them so, else at once. */
function putIn(view: EditorView, held: Held, index: number): void {
  const elements = withOwnIds(view.state.doc, held.between);
  const sync = ySyncPluginKey.getState(view.state);
  const binding = sync?.binding;
  const slices = remoteSlicesOf(view);
  const sliced = binding !== undefined && slices !== undefined && !slices.active && sync!.snapshot == null && sync!.prevSnapshot == null && binding.invalidContentError === null && !isOpening(view);
  if (sliced && elementCount(view.state.doc) === binding.type.length) {
    writeBetween(binding, view.state.doc, index, elements);
    if (slices.drawWritten(index, elements.length)) {
      stopCapturing(view);
      return;
    }
    // Written already: the binding draws the fragment whole.
    binding._forceRerender();
    stopCapturing(view);
    return;
  }
  view.dispatch(insertElements(view.state.tr, index, Fragment.fromArray(elements)).setMeta('uiEvent', 'paste'));
  stopCapturing(view);
}

export function pasteInSlicesPlugin(from = pastedInSlicesFrom, fromCharacters = pastedInSlicesFromCharacters): Plugin {
  let held: Held | null = null;
  let dropping = false;
  return new Plugin({
    key: pasteInSlicesKey,
    props: {
      transformPasted(pasted, view) {
        // A suggestion is text within one line: what is pasted then goes to its handler as it came.
        if (dropping || view.composing || isSuggesting(view.state)) return pasted;
        const nodes: Node[] = [];
        let elements = true;
        let long = false;
        pasted.content.forEach((node) => {
          elements &&= node.type.isInGroup('element');
          const pieces = cutLongLine(node);
          long ||= pieces.length > 1;
          nodes.push(...pieces);
        });
        if (!elements) return pasted;
        const slice = long ? new Slice(Fragment.fromArray(nodes), pasted.openStart, pasted.openEnd) : pasted;
        if (nodes.length < 3 || (nodes.length < from && slice.content.size < fromCharacters)) return slice;
        held = { between: nodes.slice(1, -1), first: nodes[0]!, last: nodes.at(-1)! };
        // A paste its handlers refuse dispatches nothing.
        queueMicrotask(() => (held = null));
        // The paste is an undo step of its own.
        stopCapturing(view);
        return new Slice(Fragment.from([nodes[0]!, nodes.at(-1)!]), slice.openStart, slice.openEnd);
      },
      handleDOMEvents: {
        // A drop moves what it drops: not cut.
        drop() {
          dropping = true;
          queueMicrotask(() => (dropping = false));
          return false;
        },
      },
    },
    appendTransaction(transactions, _oldState, newState) {
      if (held === null || held.index !== undefined) return null;
      const paste = transactions.find((tr) => tr.docChanged && isPaste(tr));
      if (paste === undefined) return null;
      held.index = placeOf(newState.doc, paste, held);
      return null;
    },
    view: () => ({
      update(view) {
        const waiting = held;
        if (waiting === null || waiting.index === undefined) return;
        held = null;
        // Still the element that holds the pasted last one: nothing appended to a paste moves elements.
        putIn(view, waiting, Math.min(waiting.index, elementCount(view.state.doc)));
      },
    }),
  });
}

export const PasteInSlices = Extension.create({
  name: 'pasteInSlices',
  addProseMirrorPlugins: () => [pasteInSlicesPlugin()],
});
