/**
 * Keeping the editor's groups of elements between `leastInGroup` and `mostInGroup` as the script
 * is edited: a group grown past the most is split into groups as built, one shrunk under the least
 * is joined to a neighbour (and the two split again when they hold too many), in a transaction
 * appended to the one that made it so. Only splits and joins of groups, which change no element:
 * every position inside an element maps through, and the history, the element-id guard, line
 * protection, revision tracking and the read-only guard pass over it (`isRegroup`). A grouped
 * document that a change left flat is put into groups again.
 */
import { NodeRange, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { groupName, isGrouped } from './elements';
import { groupSizes, leastInGroup, mostInGroup } from './groups';

/** Marks the transaction that regroups the elements. */
export const regroupMeta = 'regroup';
export const isRegroup = (tr: Transaction): boolean => tr.getMeta(regroupMeta) === true;

/** Marks groups joined for the edit that follows (a cut across groups): the regrouping waits for that edit. */
export const heldForEditMeta = 'groupsHeldForEdit';

/** Whether every group of `doc` holds between the least and the most (a single group any number). */
export function groupsWithinBounds(doc: PMNode): boolean {
  if (!isGrouped(doc)) return true;
  const single = doc.childCount === 1;
  for (let g = 0; g < doc.childCount; g += 1) {
    const size = doc.child(g).childCount;
    if (size > mostInGroup || (size < leastInGroup && !single)) return false;
  }
  return true;
}

function startOf(doc: PMNode, g: number): number {
  let pos = 0;
  for (let i = 0; i < g; i += 1) pos += doc.child(i).nodeSize;
  return pos;
}

/** Splits group `g` of the transaction's document into groups as built, when it holds more than the most. */
export function splitGroup(tr: Transaction, g: number): void {
  const group = tr.doc.child(g);
  if (group.childCount <= mostInGroup) return;
  const bounds: number[] = [];
  let pos = startOf(tr.doc, g) + 1;
  let index = 0;
  for (const size of groupSizes(group.childCount).slice(0, -1)) {
    for (const end = index + size; index < end; index += 1) pos += group.child(index).nodeSize;
    bounds.push(pos);
  }
  // From the last one back, so that the others stay where they were counted.
  for (const bound of bounds.reverse()) tr.split(bound, 1);
}

/** Brings every group of the transaction's document within bounds; whether it changed any. */
export function regroupInto(tr: Transaction): boolean {
  const steps = tr.steps.length;
  // From the last group back: what is done after a group does not move it.
  for (let g = tr.doc.childCount - 1; g >= 0; g -= 1) {
    const size = tr.doc.child(g).childCount;
    if (size > mostInGroup) splitGroup(tr, g);
    else if (size < leastInGroup && tr.doc.childCount > 1) {
      // Into the group before; the first into the one after it (already within bounds).
      const into = g > 0 ? g - 1 : 0;
      tr.join(startOf(tr.doc, into + 1), 1);
      splitGroup(tr, into);
      if (g > 0) g -= 1;
    }
  }
  return tr.steps.length > steps;
}

/** Puts the elements of the transaction's flat document into groups as built; whether there were any. */
export function wrapInGroups(tr: Transaction): boolean {
  const doc = tr.doc;
  if (isGrouped(doc) || doc.childCount === 0) return false;
  // Into one group first (a document holds elements or groups, never both), then split as built.
  tr.wrap(new NodeRange(doc.resolve(0), doc.resolve(doc.content.size), 0), [{ type: doc.type.schema.nodes[groupName]! }]);
  splitGroup(tr, 0);
  return true;
}

/**
 * The plugin that regroups after every change that left a group out of bounds. `joinsHistory`
 * tells whether the changes' own transactions are in the history: then the regrouping is left in
 * it too, since the shared binding writes a dispatch with the history flag of its last change.
 */
export function regroupPlugin(joinsHistory: (transactions: readonly Transaction[]) => boolean): Plugin {
  return new Plugin({
    key: new PluginKey('regroup'),
    appendTransaction(transactions, old, state) {
      const changes = transactions.filter((tr) => tr.docChanged);
      if (changes.length === 0 || changes.every((tr) => tr.getMeta(heldForEditMeta) === true)) return null;
      const grouped = isGrouped(state.doc);
      // A change that replaced every group (a selection of all typed over, joined out of the only group) left the elements flat.
      if (grouped ? groupsWithinBounds(state.doc) : !isGrouped(old.doc)) return null;
      const tr = state.tr.setMeta(regroupMeta, true);
      if (grouped ? !regroupInto(tr) : !wrapInGroups(tr)) return null;
      return joinsHistory(transactions) ? tr : tr.setMeta('addToHistory', false);
    },
  });
}
