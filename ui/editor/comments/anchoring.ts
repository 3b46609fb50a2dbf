/**
 * Passages of comment threads as Yjs relative positions in the screenplay's shared text, so a
 * thread stays on its words while everybody edits, converted as the binding converts its selection.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { toAbsolutePosition, toRelativePosition } from '../extensions/childSync';
import { maxQuoteLength, type Positions } from './threads';

type Binding = { mapping: Map<unknown, unknown>; type: Y.XmlFragment; doc: Y.Doc };

function bindingOf(state: EditorState): Binding | null {
  const binding = (ySyncPluginKey.getState(state) as { binding?: Binding } | undefined)?.binding;
  return binding ?? null;
}

/** Whether the editor is bound to the shared text, so positions can be made and resolved. */
export function anchoringReady(state: EditorState): boolean {
  const binding = bindingOf(state);
  return binding !== null && binding.mapping.size > 0;
}

export function anchorPositions(state: EditorState, from: number, to: number): Positions | null {
  const binding = bindingOf(state);
  if (binding === null || binding.mapping.size === 0) return null;
  let start: number | null = null;
  state.doc.nodesBetween(from, to, (node, pos) => {
    if (start !== null) return false;
    if (node.isText) {
      start = Math.max(pos, from);
      return false;
    }
    return true;
  });
  if (start === null || start >= to) return null;
  const startRel = toRelativePosition((start as number) + 1, binding.type, binding.mapping as never, state.doc);
  const endRel = toRelativePosition(to, binding.type, binding.mapping as never, state.doc);
  if (!(startRel instanceof Y.RelativePosition) || !(endRel instanceof Y.RelativePosition)) return null;
  return { start: Y.encodeRelativePosition(startRel), end: Y.encodeRelativePosition(endRel) };
}

/** The passage of stored positions in the current text, or null when it is gone. */
export function resolvePassage(state: EditorState, positions: Positions): { from: number; to: number } | null {
  const binding = bindingOf(state);
  if (binding === null || binding.mapping.size === 0) return null;
  try {
    const start = toAbsolutePosition(binding.doc, binding.type, Y.decodeRelativePosition(positions.start), binding.mapping as never, state.doc);
    const end = toAbsolutePosition(binding.doc, binding.type, Y.decodeRelativePosition(positions.end), binding.mapping as never, state.doc);
    if (start === null || end === null) return null;
    const from = start - 1;
    if (from < 0 || end <= from || end > state.doc.content.size) return null;
    return { from, to: end };
  } catch {
    return null;
  }
}

export function commentQuote(doc: PMNode, from: number, to: number): string {
  const text = doc.textBetween(from, to, ' ', ' ').replace(/\s+/g, ' ').trim();
  return text.length > maxQuoteLength ? `${text.slice(0, maxQuoteLength - 1)}…` : text;
}

export function canCommentOnSelection(state: EditorState): boolean {
  const { from, to, empty } = state.selection;
  return !empty && state.doc.textBetween(from, to, ' ', ' ').trim() !== '';
}
