/**
 * What the user's own edits add to the word count, and the script's length in eighths of a page.
 * Word counts are cached per element node and per document node; nodes nobody holds go.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { countWords } from '../../screenplay/conventions';
import { sceneIndexOf } from '../extensions/sceneIndex';
import { notARevision } from '../extensions/revisionTracking';
import { forEachElement } from '../schema/elements';
import { elementNodeText } from '../schema/queries';

export class WordCache {
  private readonly elements = new WeakMap<PMNode, number>();
  private readonly documents = new WeakMap<PMNode, number>();

  element(node: PMNode): number {
    let words = this.elements.get(node);
    if (words === undefined) {
      words = node.isTextblock ? countWords(elementNodeText(node)) : 0;
      this.elements.set(node, words);
    }
    return words;
  }

  document(doc: PMNode): number {
    let words = this.documents.get(doc);
    if (words === undefined) {
      words = 0;
      forEachElement(doc, (node) => (words! += this.element(node)));
      this.documents.set(doc, words);
    }
    return words;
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
  return cache.document(tr.doc) - cache.document(tr.before);
}

export function lengthInEighths(state: EditorState): number {
  return Math.round((sceneIndexOf(state)?.index.totals.pages ?? 0) * 8);
}
