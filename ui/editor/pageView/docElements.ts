/** What the page plugins read of the top-level nodes of an editor document. */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { ReplaceStep } from '@tiptap/pm/transform';
import { DecorationSet, type Decoration } from '@tiptap/pm/view';
import { elementTypes } from '../../screenplay/contentSchema';
import type { ScriptIndex } from '../../screenplay/sceneIndex';
import { elementCount, elementDepth, elementIndexAt, elementList, forEachElement, isGrouped } from '../schema/elements';
import type { GapElement } from './pageGaps';
import type { MarkedElement, MarkedRun } from './pageMarks';

const typeNames: ReadonlySet<string> = new Set(elementTypes);

/** The scene index of an editor state, as the element index publishes it. */
export type IndexOf<State> = (state: State) => ScriptIndex | undefined;

export type DocElement = {
  node: PMNode;
  /** Position before the node. */
  pos: number;
  element: GapElement;
};

/** The text of an element; every inline leaf (a hard break) reads as a line feed of size 1. */
export function nodeText(node: PMNode): string {
  let text = '';
  node.forEach((child) => {
    text += child.isText ? (child.text ?? '') : '\n';
  });
  return text;
}

/** An element whose text is read only when asked for (most gaps need no text). */
function lazyElement(node: PMNode): GapElement {
  let text: string | null = null;
  return {
    type: node.type.name,
    get text() {
      text ??= nodeText(node);
      return text;
    },
  };
}

// Nodes never change, so each keeps its element, and the element its text, from one change to the next.
const gapElements = new WeakMap<PMNode, GapElement>();

/** The element at a top-level index, read on demand; undefined past the end. */
export function gapElementAt(doc: PMNode, index: number): GapElement | undefined {
  const node = elementList(doc)[index];
  if (node === undefined) return undefined;
  if (!typeNames.has(node.type.name)) return null;
  let element = gapElements.get(node);
  if (element === undefined) {
    element = lazyElement(node);
    gapElements.set(node, element);
  }
  return element;
}

/**
 * The position before each top-level node, by index: what a plugin rebuilt over a long script
 * needs to find a few of them, without an entry object per node.
 */
export function childPositions(doc: PMNode): number[] {
  const positions: number[] = [];
  forEachElement(doc, (_node, pos) => {
    positions.push(pos);
  });
  return positions;
}

export function docElements(doc: PMNode): DocElement[] {
  const elements: DocElement[] = [];
  forEachElement(doc, (node, pos) => {
    elements.push({ node, pos, element: typeNames.has(node.type.name) ? lazyElement(node) : null });
  });
  return elements;
}

/** Whether the element carries a revision: a revision mark in its text or a round of its own. */
export function hasRevision(node: PMNode): boolean {
  if (typeof node.attrs.revised === 'number' && node.attrs.revised > 0) return true;
  let found = false;
  node.forEach((child) => {
    if (!found && child.marks.some((mark) => mark.type.name === 'revision')) found = true;
  });
  return found;
}

export function markedElement(node: PMNode): MarkedElement {
  const runs: MarkedRun[] = [];
  node.forEach((child) => {
    const revision = child.marks.find((mark) => mark.type.name === 'revision');
    const round: unknown = revision?.attrs.round;
    runs.push({ text: child.isText ? (child.text ?? '') : '\n', revision: typeof round === 'number' ? round : revision ? 1 : 0 });
  });
  const revised: unknown = node.attrs.revised;
  return { type: node.type.name, runs, revised: typeof revised === 'number' ? revised : null };
}

/**
 * The range of the changed document that a change wrote, or null when one of its steps is no
 * plain replacement (a mark or attribute step writes without moving a position).
 */
export function writtenRange(tr: Transaction): { from: number; to: number } | null {
  let from = Infinity;
  let to = -Infinity;
  for (let i = 0; i < tr.steps.length; i += 1) {
    const step = tr.steps[i];
    if (!(step instanceof ReplaceStep)) return null;
    const later = tr.mapping.slice(i + 1);
    from = Math.min(later.map(step.from, -1), from);
    to = Math.max(later.map(step.from + step.slice.size, 1), to);
  }
  return from > to ? null : { from, to };
}

const written = new WeakMap<Transaction, { index: number; pos: number } | null>();

/**
 * The one top-level element (its index and position in the changed document) that a change wrote
 * inside of, keeping the element count, so that every other element is the one it was; null for
 * any other change. Typing is such a change: the plugins that ask share one answer.
 */
export function writtenElement(tr: Transaction): { index: number; pos: number } | null {
  let found = written.get(tr);
  if (found !== undefined) return found;
  found = null;
  const range = elementCount(tr.before) === elementCount(tr.doc) ? writtenRange(tr) : null;
  if (range !== null) {
    // The range's end is where the caret stands after typing, which the selection has resolved already.
    const $to = tr.doc.resolve(range.to);
    const depth = elementDepth(tr.doc);
    if ($to.depth >= depth && range.from >= $to.start(depth)) found = { index: elementIndexAt(tr.doc, range.to), pos: $to.before(depth) };
  }
  written.set(tr, found);
  return found;
}

