/**
 * Revision marking: while a round is tracked, every change the writer makes gets the revision
 * mark of the round on its text, and every element it touches gets `revised` set to the round.
 * Remote changes, undo and redo, appended changes and changes marked `notARevision` are left out.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { isHistoryTransaction } from '@tiptap/pm/history';
import { Plugin, PluginKey, type Command, type Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { elementCount, elementIndexAt, elementPos, forEachElement } from '../schema/elements';
import { isRegroup } from '../schema/regroup';

export const revisionTrackingKey = new PluginKey('revisionTracking');
/** Meta of a change that must not count as a revision. */
export const notARevision = 'notARevision';

export type CurrentRound = () => number | undefined;

export function countsAsRevision(tr: Transaction): boolean {
  if (!tr.docChanged || tr.getMeta(notARevision) === true || tr.getMeta(revisionTrackingKey) !== undefined || isRegroup(tr)) return false;
  if (tr.getMeta('appendedTransaction') !== undefined || isHistoryTransaction(tr)) return false;
  const sync = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
  return sync?.isChangeOrigin !== true;
}

export type Range = { from: number; to: number };

export function revisedRanges(transactions: readonly Transaction[]): Range[] {
  const ranges: Range[] = [];
  transactions.forEach((tr, t) => {
    if (!countsAsRevision(tr)) return;
    tr.steps.forEach((step, s) => {
      const rest = tr.mapping.slice(s + 1);
      step.getMap().forEach((_oldStart, _oldEnd, newStart, newEnd) => {
        let from = rest.map(newStart, -1);
        let to = rest.map(newEnd, 1);
        for (const later of transactions.slice(t + 1)) {
          from = later.mapping.map(from, -1);
          to = later.mapping.map(to, 1);
        }
        ranges.push({ from, to: Math.max(from, to) });
      });
    });
  });
  return ranges;
}

/**
 * The positions of the elements that the ranges revise: those a range overlaps with text, or an
 * element it starts (an empty or removed piece of text); for a collapsed range, the element it
 * stands in or the last one starting before it. Only the elements at the ranges are visited.
 */
export function revisedElements(doc: PMNode, ranges: readonly Range[]): Set<number> {
  const noted = new Set<number>();
  const count = elementCount(doc);
  for (const { from, to } of ranges) {
    if (from < to) {
      forEachElement(
        doc,
        (node, offset) => {
          if (offset >= from) noted.add(offset);
          else if (node.isTextblock) {
            const text = node.textBetween(Math.max(0, from - offset - 1), Math.min(node.content.size, to - offset - 1), '\n', '\ufffc');
            if (text !== '') noted.add(offset);
          }
        },
        from,
        to,
      );
    } else if (count > 0) {
      let index = Math.min(count - 1, elementIndexAt(doc, Math.max(0, Math.min(from, doc.content.size))));
      if (index > 0 && elementPos(doc, index) > from) index -= 1;
      noted.add(elementPos(doc, index));
    }
  }
  return noted;
}

export function markRevisions(tr: Transaction, ranges: readonly Range[], round: number): void {
  const doc = tr.doc;
  const mark = doc.type.schema.marks.revision;
  if (mark === undefined) return;
  for (const { from, to } of ranges) if (from < to) tr.addMark(from, to, mark.create({ round }));
  for (const pos of revisedElements(doc, ranges)) {
    const node = tr.doc.nodeAt(pos);
    if (node !== null && 'revised' in node.attrs && node.attrs.revised !== round) tr.setNodeAttribute(pos, 'revised', round);
  }
}

export function revisionTrackingPlugin(currentRound: CurrentRound): Plugin {
  return new Plugin({
    key: revisionTrackingKey,
    appendTransaction(transactions, _old, state) {
      const round = currentRound();
      if (round === undefined || state.schema.marks.revision === undefined) return null;
      const ranges = revisedRanges(transactions);
      if (ranges.length === 0) return null;
      const tr = state.tr;
      markRevisions(tr, ranges, round);
      return tr.docChanged ? tr.setMeta(revisionTrackingKey, round) : null;
    },
  });
}

/** Removes every revision mark and `revised` value; fails when there is none. */
export const clearRevisions: Command = (state, dispatch) => {
  const mark = state.schema.marks.revision;
  const tr = state.tr;
  if (mark !== undefined) tr.removeMark(0, state.doc.content.size, mark);
  forEachElement(state.doc, (node, offset) => {
    if (typeof node.attrs.revised === 'number') tr.setNodeAttribute(offset, 'revised', null);
  });
  if (!tr.docChanged) return false;
  dispatch?.(tr.setMeta(notARevision, true));
  return true;
};
