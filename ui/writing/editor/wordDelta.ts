/**
 * The net word change of an editor transaction, and whether it counts as the writer's own:
 * changes marked as no revision and changes of collaborators arriving through the Yjs binding do
 * not count, undo and redo always do. Word counts are cached per element node and per document.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { countWords } from '../../screenplay/conventions';
import { elementNodeText } from '../../editor/schema/queries';
import { notARevision } from '../../editor/extensions/revisionTracking';

const elementWords = new WeakMap<PMNode, number>();
const documentWords = new WeakMap<PMNode, number>();

function wordsOfElement(node: PMNode): number {
  let words = elementWords.get(node);
  if (words === undefined) {
    words = node.isTextblock ? countWords(elementNodeText(node)) : 0;
    elementWords.set(node, words);
  }
  return words;
}

export function documentWordCount(doc: PMNode): number {
  let words = documentWords.get(doc);
  if (words === undefined) {
    let sum = 0;
    doc.forEach((node) => (sum += wordsOfElement(node)));
    words = sum;
    documentWords.set(doc, words);
  }
  return words;
}

type SyncMeta = { isChangeOrigin?: boolean; isUndoRedoOperation?: boolean } | undefined;

export function countsAsOwn(tr: Transaction): boolean {
  if (!tr.docChanged || tr.getMeta(notARevision) === true) return false;
  const sync = tr.getMeta(ySyncPluginKey) as SyncMeta;
  return sync?.isChangeOrigin !== true || sync.isUndoRedoOperation === true;
}

export function wordDelta(tr: Transaction): number {
  if (!countsAsOwn(tr)) return 0;
  return documentWordCount(tr.doc) - documentWordCount(tr.before);
}
