/**
 * Backspace at the start of a group's first element and Delete at the end of a group's last one,
 * acting on the elements as they do in a flat document: ProseMirror's own joins find the cut
 * between the two groups and join the groups, leaving the two elements apart. Here the two groups
 * are joined first and the join then runs on the elements, now side by side in one group; the
 * regrouping splits what grew past the most.
 */
import { joinBackward, joinForward, selectNodeBackward, selectNodeForward } from '@tiptap/pm/commands';
import { EditorState, NodeSelection, Plugin, PluginKey, Selection, TextSelection, type Command, type Transaction } from '@tiptap/pm/state';
import { Fragment, Slice, type Node as PMNode } from '@tiptap/pm/model';
import { dropPoint } from '@tiptap/pm/transform';
import { newElementId } from '../../screenplay/ids';
import { elementDepth, flattenSlice, forEachElement, isGrouped } from '../schema/elements';
import { heldForEditMeta, regroupMeta } from '../schema/regroup';

/** Whether the caret stands where the element join crosses a group edge (`direction` -1 backward, 1 forward). */
function atGroupEdge(state: EditorState, direction: -1 | 1): boolean {
  const { doc, selection } = state;
  if (!isGrouped(doc) || !(selection instanceof TextSelection) || !selection.empty) return false;
  const $pos = selection.$head;
  if ($pos.depth !== 2 || !$pos.parent.isTextblock) return false;
  if (direction < 0) return $pos.parentOffset === 0 && $pos.index(1) === 0 && $pos.index(0) > 0;
  return $pos.parentOffset === $pos.parent.content.size && $pos.index(1) === $pos.node(1).childCount - 1 && $pos.index(0) < doc.childCount - 1;
}

export function joinAcrossGroups(direction: -1 | 1): Command {
  return (state, dispatch) => {
    if (!atGroupEdge(state, direction)) return false;
    const $pos = state.selection.$head;
    const tr = state.tr.join(direction < 0 ? $pos.before(1) : $pos.after(1), 1);
    const joined = EditorState.create({ doc: tr.doc, selection: tr.selection });
    let made: Transaction | undefined;
    const take = (inner: Transaction) => {
      made = inner;
    };
    const commands = direction < 0 ? [joinBackward, selectNodeBackward] : [joinForward, selectNodeForward];
    if (!commands.some((command) => command(joined, take)) || made === undefined) return false;
    if (dispatch === undefined) return true;
    if (made.steps.length === 0) {
      // Only a selection (of the element across the edge): the groups stay as they are.
      dispatch(state.tr.setSelection(made.selection.map(state.doc, tr.mapping.invert())).scrollIntoView());
      return true;
    }
    for (const step of made.steps) tr.step(step);
    tr.setSelection(Selection.fromJSON(tr.doc, made.selection.toJSON()));
    dispatch(tr.scrollIntoView());
    return true;
  };
}

/**
 * Whether the selection runs from one group into another. A replace of such a range acts on the
 * cut between the groups: a range from an element's start deletes the element whole only when both
 * ends share a parent, so across the edge the rest of the last element would take the first one's
 * type and id. Joined into one group first, the edit does what it does inside a group.
 */
export function spansGroups(state: EditorState): boolean {
  const { doc, selection } = state;
  return isGrouped(doc) && selection instanceof TextSelection && !selection.empty && selection.$from.index(0) !== selection.$to.index(0);
}

/** Joins the groups from the one holding `from` to the one holding `to` into one; whether it joined any. */
export function joinGroupsBetween(tr: Transaction, from: number, to: number): boolean {
  const doc = tr.doc;
  if (!isGrouped(doc)) return false;
  const first = doc.resolve(from).index(0);
  const last = Math.min(doc.resolve(to).index(0), doc.childCount - 1);
  if (first >= last) return false;
  const edges: number[] = [];
  let pos = 0;
  for (let g = 0; g < last; g += 1) {
    pos += doc.child(g).nodeSize;
    if (g >= first) edges.push(pos);
  }
  // From the last edge back, so that the ones before stay where they were counted.
  for (const edge of edges.reverse()) tr.join(edge, 1);
  return true;
}

