/**
 * What the user's own edits add to the word count, and the script's length in eighths of a page.
 * Word counts are cached per element node; nodes nobody holds go. A change's words are those of
 * the elements it touched, found where the two documents stop sharing nodes: a key costs the
 * element typed in, not the script.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { countWords } from '../../screenplay/conventions';
import { sceneIndexOf } from '../extensions/sceneIndex';
import { notARevision } from '../extensions/revisionTracking';
import { writtenElement } from '../pageView/docElements';
import { elementAt } from '../schema/elements';
import { elementNodeText } from '../schema/queries';

export class WordCache {
  private readonly elements = new WeakMap<PMNode, number>();

  element(node: PMNode): number {
    let words = this.elements.get(node);
    if (words === undefined) {
      words = countWords(elementNodeText(node));
      this.elements.set(node, words);
    }
    return words;
  }

  /** The words of the elements between `from` and `to`, each element that reaches into the range whole. */
  between(doc: PMNode, from: number, to: number): number {
    let words = 0;
    doc.nodesBetween(from, to, (node) => {
      if (!node.isTextblock) return true;
      words += this.element(node);
      return false;
    });
    return words;
  }

  /** What `after` holds in words more than `before`. */
  change(before: PMNode, after: PMNode): number {
    const start = before.content.findDiffStart(after.content);
    if (start === null) return 0;
    let { a: endBefore, b: endAfter } = before.content.findDiffEnd(after.content)!;
    // Where the same nodes stand on both sides of a change, the two ends can fall before the start.
    const overlap = start - Math.min(endBefore, endAfter);
    if (overlap > 0) {
      endBefore += overlap;
      endAfter += overlap;
    }
    return this.between(after, start, endAfter) - this.between(before, start, endBefore);
  }
}

/** A change counts unless it is marked as no revision, or comes from a peer (the user's own shared undo and redo count). */
export function countsForWriting(tr: Transaction): boolean {
  if (!tr.docChanged || tr.getMeta(notARevision) === true) return false;
  const sync = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean; isUndoRedoOperation?: boolean } | undefined;
  return sync?.isChangeOrigin !== true || sync.isUndoRedoOperation === true;
}

export function wordChange(tr: Transaction, cache: WordCache): number {
  if (!countsForWriting(tr)) return 0;
  // A key writes inside one element: its words before and after are the change, found without comparing the documents.
  const written = writtenElement(tr);
  if (written !== null) {
    const before = elementAt(tr.before, written.index);
    const after = elementAt(tr.doc, written.index);
    if (before.isTextblock && after.isTextblock) return cache.element(after) - cache.element(before);
  }
  return cache.change(tr.before, tr.doc);
}

export function lengthInEighths(state: EditorState): number {
  return Math.round((sceneIndexOf(state)?.index.totals.pages ?? 0) * 8);
}
