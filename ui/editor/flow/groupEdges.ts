/**
 * Backspace at the start of a group's first element and Delete at the end of a group's last one,
 * acting on the elements as they do in a flat document: ProseMirror's own joins find the cut
 * between the two groups and join the groups, leaving the two elements apart. Here the two groups
 * are joined first and the join then runs on the elements, now side by side in one group; the
 * regrouping splits what grew past the most.
 */
import { joinBackward, joinForward, selectNodeBackward, selectNodeForward } from '@tiptap/pm/commands';
import { EditorState, Selection, TextSelection, type Command, type Transaction } from '@tiptap/pm/state';
import { isGrouped } from '../schema/elements';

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
