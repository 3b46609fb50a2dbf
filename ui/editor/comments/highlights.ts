/**
 * The highlights of commented passages: every open anchored thread's passage, and for older
 * threads the stretch of their `comment` marks, as inline decorations with `data-comment`.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Command, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { resolvePassage } from './anchoring';
import type { Positions } from './threads';

export type Range = { from: number; to: number };

export interface HighlightInput {
  anchored: { id: string; positions: Positions }[];
  legacy: ReadonlySet<string>;
}

interface HighlightState {
  input: HighlightInput;
  ranges: Map<string, Range>;
  decorations: DecorationSet;
  usesMarks: boolean;
}

export const commentHighlightsKey = new PluginKey<HighlightState>('commentHighlights');

const emptyInput: HighlightInput = { anchored: [], legacy: new Set() };

/** The stretch of each older thread's marks: from the smallest start to the largest end. */
function markRanges(doc: PMNode, ids: ReadonlySet<string>): Map<string, Range> {
  const ranges = new Map<string, Range>();
  doc.descendants((node, pos) => {
    if (!node.isText) return true;
    for (const mark of node.marks) {
      const id: unknown = mark.attrs.id;
      if (mark.type.name !== 'comment' || typeof id !== 'string' || !ids.has(id)) continue;
      const range = ranges.get(id);
      const end = pos + node.nodeSize;
      if (range === undefined) ranges.set(id, { from: pos, to: end });
      else ranges.set(id, { from: Math.min(range.from, pos), to: Math.max(range.to, end) });
    }
    return false;
  });
  return ranges;
}

function decorate(doc: PMNode, ranges: Map<string, Range>): DecorationSet {
  const decorations = [...ranges].map(([id, range]) => Decoration.inline(range.from, range.to, { class: 'qh-comment', 'data-comment': id }));
  return DecorationSet.create(doc, decorations);
}

function compute(state: EditorState, input: HighlightInput): HighlightState {
  const ranges = new Map<string, Range>();
  for (const thread of input.anchored) {
    const range = resolvePassage(state, thread.positions);
    if (range !== null) ranges.set(thread.id, range);
  }
  let usesMarks = false;
  if (input.legacy.size > 0) {
    const waiting = new Set([...input.legacy].filter((id) => !ranges.has(id)));
    if (waiting.size > 0) {
      usesMarks = true;
      for (const [id, range] of markRanges(state.doc, waiting)) ranges.set(id, range);
    }
  }
  return { input, ranges, decorations: decorate(state.doc, ranges), usesMarks };
}

const fromBinding = (tr: Transaction) => (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;

export function commentHighlightsPlugin(): Plugin<HighlightState> {
  return new Plugin<HighlightState>({
    key: commentHighlightsKey,
    state: {
      init: (_, state) => compute(state, emptyInput),
      apply(tr, old, _previous, state) {
        const meta = tr.getMeta(commentHighlightsKey) as { input?: HighlightInput } | undefined;
        if (meta !== undefined) return compute(state, meta.input ?? old.input);
        if (fromBinding(tr)) return compute(state, old.input);
        if (!tr.docChanged) return old;
        if (old.usesMarks) return compute(state, old.input);
        const ranges = new Map<string, Range>();
        for (const [id, range] of old.ranges) {
          const from = tr.mapping.map(range.from, 1);
          const to = tr.mapping.map(range.to, -1);
          if (to > from) ranges.set(id, { from, to });
        }
        return { ...old, ranges, decorations: decorate(state.doc, ranges) };
      },
    },
    props: { decorations: (state) => commentHighlightsKey.getState(state)?.decorations },
  });
}

export function commentRanges(state: EditorState): Map<string, Range> {
  return commentHighlightsKey.getState(state)?.ranges ?? new Map();
}

export function activeCommentIds(state: EditorState): string[] {
  const cursor = state.selection.from;
  return [...commentRanges(state)].filter(([, range]) => range.from < cursor && cursor <= range.to).map(([id]) => id);
}

/** Hands the plugin new threads (or none, to recompute) without an undo step. */
export function refreshCommentHighlights(view: EditorView, input?: HighlightInput): void {
  view.dispatch(view.state.tr.setMeta(commentHighlightsKey, input === undefined ? {} : { input }).setMeta('addToHistory', false));
}

export function selectRange(from: number, to: number): Command {
  return (state, dispatch) => {
    if (from < 0 || to > state.doc.content.size || to < from) return false;
    dispatch?.(state.tr.setSelection(TextSelection.create(state.doc, from, to)).scrollIntoView());
    return true;
  };
}
