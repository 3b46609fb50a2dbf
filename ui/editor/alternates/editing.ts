/**
 * Alternates applied to the editor: an operation changes the element's text (when it has to)
 * and then the shared record, as one undo step; `setElementText` replaces an element's text by
 * the smallest edit.
 */
import type { Mark, Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { yUndoPluginKey } from '@tiptap/y-tiptap';
import type * as Y from 'yjs';
import type { TextRun } from '../../screenplay/contentSchema';
import { inlineToRuns, runsToInline } from '../schema/convert';
import { elementNodeText, findElementPos } from '../schema/queries';
import { applyOperation, readRecord, writeRecord, type Operation } from './records';

const stopCapturing = (state: EditorState) => yUndoPluginKey.getState(state)?.undoManager?.stopCapturing();

export const runsText = (runs: readonly TextRun[]) => runs.map((run) => run.text).join('');

export function dialogueNode(doc: PMNode, elementId: string): { node: PMNode; pos: number } | undefined {
  const pos = findElementPos(doc, elementId);
  const node = pos === undefined ? undefined : doc.nodeAt(pos);
  return node?.type.name === 'dialogue' && pos !== undefined ? { node, pos } : undefined;
}

/** Applies an operation to the dialogue with the id; false when it was refused or changed nothing. */
export function applyAlternates(view: EditorView, doc: Y.Doc, elementId: string, operation: Operation): boolean {
  const found = dialogueNode(view.state.doc, elementId);
  if (found === undefined) return false;
  const result = applyOperation(readRecord(doc, elementId), inlineToRuns(found.node), operation);
  if (result === null) return false;
  stopCapturing(view.state);
  if (result.text !== undefined) {
    const content = view.state.schema.nodeFromJSON({ type: 'dialogue', content: runsToInline(result.text) }).content;
    const tr = view.state.tr.replaceWith(found.pos + 1, found.pos + found.node.nodeSize - 1, content);
    if (operation.kind === 'add') tr.setSelection(TextSelection.create(tr.doc, found.pos + 1));
    view.dispatch(tr);
    const after = dialogueNode(view.state.doc, elementId);
    if (after === undefined || elementNodeText(after.node) !== runsText(result.text)) return false;
  }
  writeRecord(doc, elementId, result.record);
  stopCapturing(view.state);
  return true;
}

/** Length of the common start of two texts in UTF-16 units, never ending inside a surrogate pair. */
function commonPrefix(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  let i = 0;
  while (i < limit && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  if (i > 0 && isHighSurrogate(a.charCodeAt(i - 1))) i--;
  return i;
}

function commonSuffix(a: string, b: string, prefix: number): number {
  const limit = Math.min(a.length, b.length) - prefix;
  let i = 0;
  while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
  if (i > 0 && isLowSurrogate(a.charCodeAt(a.length - i))) i--;
  return i;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** The marks every text node of the range carries. */
function marksSpanning(doc: PMNode, from: number, to: number): readonly Mark[] {
  let marks: readonly Mark[] | null = null;
  doc.nodesBetween(from, to, (node) => {
    if (!node.isText) return true;
    marks = marks === null ? node.marks : marks.filter((mark) => mark.isInSet(node.marks));
    return false;
  });
  return marks ?? [];
}

/** The smallest edit turning the element's text into `text`; null when there is no such text element. */
export function elementTextChange(state: EditorState, elementId: string, text: string): Transaction | 'same' | null {
  const pos = findElementPos(state.doc, elementId);
  const node = pos === undefined ? undefined : state.doc.nodeAt(pos);
  if (pos === undefined || node === undefined || node === null || !node.isTextblock) return null;
  const old = elementNodeText(node);
  if (old === text) return 'same';
  const prefix = commonPrefix(old, text);
  const suffix = commonSuffix(old, text, prefix);
  const from = pos + 1 + prefix;
  const to = pos + 1 + old.length - suffix;
  const middle = text.slice(prefix, text.length - suffix);
  const tr = state.tr;
  if (middle === '') return tr.delete(from, to);
  const marks = from === to ? state.doc.resolve(from).marks() : marksSpanning(state.doc, from, to);
  const nodes: PMNode[] = [];
  middle.split('\n').forEach((piece, i) => {
    if (i > 0) nodes.push(state.schema.nodes.hardBreak!.create());
    if (piece !== '') nodes.push(state.schema.text(piece, marks));
  });
  return tr.replaceWith(from, to, nodes);
}

export function setElementText(view: EditorView, elementId: string, text: string): boolean {
  const change = elementTextChange(view.state, elementId, text);
  if (change === null) return false;
  if (change === 'same') return true;
  view.dispatch(change);
  const pos = findElementPos(view.state.doc, elementId);
  const node = pos === undefined ? null : view.state.doc.nodeAt(pos);
  return node !== null && elementNodeText(node) === text;
}
