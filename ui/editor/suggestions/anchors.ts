/**
 * Anchors of suggested changes: editor positions turned into encoded Yjs relative positions in
 * the screenplay fragment through the collaboration binding, and back into places in the text.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { toAbsolutePosition, toRelativePosition } from '../extensions/childSync';
import { elementDepth } from '../schema/elements';

export interface Place {
  from: number;
  to: number;
}

/** The text of a range: a line feed between blocks, U+FFFC for every other leaf. */
export const rangeText = (doc: PMNode, from: number, to: number): string => doc.textBetween(from, to, '\n', '\uFFFC');

function binding(state: EditorState) {
  const sync = ySyncPluginKey.getState(state);
  if (sync?.binding === undefined || sync.binding === null || sync.binding.mapping.size === 0) return null;
  return { doc: sync.doc, type: sync.type, mapping: sync.binding.mapping };
}

function encode(state: EditorState, pos: number): Uint8Array | null {
  const bound = binding(state);
  if (bound === null) return null;
  try {
    return Y.encodeRelativePosition(toRelativePosition(pos, bound.type, bound.mapping, state.doc));
  } catch {
    return null;
  }
}

function decode(state: EditorState, bytes: Uint8Array, bindingState: EditorState): number | null {
  const bound = binding(bindingState);
  if (bound === null) return null;
  try {
    const pos = toAbsolutePosition(bound.doc, bound.type, Y.decodeRelativePosition(bytes), bound.mapping, state.doc);
    return pos === null || pos < 0 || pos > state.doc.content.size ? null : pos;
  } catch {
    return null;
  }
}

/** Anchors of a change of from..to (a point for a pure insertion), or null when none can be made. */
export function anchorsOf(state: EditorState, from: number, to: number): { start: Uint8Array; end: Uint8Array } | null {
  if (from === to) {
    const point = encode(state, from);
    return point === null ? null : { start: point, end: point };
  }
  const start = encode(state, from + 1);
  const end = encode(state, to);
  return start === null || end === null ? null : { start, end };
}

export function insideTextElement(doc: PMNode, pos: number): boolean {
  if (pos < 0 || pos > doc.content.size) return false;
  const $pos = doc.resolve(pos);
  return $pos.depth === elementDepth(doc) && $pos.parent.isTextblock;
}

export function withinOneTextElement(doc: PMNode, from: number, to: number): boolean {
  if (!insideTextElement(doc, from) || !insideTextElement(doc, to)) return false;
  return doc.resolve(from).start() === doc.resolve(to).start();
}

/**
 * Where a suggestion stands now, or null when its passage changed. `bindingState` is a state that
 * holds the collaboration binding (the previous one while a new state is being made).
 */
export function placeSuggestion(state: EditorState, suggestion: { start: Uint8Array; end: Uint8Array; deleted: string }, bindingState: EditorState = state): Place | null {
  const start = decode(state, suggestion.start, bindingState);
  if (start === null) return null;
  if (suggestion.deleted === '') return insideTextElement(state.doc, start) ? { from: start, to: start } : null;
  const end = decode(state, suggestion.end, bindingState);
  if (end === null) return null;
  const from = start - 1;
  if (from >= end || from < 0 || !withinOneTextElement(state.doc, from, end)) return null;
  return rangeText(state.doc, from, end) === suggestion.deleted ? { from, to: end } : null;
}
