/**
 * Breakdown colours on the page: every text run marked for an element that the catalogue resolves
 * carries its category as `data-breakdown`; one fixed style sheet gives each of the categories its
 * colour. Element ids come from peers, so they only ever serve as keys here, never as markup or
 * style text. A change of the text redraws only the text blocks it touched.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { breakdownCategories, type BreakdownCategory } from '../../screenplay/contentSchema';
import { elementDepth } from '../schema/elements';

/** Element id to the category of the element it resolves to; empty while colours are off. */
export type TagColors = ReadonlyMap<string, BreakdownCategory>;

type State = { colors: TagColors; decorations: DecorationSet };

export const tagColorsKey = new PluginKey<State>('tagColors');

const knownCategories: ReadonlySet<string> = new Set(breakdownCategories);

function categoryOf(node: PMNode, colors: TagColors): BreakdownCategory | null {
  for (const mark of node.marks) {
    if (mark.type.name !== 'tag') continue;
    const element: unknown = mark.attrs.element;
    const category = typeof element === 'string' ? colors.get(element) : undefined;
    if (category !== undefined && knownCategories.has(category)) return category;
  }
  return null;
}

function decorate(doc: PMNode, from: number, to: number, colors: TagColors, into: Decoration[]): void {
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isText) return !node.isLeaf;
    const category = categoryOf(node, colors);
    if (category !== null) into.push(Decoration.inline(pos, pos + node.nodeSize, { 'data-breakdown': category }));
    return false;
  });
}

function build(doc: PMNode, colors: TagColors): DecorationSet {
  if (colors.size === 0) return DecorationSet.empty;
  const decorations: Decoration[] = [];
  decorate(doc, 0, doc.content.size, colors, decorations);
  return DecorationSet.create(doc, decorations);
}

/**
 * The top-level blocks of the new document that the transaction's steps touched: a step's own
 * range where it has one (adding or removing a mark changes no size, so its map is empty), else
 * the ranges its map replaced.
 */
function touchedBlocks(tr: Transaction): { from: number; to: number }[] {
  const blocks: { from: number; to: number }[] = [];
  const doc = tr.doc;
  const clamp = (pos: number) => Math.max(0, Math.min(pos, doc.content.size));
  const depth = elementDepth(doc);
  const add = (from: number, to: number) => {
    const first = doc.resolve(clamp(from));
    const last = doc.resolve(clamp(Math.max(from, to)));
    blocks.push({ from: first.depth >= depth ? first.before(depth) : first.pos, to: last.depth >= depth ? last.after(depth) : last.pos });
  };
  tr.steps.forEach((step, at) => {
    const rest = tr.mapping.slice(at + 1);
    const map = step.getMap();
    const range = step as unknown as { from?: unknown; to?: unknown };
    if (typeof range.from === 'number' && typeof range.to === 'number') {
      add(rest.map(map.map(range.from, -1), -1), rest.map(map.map(range.to, 1), 1));
      return;
    }
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => add(rest.map(newStart, -1), rest.map(newEnd, 1)));
  });
  return blocks;
}

function update(tr: Transaction, previous: State): State {
  if (previous.colors.size === 0) return previous;
  let decorations = previous.decorations.map(tr.mapping, tr.doc);
  for (const block of touchedBlocks(tr)) {
    decorations = decorations.remove(decorations.find(block.from, block.to));
    const fresh: Decoration[] = [];
    decorate(tr.doc, block.from, block.to, previous.colors, fresh);
    decorations = decorations.add(tr.doc, fresh);
  }
  return { colors: previous.colors, decorations };
}

export function tagColorsPlugin(): Plugin<State> {
  return new Plugin<State>({
    key: tagColorsKey,
    state: {
      init: (_config, state) => ({ colors: new Map(), decorations: build(state.doc, new Map()) }),
      apply(tr, previous) {
        const colors = tr.getMeta(tagColorsKey) as TagColors | undefined;
        if (colors !== undefined) return { colors, decorations: build(tr.doc, colors) };
        return tr.docChanged ? update(tr, previous) : previous;
      },
    },
    props: { decorations: (state: EditorState) => tagColorsKey.getState(state)?.decorations },
  });
}

const sameColors = (a: TagColors, b: TagColors) => a.size === b.size && [...a].every(([id, category]) => b.get(id) === category);

/** Sets the colours of the element ids; answers whether anything was dispatched. */
export function setTagColors(view: EditorView, colors: TagColors): boolean {
  const current = tagColorsKey.getState(view.state)?.colors;
  if (view.isDestroyed || (current !== undefined && sameColors(current, colors))) return false;
  view.dispatch(view.state.tr.setMeta(tagColorsKey, colors).setMeta('addToHistory', false));
  return true;
}
