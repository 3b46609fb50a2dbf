/**
 * The editor plugin `writingRecord`: classifies every local change of the open script as typed
 * or pasted characters and deleted ones, and hands the counts to the writing record's sink. It
 * never changes or appends a transaction. Changes the editor makes itself, appended ones, undo
 * and redo, and everything that came from the shared document count nothing.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { notARevision } from '../../editor/extensions/revisionTracking';
import { suggestedChangesKey } from '../../editor/suggestions/plugin';
import { countCharacters } from '../../screenplay/contentCounts';
import type { EditorCounts } from '../writingRecord';

export const writingRecordKey = new PluginKey('writingRecord');

export type WritingRecordCounts = { active: boolean; add(counts: EditorCounts): void };

/** The text between two positions: nothing between blocks, a line break per hard break. */
export function rangeText(doc: PMNode, from: number, to: number): string {
  if (to <= from) return '';
  return doc.textBetween(from, to, '', (leaf) => (leaf.type.name === 'hardBreak' ? '\n' : ''));
}

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/** What was removed and what was added once the common start and end are taken off, never splitting a surrogate pair. */
export function textDifference(before: string, after: string): { removed: string; added: string } {
  const shorter = Math.min(before.length, after.length);
  let prefix = 0;
  while (prefix < shorter && before.charCodeAt(prefix) === after.charCodeAt(prefix)) prefix++;
  if (prefix > 0 && isHigh(before.charCodeAt(prefix - 1))) prefix--;
  let suffix = 0;
  while (suffix < shorter - prefix && before.charCodeAt(before.length - 1 - suffix) === after.charCodeAt(after.length - 1 - suffix)) suffix++;
  if (suffix > 0 && isLow(before.charCodeAt(before.length - suffix))) suffix--;
  return { removed: before.slice(prefix, before.length - suffix), added: after.slice(prefix, after.length - suffix) };
}

function countsNothing(tr: Transaction): boolean {
  if (!tr.docChanged || tr.getMeta(notARevision) === true || tr.getMeta('appendedTransaction') !== undefined) return true;
  if (tr.getMeta('history') !== undefined) return true;
  const sync = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
  return sync?.isChangeOrigin === true;
}

export function transactionCounts(tr: Transaction): EditorCounts | null {
  if (countsNothing(tr)) return null;
  let removed = '';
  let added = '';
  tr.steps.forEach((step, i) => {
    const before = tr.docs[i]!;
    const after = i + 1 < tr.docs.length ? tr.docs[i + 1]! : tr.doc;
    step.getMap().forEach((oldStart, oldEnd, newStart, newEnd) => {
      const difference = textDifference(rangeText(before, oldStart, oldEnd), rangeText(after, newStart, newEnd));
      removed += difference.removed;
      added += difference.added;
    });
  });
  if (removed === added) return null;
  const r = countCharacters(removed);
  const a = countCharacters(added);
  const event = tr.getMeta('uiEvent') as string | undefined;
  if (event === 'paste' || event === 'drop' || tr.getMeta(suggestedChangesKey) !== undefined) {
    return { pasted: a, pastes: a > 0 ? 1 : 0, largest: a, deleted: r };
  }
  return { typed: a, deleted: r };
}

export function writingRecordPlugin(sink: WritingRecordCounts): Plugin {
  return new Plugin({
    key: writingRecordKey,
    appendTransaction(transactions) {
      if (!sink.active) return null;
      for (const tr of transactions) {
        const counts = transactionCounts(tr);
        if (counts !== null) sink.add(counts);
      }
      return null;
    },
  });
}