/** The transaction's text selection, its groups joined into one when it spans more than one. */
export function selectionInOneGroup(tr: Transaction): Transaction {
  const selection = tr.selection;
  if (!(selection instanceof TextSelection) || selection.empty) return tr;
  const steps = tr.steps.length;
  if (!joinGroupsBetween(tr, selection.from, selection.to)) return tr;
  const mapping = tr.mapping.slice(steps);
  return tr.setSelection(TextSelection.create(tr.doc, mapping.map(selection.anchor), mapping.map(selection.head)));
}

/** Deletes the selection as a key does, across groups as inside one. */
export const deleteAcrossGroups: Command = (state, dispatch) => {
  if (!spansGroups(state)) return false;
  if (dispatch !== undefined) dispatch(selectionInOneGroup(state.tr).deleteSelection().scrollIntoView());
  return true;
};

/**
 * A paste of elements whose first one was copied from its start, at the start of a line (the
 * selection deleted first): the first elements go in whole, of their own type, and what was copied
 * of the last one joins the line, which keeps its type and its id. Left to the view, the first
 * pasted element took the line's type and id and the line's own text a fresh id (a cut pasted back
 * where it came from moved the line's id to the copy). A copied element whose id the document
 * holds gets a fresh one. Whether it pasted.
 */
function pasteAtLineStart(tr: Transaction, slice: Slice): boolean {
  const { content } = slice;
  if (slice.openStart !== 1 || content.childCount < 2) return false;
  for (let i = 0; i < content.childCount; i += 1) if (!content.child(i).isTextblock && !content.child(i).isAtom) return false;
  if (!content.firstChild!.isTextblock || (slice.openEnd === 1 && !content.lastChild!.isTextblock)) return false;
  if (!tr.selection.empty) tr.deleteSelection();
  const $at = tr.selection.$from;
  if ($at.depth !== elementDepth(tr.doc) || !$at.parent.isTextblock || $at.parentOffset !== 0) return false;
  const line = $at.parent;
  const held = new Set<string>();
  forEachElement(tr.doc, (node) => {
    if (typeof node.attrs.id === 'string') held.add(node.attrs.id);
  });
  const elements: PMNode[] = [];
  content.forEach((node, _offset, i) => {
    if (i === content.childCount - 1 && slice.openEnd === 1 && line.type.validContent(node.content)) elements.push(line.type.create(line.attrs, node.content, line.marks));
    else elements.push(typeof node.attrs.id === 'string' && held.has(node.attrs.id) ? node.type.create({ ...node.attrs, id: newElementId() }, node.content, node.marks) : node);
  });
  const before = $at.before();
  const pasted = Fragment.from(elements);
  // Open at its end, the last element takes the line's place at its start and the line's text follows it.
  tr.replace(before, slice.openEnd === 1 ? $at.pos : before, new Slice(pasted, 0, slice.openEnd === 1 ? 1 : 0));
  tr.setSelection(TextSelection.create(tr.doc, slice.openEnd === 1 ? before + pasted.size - 1 : before + pasted.size + 1));
  return true;
}

/**
 * The move of a dragged text selection to `at` (where it was dropped), as the view moves one: the
 * selection deleted (across groups on the groups joined first), then the dragged slice put in at
 * the drop point mapped through that, and selected. A dragged element whose id the document still
 * holds (the part of a line whose rest stays) gets a fresh one, so that the line staying keeps its
 * id wherever the part lands; dropped at a line's start, the line keeps its type and id, as a paste
 * there does. Null when the slice cannot go in there: then nothing moves.
 */