/** Whether an element that `range` touches carries a revision. */
export function revisionWithin(doc: PMNode, range: { from: number; to: number }): boolean {
  let found = false;
  forEachElement(doc, (node) => (found ||= hasRevision(node)), range.from, range.to);
  return found;
}

/** A decoration set's own parts: its top-level decorations, and each element's set as [from, to, set] in order. */
type SetParts = { local: readonly Decoration[]; children: readonly (number | DecorationSet)[] };
const SetOf = DecorationSet as unknown as new (local: readonly Decoration[], children: readonly (number | DecorationSet)[]) => DecorationSet;

/** What an element of the document holds of a set after `replaceInsideElements`: decorations relative to its content's start. */
export type ElementDecorations = { pos: number; node: PMNode; inner: readonly Decoration[] };

/** The index in a set's children (from, to, set in threes) of the child starting at `pos`, or where it would go. */
function childAt(children: readonly (number | DecorationSet)[], pos: number): number {
  let low = 0;
  let high = children.length / 3;
  while (low < high) {
    const mid = (low + high) >> 1;
    if ((children[mid * 3] as number) < pos) low = mid + 1;
    else high = mid;
  }
  return low * 3;
}

/** `children` with the child set of the node at `pos` (of `size`) replaced by `child`, removed when empty. */
function placeChild(children: (number | DecorationSet)[], pos: number, size: number, child: DecorationSet): void {
  const at = childAt(children, pos);
  const held = children[at] === pos;
  if (child === DecorationSet.empty) {
    if (held) children.splice(at, 3);
  } else if (held) children[at + 2] = child;
  else children.splice(at, 0, pos, pos + size, child);
}

/** A copy of `set`'s children (from, to, set in threes), to change. */
const childrenOf = (set: DecorationSet): (number | DecorationSet)[] => (set === DecorationSet.empty ? [] : (set as unknown as SetParts).children.slice());

/** A set of `children` and of `set`'s own top-level decorations with `local` added. */
function setWith(set: DecorationSet, children: readonly (number | DecorationSet)[], local: readonly Decoration[]): DecorationSet {
  const top = set === DecorationSet.empty ? [] : (set as unknown as SetParts).local;
  const merged = local.length === 0 ? top : [...top, ...local].sort((a, b) => a.from - b.from || a.to - b.to);
  if (merged.length === 0 && children.length === 0) return DecorationSet.empty;
  return new SetOf(merged, children);
}

/** `replaceInsideElements` on the set of a node whose children are the elements. */
function replaceInElementsOf(set: DecorationSet, elements: readonly ElementDecorations[], local: readonly Decoration[]): DecorationSet {
  const children = childrenOf(set);
  for (const { pos, node, inner } of elements) placeChild(children, pos, node.nodeSize, inner.length === 0 ? DecorationSet.empty : DecorationSet.create(node, [...inner]));
  return setWith(set, children, local);
}

type Internal = Decoration & { copy(from: number, to: number): Decoration };

/**
 * The set of `doc` with the decorations inside each given element replaced by `inner` (none when
 * empty), and `local`, decorations on elements, added beside the elements' own. Only the
 * elements' places in the set are looked up: adding to a set walks every element of the
 * document, and for each the decorations not yet placed. In a grouped document the elements'
 * sets and `local` go into their groups' sets, counted from the group's content start.
 */
export function replaceInsideElements(set: DecorationSet, doc: PMNode, elements: readonly ElementDecorations[], local: readonly Decoration[] = []): DecorationSet {
  if (!isGrouped(doc)) return replaceInElementsOf(set, elements, local);
  const touched = new Map<number, { start: number; elements: ElementDecorations[]; local: Decoration[] }>();
  /** The group holding `pos`, with its position; what lies between groups stays on the top level. */
  const groupAt = (pos: number) => {
    const $pos = doc.resolve(pos);
    if ($pos.depth === 0) return null;
    const g = $pos.index(0);
    let found = touched.get(g);
    if (found === undefined) touched.set(g, (found = { start: $pos.before(1), elements: [], local: [] }));
    return found;
  };
  const outside: Decoration[] = [];
  for (const element of elements) {
    const group = groupAt(element.pos)!;
    group.elements.push({ ...element, pos: element.pos - group.start - 1 });
  }
  for (const decoration of local) {
    const group = groupAt(decoration.from);
    if (group === null) outside.push(decoration);
    else group.local.push((decoration as Internal).copy(decoration.from - group.start - 1, decoration.to - group.start - 1));
  }
  const children = childrenOf(set);
  for (const [g, inGroup] of touched) {
    const at = childAt(children, inGroup.start);
    const held = children[at] === inGroup.start ? (children[at + 2] as DecorationSet) : DecorationSet.empty;
    placeChild(children, inGroup.start, doc.child(g).nodeSize, replaceInElementsOf(held, inGroup.elements, inGroup.local));
  }
  return setWith(set, children, outside);
}