export function moveSelection(state: EditorState, grabbed: Slice, at: number): Transaction | null {
  // Elements, whether or not the drag went through the clipboard's transform (which drops the groups).
  const dragged = flattenSlice(grabbed);
  const insertAt = dropPoint(state.doc, at, dragged) ?? at;
  const tr = selectionInOneGroup(state.tr).deleteSelection();
  const held = new Set<string>();
  forEachElement(tr.doc, (node) => {
    if (typeof node.attrs.id === 'string') held.add(node.attrs.id);
  });
  const elements: PMNode[] = [];
  dragged.content.forEach((node) => elements.push(typeof node.attrs.id === 'string' && held.has(node.attrs.id) ? node.type.create({ ...node.attrs, id: newElementId() }, node.content, node.marks) : node));
  const slice = new Slice(Fragment.from(elements), dragged.openStart, dragged.openEnd);
  const pos = tr.mapping.map(insertAt);
  // At a line's start, as a paste there: the line keeps its type and id.
  const $line = tr.doc.resolve(pos);
  if ($line.parent.isTextblock && $line.parentOffset === 0) {
    const start = $line.before();
    tr.setSelection(TextSelection.create(tr.doc, pos));
    if (pasteAtLineStart(tr, slice)) return tr.setSelection(TextSelection.create(tr.doc, start + 1, start + slice.content.size - 1));
  }
  const node = slice.openStart === 0 && slice.openEnd === 0 && slice.content.childCount === 1 ? slice.content.firstChild : null;
  const before = tr.doc;
  if (node !== null) tr.replaceRangeWith(pos, pos, node);
  else tr.replaceRange(pos, pos, slice);
  if (tr.doc.eq(before)) return null;
  const $pos = tr.doc.resolve(pos);
  if (node !== null && NodeSelection.isSelectable(node) && $pos.nodeAfter?.sameMarkup(node) === true) return tr.setSelection(new NodeSelection($pos));
  let end = tr.mapping.map(insertAt);
  tr.mapping.maps.at(-1)!.forEach((_from, _to, _newFrom, newTo) => (end = newTo));
  return tr.setSelection(TextSelection.between($pos, tr.doc.resolve(end)));
}

/**
 * Typing over, pasting over, cutting and dragging away a selection that spans groups, each on the
 * groups joined first; and a paste at a line's start (`pasteAtLineStart`). Typing, pasting and the
 * drop are done here, after every other handler had its say (line protection, suggestions,
 * images); a cut is left to the view, the groups joined just before it reads the selection.
 */
export const groupEdgeEdits = new Plugin({
  key: new PluginKey('groupEdgeEdits'),
  props: {
    handleTextInput(view, from, to, text) {
      const { state } = view;
      if (view.composing || !spansGroups(state) || state.selection.from !== from || state.selection.to !== to) return false;
      const tr = selectionInOneGroup(state.tr);
      view.dispatch(tr.insertText(text, tr.selection.from, tr.selection.to).scrollIntoView());
      return true;
    },
    handlePaste(view, _event, slice) {
      const spans = spansGroups(view.state);
      const tr = selectionInOneGroup(view.state.tr);
      if (slice.size === 0) return false;
      if (!pasteAtLineStart(tr, slice)) {
        if (!spans) return false;
        const single = slice.openStart === 0 && slice.openEnd === 0 && slice.content.childCount === 1 ? slice.content.firstChild : null;
        if (single !== null) tr.replaceSelectionWith(single, false);
        else tr.replaceSelection(slice);
      }
      view.dispatch(tr.scrollIntoView().setMeta('paste', true).setMeta('uiEvent', 'paste'));
      return true;
    },
    handleDrop(view, event, slice, moved) {
      const { selection } = view.state;
      // A node dragged from outside the selection (an image) is the view's to move.
      const dragged = view.dragging as { node?: unknown } | null;
      if (!moved || dragged === null || dragged.node !== undefined || slice.size === 0 || !(selection instanceof TextSelection) || selection.empty) return false;
      const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
      if (at === null) return false;
      const tr = moveSelection(view.state, slice, at.pos);
      if (tr === null) return true;
      view.focus();
      view.dispatch(tr.setMeta('uiEvent', 'drop'));
      return true;
    },
    handleDOMEvents: {
      cut(view) {
        if (view.editable && spansGroups(view.state)) {
          view.dispatch(selectionInOneGroup(view.state.tr).setMeta(regroupMeta, true).setMeta(heldForEditMeta, true).setMeta('addToHistory', false));
        }
        return false;
      },
    },
  },
});
