/**
 * The render window: on a long script only the elements around the visible part of the canvas
 * and around the selection are drawn with their text; the others are drawn empty, at the height
 * they had when last drawn, or before they ever were, at the size their lines and page gaps take
 * (drawn by the window's node views): style and layout cover the window alone. After the text
 * column changes width, the remembered heights are dropped. Where the browser lacks
 * content-visibility or the remembered intrinsic size, everything is drawn.
 */
import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type DecorationSource, type EditorView, type NodeView, type NodeViewConstructor } from '@tiptap/pm/view';
import { elementTypes } from '../../screenplay/contentSchema';
import type { ResolvedProfile } from '../../screenplay/profiles';
import { elementAt, elementCount, elementIndexAt, elementList, elementPos, elementPositions, forEachElement, isGrouped } from '../schema/elements';
import { writtenElement } from './docElements';
import { holdOnFrames, scrollParent } from '../../shell/scrolling';
import { withoutScrollKeeping } from '../extensions/scrollKeeping';
import { isRemoteSlice } from '../extensions/remoteSlices';
import { idsHeldMeta } from '../extensions/elementId';
import { editorCanvas } from './canvas';
import { elementLines, gapExtent, sizeOf } from './elementSizes';

/** The rendered run of elements, as the positions before its first and its last element. */
export type WindowRange = { from: number; to: number };

/** `span` is the window's first and last element index, or null while everything renders. */
/**
 * The element being typed in, held at its measured height (px) as a layout boundary: a key press
 * then lays out that element alone. `lastLine` is its last line's top, which moves when a line is
 * added or removed; the boundary is let go then and measured again.
 */
export type EditBoundary = { pos: number; height: number; lastLine: number };

/**
 * Which elements are drawn with their text is `near`, read by the node views; the decorations
 * mark only the window's ends, the elements kept around the selection and the held element, so
 * that the view's update does not walk a decoration per drawn element for every element of the
 * script. `redraw` adds, for the one state in which they change, a mark on each element coming
 * near or going far, so that the view updates exactly those.
 */
export type WindowState = {
  enabled: boolean;
  range: WindowRange | null;
  span: [number, number] | null;
  boundary: EditBoundary | null;
  decorations: DecorationSet;
  /** What `decorations` hold, in their order; null without a window. */
  marks: WindowMark[] | null;
  /** The elements drawn with their text; null when every element is. */
  near: ReadonlySet<PMNode> | null;
  /** The same elements with the positions before them, in document order; null when every element is drawn. */
  drawn: readonly DrawnAt[] | null;
  redraw: DecorationSet | null;
  /**
   * While a sliced change is drawn, the window's extent (last − first element index) before its
   * first slice: each slice adds to the window only what the change whole could have added to
   * that. Null otherwise.
   */
  slicedFrom: number | null;
};

type DrawnAt = { pos: number; node: PMNode };

type WindowMeta = { enabled: boolean } | { range: WindowRange } | { boundary: EditBoundary | null };

export const renderWindowKey = new PluginKey<WindowState>('renderWindow');

/** Scripts with fewer elements render whole. */
export const windowedFrom = 400;
/** Elements rendered beyond the visible ones, at least, on each side. */
export const windowMargin = 60;
/** Elements around the selection's head that stay rendered, so that the caret can move line by line. */
export const caretReach = 3;
/** Elements a first window counts as visible from the selection's head on, before anything is measured. */
export const firstView = 40;
/**
 * Elements kept around an earlier selection, outside the window, that stay drawn with their text
 * until the window moves, at most: drawing them empty as soon as the caret leaves them would write
 * to elements far from the caret, and the page would lay the whole script out for a caret placed.
 */
export const lingerMax = 32;

export function windowSupported(): boolean {
  return typeof CSS !== 'undefined' && CSS.supports('content-visibility', 'hidden') && CSS.supports('contain-intrinsic-size', 'auto 1px');
}

/** The position before the element at `index`, clamped to the document. */
function posOfIndex(doc: PMNode, index: number): number {
  return elementPos(doc, Math.max(0, Math.min(index, elementCount(doc) - 1)));
}

/** The index of the element at `pos`; the end of the document counts as its last element. */
const indexAt = (doc: PMNode, pos: number) => Math.max(0, Math.min(elementCount(doc) - 1, elementIndexAt(doc, Math.max(0, Math.min(pos, doc.content.size)))));

/** The element indexes the window and the selection keep rendered, as sorted runs [first, last]. */
export function renderedRuns(doc: PMNode, range: WindowRange, selection: Selection): [number, number][] {
  const runs: [number, number][] = [[indexAt(doc, range.from), indexAt(doc, range.to)]];
  const head = indexAt(doc, selection.head);
  runs.push([Math.max(0, head - caretReach), Math.min(elementCount(doc) - 1, head + caretReach)]);
  const anchor = indexAt(doc, selection.anchor);
  runs.push([anchor, anchor]);
  return runs;
}

/** The position before the element that holds the selection's head. */
export function headElementPos(state: { doc: PMNode; selection: Selection }): number {
  return elementPos(state.doc, elementIndexAt(state.doc, state.selection.head));
}

/**
 * Decoration options of the one-off marks on elements whose drawing changes with the state they
 * are in. Each set of marks made counts apart: an element marked again by the next move, before
 * any state without its mark was drawn, would otherwise hold a mark equal to its last one, and the
 * view would leave it drawn as it was.
 */
let flipRound = 0;
const flipSpec = () => ({ windowFlip: true, round: (flipRound += 1) });

/** One window mark: the element it sits on, as positions, and its attributes. */
type WindowMark = { from: number; to: number; attrs: Record<string, string> };

/**
 * The window's marks in document order, as `DecorationSet.create` sorts them, and the elements
 * drawn with their text.
 */
function windowMarks(state: { doc: PMNode; selection: Selection }, range: WindowRange, boundary: EditBoundary | null, lingering: readonly number[] = []): { marks: WindowMark[]; near: Set<PMNode>; drawn: DrawnAt[] } {
  const { doc } = state;
  const [window, ...kept] = renderedRuns(doc, range, state.selection);
  const keep = new Set<number>();
  for (const [first, last] of kept) for (let i = first; i <= last; i += 1) if (i < window![0] || i > window![1]) keep.add(i);
  for (const i of lingering) if (i < window![0] || i > window![1]) keep.add(i);
  const near = [...keep];
  for (let i = window![0]; i <= window![1]; i += 1) near.push(i);
  near.sort((a, b) => a - b);
  const marks: WindowMark[] = [];
  const nodes = new Set<PMNode>();
  const drawn: DrawnAt[] = [];
  // A mark on the window's ends and the kept elements, walked in order so that each position is found once.
  const positionOf = elementPositions(doc);
  for (const at of near) {
    const pos = positionOf(at);
    const node = elementList(doc)[at]!;
    nodes.add(node);
    drawn.push({ pos, node });
    const attrs: Record<string, string> = {};
    if (at === window![0]) attrs['data-window-start'] = '';
    if (at === window![1]) attrs['data-window-end'] = '';
    if (keep.has(at)) attrs['data-window-keep'] = '';
    if (Object.keys(attrs).length > 0) marks.push({ from: pos, to: pos + node.nodeSize, attrs });
  }
  const held = boundary === null ? null : doc.nodeAt(boundary.pos);
  if (boundary !== null && held !== null) {
    // After the marks that start at or before it, as the sort by position keeps them.
    const after = marks.findIndex((mark) => mark.from > boundary.pos);
    const mark = { from: boundary.pos, to: boundary.pos + held.nodeSize, attrs: { 'data-edit-boundary': '', style: `height: ${boundary.height}px` } };
    marks.splice(after < 0 ? marks.length : after, 0, mark);
  }
  return { marks, near: nodes, drawn };
}

const makeDecorations = (doc: PMNode, marks: readonly WindowMark[]) =>
  DecorationSet.create(
    doc,
    marks.map((mark) => Decoration.node(mark.from, mark.to, mark.attrs)),
  );

const drawnNear = (near: ReadonlySet<PMNode> | null, node: PMNode) => near === null || near.has(node);

/** The elements drawn with their text, by identity and with their positions; null when every element is. */
type Drawn = { near: ReadonlySet<PMNode>; drawn: readonly DrawnAt[] } | null;

/** Elements going far that are looked up one by one; past that the whole script is walked. */
const farLookups = 8;

/**
 * The positions of the elements whose drawing changes from `before` to `after`, found from the
 * two drawn lists alone: those coming near are in `after`, those going far were in `before` at
 * positions the change maps. Null when that does not apply (several steps can move an element
 * apart from its mapped place, and many going far are cheaper to find in one walk).
 */
function flipsAround(doc: PMNode, tr: Transaction, before: NonNullable<Drawn>, after: NonNullable<Drawn>): number[] | null {
  if (tr.steps.length > 1) return null;
  const flips: number[] = [];
  for (const { pos, node } of after.drawn) if (!before.near.has(node)) flips.push(pos);
  let lookups = 0;
  for (const { pos, node } of before.drawn) {
    if (after.near.has(node)) continue;
    const mapped = tr.mapping.mapResult(pos, 1);
    if (mapped.deleted) continue;
    if (++lookups > farLookups) return null;
    if (doc.nodeAt(mapped.pos) === node) flips.push(mapped.pos);
  }
  return flips.sort((a, b) => a - b);
}

/** The positions of the elements whose drawing changes from `before` to `after`, in order. */
function flippedAt(doc: PMNode, tr: Transaction, before: Drawn, after: Drawn): number[] {
  if (before === after || (before !== null && after !== null && before.near === after.near)) return [];
  const around = before !== null && after !== null ? flipsAround(doc, tr, before, after) : null;
  if (around !== null) return around;
  const flips: number[] = [];
  forEachElement(doc, (node, pos) => {
    if (drawnNear(before?.near ?? null, node) !== drawnNear(after?.near ?? null, node)) flips.push(pos);
  });
  return flips;
}

const isFlip = (spec: { windowFlip?: boolean }) => spec.windowFlip === true;

/**
 * The decorations with one more on each element whose drawing changes from `before` to `after`, or
 * null when none does. An element not in `before` counts as drawn empty there: its view may hold
 * an equal node drawn empty, which the view would keep without an update. While typing in one
 * element, its node is new on every key: the earlier state's marks, mapped, are those marks
 * already when `decorations` are the earlier ones carried over (adding to a set walks the script).
 */
function flipped(doc: PMNode, tr: Transaction, decorations: DecorationSet, carried: boolean, previous: WindowState, before: Drawn, after: Drawn): DecorationSet | null {
  const at = flippedAt(doc, tr, before, after);
  if (at.length === 0) return null;
  if (carried && previous.redraw !== null) {
    const mapped = tr.docChanged ? previous.redraw.map(tr.mapping, tr.doc) : previous.redraw;
    const flips = mapped.find(undefined, undefined, isFlip);
    if (flips.length === at.length && flips.every((flip, i) => flip.from === at[i] && flip.to === at[i]! + doc.nodeAt(at[i]!)!.nodeSize)) return mapped;
  }
  const spec = flipSpec();
  return decorations.add(
    doc,
    at.map((pos) => Decoration.node(pos, pos + doc.nodeAt(pos)!.nodeSize, {}, spec)),
  );
}

function sameAttrs(a: Record<string, string>, b: Record<string, string>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

/**
 * The previous decorations when they are the ones `marks` make: unchanged without a document
 * change, mapped through it otherwise (as typing inside an element does), where every mapped
 * decoration lands on its mark. Null when they have to be made anew.
 */
function reusedDecorations(previous: WindowState, tr: Transaction, marks: readonly WindowMark[]): DecorationSet | null {
  const before = previous.marks;
  if (before === null || before.length !== marks.length) return null;
  for (let i = 0; i < marks.length; i += 1) if (!sameAttrs(before[i]!.attrs, marks[i]!.attrs)) return null;
  if (!tr.docChanged) {
    for (let i = 0; i < marks.length; i += 1) if (before[i]!.from !== marks[i]!.from || before[i]!.to !== marks[i]!.to) return null;
    return previous.decorations;
  }
  const mapped = previous.decorations.map(tr.mapping, tr.doc);
  const found = mapped.find();
  if (found.length !== marks.length) return null;
  for (let i = 0; i < marks.length; i += 1) if (found[i]!.from !== marks[i]!.from || found[i]!.to !== marks[i]!.to) return null;
  return mapped;
}

/** The window that renders the elements `first` to `last` with the margin on each side. */
export function windowAround(doc: PMNode, first: number, last: number): WindowRange {
  const margin = Math.max(windowMargin, 2 * (last - first + 1));
  return { from: posOfIndex(doc, first - margin), to: posOfIndex(doc, last + margin) };
}

/** Whether the window shows `first` to `last` with at least half its margin to spare. */
export function windowCovers(doc: PMNode, range: WindowRange, first: number, last: number): boolean {
  const spare = Math.max(windowMargin, 2 * (last - first + 1)) / 2;
  const from = indexAt(doc, range.from);
  const to = indexAt(doc, range.to);
  return (from === 0 || from <= first - spare) && (to === elementCount(doc) - 1 || to >= last + spare);
}

/** The window before anything is measured: from the selection's head on, as far as a view shows. */
function firstWindow(state: { doc: PMNode; selection: Selection }): WindowRange {
  const head = indexAt(state.doc, state.selection.head);
  return windowAround(state.doc, head, Math.min(elementCount(state.doc) - 1, head + firstView));
}

/** The state a view opens with: windowed from the start where the browser can. */
export function initialWindow(state: { doc: PMNode; selection: Selection }, supported: boolean): WindowState {
  const off: WindowState = { enabled: supported, range: null, span: null, boundary: null, decorations: DecorationSet.empty, marks: null, near: null, drawn: null, redraw: null, slicedFrom: null };
  if (!supported || elementCount(state.doc) < windowedFrom) return off;
  const range = firstWindow(state);
  const { marks, near, drawn } = windowMarks(state, range, null);
  return { ...off, range, span: [indexAt(state.doc, range.from), indexAt(state.doc, range.to)], decorations: makeDecorations(state.doc, marks), marks, near, drawn };
}

/**
 * The indexes of the elements drawn outside the window before `tr` (kept around a selection) that
 * are the same nodes after it, for a window that stays where it was; none when there are more than
 * `lingerMax`.
 */
function lingeringAfter(tr: Transaction, previous: WindowState, doc: PMNode): number[] {
  const { range, drawn } = previous;
  if (range === null || drawn === null) return [];
  const found: number[] = [];
  for (const { pos, node } of drawn) {
    if (pos >= range.from && pos <= range.to) continue;
    const mapped = tr.docChanged ? tr.mapping.mapResult(pos, 1) : { pos, deleted: false };
    if (mapped.deleted || doc.nodeAt(mapped.pos) !== node) continue;
    if (found.length === lingerMax) return [];
    found.push(indexAt(doc, mapped.pos));
  }
  return found;
}

/**
 * The window's range mapped through a change. Elements inserted inside it join it up to
 * `windowMargin` more than it held (`extent`, its last minus its first element index): a paste
 * or a peer's run of thousands of elements would otherwise be drawn with their text, all of it
 * laid out in the change's task, though the page shows their first lines at most before it
 * scrolls to the caret.
 */
function mappedRange(tr: Transaction, range: WindowRange, extent: number | null, doc: PMNode): WindowRange {
  const mapped = { from: tr.mapping.map(range.from, -1), to: tr.mapping.map(range.to, 1) };
  if (extent === null) return mapped;
  const first = indexAt(doc, mapped.from);
  const most = extent + windowMargin;
  return indexAt(doc, mapped.to) - first <= most ? mapped : { from: mapped.from, to: posOfIndex(doc, first + most) };
}

const extentOf = (span: [number, number] | null) => (span === null ? null : span[1] - span[0]);

/** The extent `tr` adds to at most `windowMargin`: for a slice, the window's before the change it is a slice of. */
const extentHeld = (tr: Transaction, previous: WindowState) => (isRemoteSlice(tr) ? (previous.slicedFrom ?? extentOf(previous.span)) : extentOf(previous.span));

/**
 * The extent a sliced change's slices are held to after `tr`: the window's before the first slice,
 * kept through the slices and the changes between them that add or take no element (keys typed,
 * the caret moved). The last slice (the one whose ids are no longer held back), any other change
 * of elements and a window moved end it.
 */
function slicedFromAfter(tr: Transaction, previous: WindowState, moved: boolean): number | null {
  if (moved) return null;
  if (isRemoteSlice(tr)) return tr.getMeta(idsHeldMeta) === true ? extentHeld(tr, previous) : null;
  if (tr.docChanged && elementCount(tr.before) !== elementCount(tr.doc)) return null;
  return previous.slicedFrom;
}

/**
 * The state after a change written inside one element (typing), from the earlier one without
 * looking at any other element: every other element is the node it was, so the window, the kept
 * runs, the elements drawn and the marks stand where they stood, moved by the change, and the
 * written element's new node takes its old one's place. The written element is the one element
 * whose drawing counts as changed (its node is new), as the earlier state's redraw marks already.
 * Null when anything else changed, so that `windowApply` decides.
 */
export function windowAfterWriting(tr: Transaction, previous: WindowState, old: EditorState, state: EditorState): WindowState | null {
  const { range, span, near, drawn, marks, redraw } = previous;
  if (range === null || span === null || near === null || drawn === null || marks === null || redraw === null || !previous.enabled) return null;
  if (tr.getMeta(renderWindowKey) !== undefined) return null;
  const written = writtenElement(tr);
  if (written === null) return null;
  const { doc } = state;
  const was = elementAt(tr.before, written.index);
  const node = elementAt(doc, written.index);
  if (!node.isTextblock || was.type !== node.type) return null;
  // A change inside one element leaves every position in the element it was in, so the window's
  // ends and a selection that moved with the change stand at the elements they stood at.
  const mapped = { from: tr.mapping.map(range.from, -1), to: tr.mapping.map(range.to, 1) };
  const { head, anchor } = state.selection;
  const inWritten = (pos: number) => pos > written.pos && pos < written.pos + node.nodeSize;
  if (state.selection.eq(old.selection.map(doc, tr.mapping))) {
    if (!(written.index >= span[0] && written.index <= span[1]) && !inWritten(head) && !inWritten(anchor)) return null;
  } else {
    const runs = renderedRuns(doc, mapped, state.selection);
    const before = renderedRuns(old.doc, range, old.selection);
    if (runs.some(([first, last], i) => before[i]![0] !== first || before[i]![1] !== last)) return null;
    if (!runs.some(([first, last]) => written.index >= first && written.index <= last)) return null;
  }
  // Past `lingerMax` elements drawn outside the window, the full apply lets the lingering ones go.
  let outside = 0;
  for (const entry of drawn) if ((entry.pos < range.from || entry.pos > range.to) && entry.node !== was) outside += 1;
  if (outside > lingerMax) return null;
  let boundary = previous.boundary;
  if (boundary !== null) {
    boundary = { ...boundary, pos: tr.mapping.map(boundary.pos, 1) };
    if (boundary.pos !== written.pos || (!inWritten(head) && headElementPos(state) !== boundary.pos)) return null;
  }
  const nextRedraw = redraw.map(tr.mapping, doc);
  const flips = nextRedraw.find(undefined, undefined, isFlip);
  if (flips.length !== 1 || flips[0]!.from !== written.pos || flips[0]!.to !== written.pos + node.nodeSize) return null;
  const nextNear = new Set(near);
  nextNear.delete(was);
  nextNear.add(node);
  // Those before the written element stand where they stood, as the same entries.
  const nextDrawn = drawn.map((entry) => (entry.pos < written.pos ? entry : entry.node === was ? { pos: written.pos, node } : { pos: tr.mapping.map(entry.pos, 1), node: entry.node }));
  const nextMarks = marks.map((mark) => {
    const from = tr.mapping.map(mark.from, 1);
    return { from, to: from + (from === written.pos ? node.nodeSize : mark.to - mark.from), attrs: mark.attrs };
  });
  return { enabled: true, range: mapped, span, boundary, decorations: previous.decorations.map(tr.mapping, doc), marks: nextMarks, near: nextNear, drawn: nextDrawn, redraw: nextRedraw, slicedFrom: previous.slicedFrom };
}

function apply(tr: Transaction, previous: WindowState, old: EditorState, state: EditorState): WindowState {
  return windowAfterWriting(tr, previous, old, state) ?? windowApply(tr, previous, old, state);
}

/** The state after any change, worked out from the window's range and the selection. */
export function windowApply(tr: Transaction, previous: WindowState, _old: EditorState, state: EditorState): WindowState {
  const meta = tr.getMeta(renderWindowKey) as WindowMeta | undefined;
  let { enabled, range } = previous;
  if (meta !== undefined && 'enabled' in meta) enabled = meta.enabled;
  if (meta !== undefined && 'range' in meta) range = meta.range;
  else if (range !== null && tr.docChanged) range = mappedRange(tr, range, extentHeld(tr, previous), state.doc);
  let boundary = meta !== undefined && 'boundary' in meta ? meta.boundary : previous.boundary;
  if (boundary !== null && tr.docChanged && meta === undefined) boundary = { ...boundary, pos: tr.mapping.map(boundary.pos, 1) };
  if (!enabled || elementCount(state.doc) < windowedFrom) range = null;
  // A script that grows long (as a shared document fills the view's first, empty one) is windowed at once.
  else if (range === null) range = firstWindow(state);
  // Only the element holding the caret is held, and only while its node keeps its type. A caret
  // moved elsewhere leaves it held until the view holds the caret's element in its place, in one
  // change: letting it go here would write to it with the caret's move, wherever it is.
  if (boundary !== null && (range === null || (headElementPos(state) !== boundary.pos && tr.docChanged) || !(state.doc.nodeAt(boundary.pos)?.isTextblock ?? false))) boundary = null;
  if (boundary !== null && tr.docChanged && tr.before.nodeAt(tr.mapping.invert().map(boundary.pos, 1))?.type !== state.doc.nodeAt(boundary.pos)?.type) boundary = null;
  if (range === previous.range && enabled === previous.enabled && boundary === previous.boundary && !tr.docChanged && !tr.selectionSet) return previous;
  const drawnBefore: Drawn = previous.near === null || previous.drawn === null ? null : { near: previous.near, drawn: previous.drawn };
  if (range === null) return { enabled, range, span: null, boundary: null, decorations: DecorationSet.empty, marks: null, near: null, drawn: null, redraw: flipped(state.doc, tr, DecorationSet.empty, false, previous, drawnBefore, null), slicedFrom: null };
  const span: [number, number] = [indexAt(state.doc, range.from), indexAt(state.doc, range.to)];
  const same = previous.span !== null && previous.span[0] === span[0] && previous.span[1] === span[1];
  const moved = previous.range === null || (meta !== undefined && 'range' in meta);
  const lingering = moved ? [] : lingeringAfter(tr, previous, state.doc);
  let { marks, near, drawn } = windowMarks(state, range, boundary, lingering);
  // An element left held by the caret goes with the elements drawn around it.
  if (boundary !== null && boundary.pos !== headElementPos(state) && !near.has(state.doc.nodeAt(boundary.pos)!)) {
    boundary = null;
    ({ marks, near, drawn } = windowMarks(state, range, boundary, lingering));
  }
  const reused = reusedDecorations(previous, tr, marks);
  const decorations = reused ?? makeDecorations(state.doc, marks);
  const redraw = flipped(state.doc, tr, decorations, reused !== null, previous, drawnBefore, { near, drawn });
  return { enabled, range, span: same ? previous.span : span, boundary, decorations, marks, near, drawn, redraw, slicedFrom: slicedFromAfter(tr, previous, moved) };
}

/**
 * The window's node views draw an element as its schema does where the window counts it near, and
 * without its text further off: an empty box at the height it had when last drawn, or before it
 * ever was, at the size its lines and page gaps take, kept up to date as its text and the gaps in
 * it change. Style and layout then cover the window alone. An element coming near, or holding a
 * remote caret, is drawn anew with its text. Nodes with a view of their own (images) keep theirs.
 */
const oneLine = sizeOf(1, { rows: 0, sheets: 0 });

/** What the node views and the window's view share: the heights last drawn, and the views drawn, also by the node each draws. */
export type Drawing = { measured: WeakMap<PMNode, number>; views: Set<DrawnView>; byNode: WeakMap<PMNode, DrawnView> };
type DrawnView = { dom: HTMLElement; node: () => PMNode; full: boolean; resize: () => void };


/** Whether a remote caret is drawn in the element (the remote cursors' widgets are keyed `caret-…`). */
function holdsRemoteCaret(inner: DecorationSource): boolean {
  let found = false;
  inner.forEachSet((set) => {
    if (!found) found = set.find(undefined, undefined, (spec: { key?: unknown }) => typeof spec.key === 'string' && spec.key.startsWith('caret-')).length > 0;
  });
  return found;
}

/**
 * The element of the view drawing `node` whose drawing flips (near to far or back), emptied and
 * set to the schema's drawing, for the view made in its place: that view cannot be updated and
 * goes with this update. Null when there is none. The editor's element then keeps its children:
 * in a script of thousands of elements, laying out after one was taken out or put in costs by the
 * elements after it, many times what a change inside one costs, and the window swaps a hundred
 * or more at each move.
 */
function reusedElement(drawing: Drawing, node: PMNode, full: boolean, view: EditorView, spec: { dom: globalThis.Node; contentDOM?: HTMLElement | undefined }): HTMLElement | null {
  const flipping = drawing.byNode.get(node);
  const fresh = spec.dom;
  if (flipping === undefined || flipping.full === full || flipping.node() !== node || !(fresh instanceof HTMLElement) || fresh.childNodes.length > 0) return null;
  if (spec.contentDOM !== undefined && spec.contentDOM !== fresh) return null;
  const dom = flipping.dom;
  if (!inViewTree(view, dom) || dom.nodeName !== fresh.nodeName) return null;
  dom.replaceChildren();
  for (const name of dom.getAttributeNames()) if (!fresh.hasAttribute(name)) dom.removeAttribute(name);
  for (const name of fresh.getAttributeNames()) dom.setAttribute(name, fresh.getAttribute(name)!);
  if (spec.contentDOM !== undefined) spec.contentDOM = dom;
  return dom;
}

/**
 * Whether `dom` is an element's DOM where this view draws elements: among the editor's own children,
 * or a group's. Anywhere else it belongs to another view, or to none any more.
 */
function inViewTree(view: EditorView, dom: HTMLElement): boolean {
  const parent = dom.parentNode;
  if (parent === view.dom) return true;
  return parent !== null && parent.parentNode === view.dom && isGrouped(view.state.doc);
}

function sizedViews(profile: ResolvedProfile | undefined, drawing: Drawing): Record<string, NodeViewConstructor> {
  const lines = new WeakMap<PMNode, number>();
  const linesOf = (node: PMNode) => {
    let count = lines.get(node);
    if (count === undefined) {
      count = elementLines(node, profile);
      lines.set(node, count);
    }
    return count;
  };
  const windowed = (view: EditorView) => renderWindowKey.getState(view.state)?.range != null;
  // Whether an element is drawn with its text: anything but text outside a window, near or holding
  // a remote caret. The view holds the state being drawn while it creates and updates node views.
  const drawnFull = (node: PMNode, view: EditorView, inner: DecorationSource) => {
    const window = renderWindowKey.getState(view.state);
    return !node.isTextblock || window?.range == null || drawnNear(window.near, node) || holdsRemoteCaret(inner);
  };
  const create = (node: PMNode, view: EditorView, _getPos: () => number | undefined, _outer: readonly Decoration[], inner: DecorationSource): NodeView => {
    const full = drawnFull(node, view, inner);
    const spec = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node));
    const dom = reusedElement(drawing, node, full, view, spec) ?? (spec.dom as HTMLElement);
    let drawn = node;
    let size = '';
    let gaps = inner;
    const resize = () => {
      if (!node.isTextblock || !windowed(view)) return;
      const height = full ? undefined : drawing.measured.get(drawn);
      const now = height === undefined ? sizeOf(linesOf(drawn), gapExtent(gaps)) : `${height}px`;
      // One line is what the style sheet gives an element without a size.
      if (now === size || (size === '' && now === oneLine)) return;
      size = now;
      dom.style.setProperty('--window-size', size);
    };
    resize();
    // Without its content the element holds no text: the empty hole of its schema drawing stays empty.
    if (!full) dom.setAttribute('data-window-empty', '');
    const entry: DrawnView = { dom, node: () => drawn, full, resize };
    drawing.views.add(entry);
    drawing.byNode.set(node, entry);
    return {
      dom,
      ...(full && spec.contentDOM !== undefined ? { contentDOM: spec.contentDOM as HTMLElement } : {}),
      // As the view's own drawing does, with the size brought along; runs while the view writes the DOM.
      update(next, _decorations, nextInner) {
        if (!next.sameMarkup(drawn)) return false;
        if (drawnFull(next, view, nextInner) !== full) return false;
        drawn = next;
        drawing.byNode.set(next, entry);
        gaps = nextInner;
        resize();
        return true;
      },
      destroy() {
        drawing.views.delete(entry);
        if (drawing.byNode.get(drawn) === entry) drawing.byNode.delete(drawn);
      },
      ...(full ? {} : { ignoreMutation: () => true, stopEvent: () => false }),
    };
  };
  return Object.fromEntries(elementTypes.map((name) => [name, create]));
}

/** Keeps the heights of the elements drawn with their text, laid out now: those the window leaves are drawn empty at them. */
function measureDrawn(drawing: Drawing): void {
  for (const entry of drawing.views) if (entry.full && entry.dom.isConnected) drawing.measured.set(entry.node(), entry.dom.getBoundingClientRect().height);
}

/** The first child of `parent` whose box reaches below `y` (binary search over the laid-out children). */
function childAt(parent: Element, y: number): Element | null {
  const children = parent.children;
  let low = 0;
  let high = children.length - 1;
  if (high < 0) return null;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (children[mid]!.getBoundingClientRect().bottom < y) low = mid + 1;
    else high = mid;
  }
  return children[low]!;
}

/**
 * The index of the first element whose box reaches below `y`: among the editor's children, or in
 * a grouped script, among the children of the first group reaching below it. Null with nothing drawn.
 */
function elementIndexAtY(view: EditorView, y: number): number | null {
  let found = childAt(view.dom, y);
  if (found !== null && isGrouped(view.state.doc)) found = childAt(found, y) ?? found;
  return found === null ? null : indexAt(view.state.doc, view.posAtDOM(found, 0));
}

/**
 * The reader's place: the element at the top of the scrolling canvas, how far (px) the canvas's
 * top stands into it and the element's height then.
 */
export type ScrollAnchor = { index: number; into: number; height: number };

/**
 * The scroll top that puts the anchor's element back under the canvas's top, given where that
 * element stands now (its top relative to the canvas's top, and its height): the distance into
 * it grows and shrinks with the element, as its lines rewrap at another width or zoom.
 */
export function anchoredScrollTop(anchor: ScrollAnchor, scrollTop: number, elementTop: number, elementHeight: number): number {
  const into = anchor.into > 0 && anchor.height > 0 && elementHeight > 0 ? (anchor.into * elementHeight) / anchor.height : anchor.into;
  return Math.max(0, scrollTop + elementTop + into);
}

/** `profile` gives the line widths of the sizes elements skip at before they are laid out. */
export function renderWindowPlugin(profile?: ResolvedProfile): Plugin<WindowState> {
  const drawing: Drawing = { measured: new WeakMap(), views: new Set(), byNode: new WeakMap() };
  return new Plugin<WindowState>({
    key: renderWindowKey,
    state: {
      init: (_config, state) => initialWindow(state, windowSupported()),
      apply,
    },
    props: {
      nodeViews: windowSupported() ? sizedViews(profile, drawing) : {},
      decorations: (state) => {
        const window = renderWindowKey.getState(state);
        return window?.redraw ?? window?.decorations;
      },
      attributes: (state): Record<string, string> => (renderWindowKey.getState(state)?.range != null ? { 'data-windowed': '' } : {}),
      handleKeyDown(view, event) {
        // A page up or down from the window's edge lands on elements drawn with their text.
        if ((event.key === 'PageDown' || event.key === 'PageUp') && !event.ctrlKey && !event.metaKey && !event.altKey) {
          const range = renderWindowKey.getState(view.state)?.range;
          if (range == null) return false;
          const { doc } = view.state;
          const head = indexAt(doc, view.state.selection.head);
          const [first, last] = event.key === 'PageDown' ? [head, Math.min(elementCount(doc) - 1, head + firstView)] : [Math.max(0, head - firstView), head];
          if (windowCovers(doc, range, first, last)) return false;
          measureDrawn(drawing);
          view.dispatch(view.state.tr.setMeta(renderWindowKey, { range: windowAround(doc, first, last) }).setMeta('addToHistory', false));
          return false;
        }
        // The skipped elements take no caret, so the jumps to either end of the script are ours.
        if (!(event.ctrlKey || event.metaKey) || event.altKey || (event.key !== 'Home' && event.key !== 'End')) return false;
        if (renderWindowKey.getState(view.state)?.range == null) return false;
        const { doc, selection } = view.state;
        const end = event.key === 'Home' ? Selection.atStart(doc) : Selection.atEnd(doc);
        const target = event.shiftKey ? TextSelection.between(selection.$anchor, end.$head) : end;
        view.dispatch(view.state.tr.setSelection(target).scrollIntoView());
        return true;
      },
    },
    view(view) {
      if (!windowSupported()) return {};
      let scroller: HTMLElement | null = null;
      let frame: number | null = null;
      let width = -1;
      let live = true;
      const dispatch = (meta: WindowMeta) => {
        if (live && !view.isDestroyed) view.dispatch(view.state.tr.setMeta(renderWindowKey, meta).setMeta('addToHistory', false));
      };
      const visible = (): [number, number] | null => {
        const box = scroller?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight };
        const top = elementIndexAtY(view, box.top);
        const bottom = elementIndexAtY(view, box.bottom);
        return top === null || bottom === null ? null : [top, bottom];
      };
      const follow = () => {
        const state = renderWindowKey.getState(view.state);
        if (!live || view.isDestroyed || hidden || state?.enabled !== true || elementCount(view.state.doc) < windowedFrom) return;
        const shown = visible();
        if (shown === null) return;
        if (state.range !== null && windowCovers(view.state.doc, state.range, shown[0], shown[1])) return;
        measureDrawn(drawing);
        dispatch({ range: windowAround(view.state.doc, shown[0], shown[1]) });
      };
      // After the text column changes width the remembered heights are wrong: the elements drawn
      // empty take their lines' size again, and the window follows what is seen once laid out.
      const forget = () => {
        if (frame !== null) cancelAnimationFrame(frame);
        drawing.measured = new WeakMap();
        for (const entry of drawing.views) if (!entry.full) entry.resize();
        frame = requestAnimationFrame(() => {
          frame = requestAnimationFrame(() => {
            frame = null;
            if (!live || view.isDestroyed) return;
            follow();
          });
        });
      };
      // The reader's place, read as the canvas scrolls while the page keeps its width, and put back
      // after the page was laid out at another width (a resized window, a zoom, a panel opened or
      // closed, the editor shown again after another view): the lines rewrap, the elements drawn
      // empty take other sizes and the window moves, and without it the scroll top stays where it
      // was, over another part of the script. Kept over the frames until nothing moves any more, or
      // until the user scrolls, clicks or types.
      let anchor: ScrollAnchor | null = null;
      let boxWidth = -1;
      let hidden = false;
      let keeping: (() => void) | null = null;
      const readAnchor = (): ScrollAnchor | null => {
        if (scroller === null) return null;
        const top = scroller.getBoundingClientRect().top;
        const index = elementIndexAtY(view, top);
        const dom = index === null ? null : view.nodeDOM(elementPos(view.state.doc, index));
        if (index === null || !(dom instanceof HTMLElement)) return null;
        const box = dom.getBoundingClientRect();
        return { index, into: top - box.top, height: box.height };
      };
      const restore = (): boolean => {
        if (anchor === null || scroller === null || anchor.index >= elementCount(view.state.doc)) return false;
        const dom = view.nodeDOM(elementPos(view.state.doc, anchor.index));
        if (!(dom instanceof HTMLElement)) return false;
        const box = dom.getBoundingClientRect();
        const target = anchoredScrollTop(anchor, scroller.scrollTop, box.top - scroller.getBoundingClientRect().top, box.height);
        if (Math.abs(target - scroller.scrollTop) <= 0.5) return false;
        scroller.scrollTop = target;
        return Math.abs(target - scroller.scrollTop) <= 1;
      };
      const keep = () => {
        if (anchor === null || scroller === null) return;
        keeping?.();
        const stop = holdOnFrames(scroller, () => (!live || view.isDestroyed ? 'gone' : restore() ? 'moved' : 'still'), 2000, () => {
          if (keeping === stop) keeping = null;
        });
        keeping = stop;
        restore();
      };
      const onScroll = () => {
        follow();
        // A scroll while the page waits to be laid out at another width (the browser keeping its
        // scroll top in range as the script grew shorter) is no place the reader chose.
        if (keeping === null && !hidden && boxWidth > 0 && Math.abs(view.dom.getBoundingClientRect().width - boxWidth) < 0.5) anchor = readAnchor() ?? anchor;
      };
      // The observed width, not the element's: reading that lays the page out again when an
      // observer before this one changed it. Only the editor's element is observed. A hidden
      // editor (another view shown) keeps what it measured for the width it comes back at.
      const resized = new ResizeObserver((entries) => {
        const entry = entries.at(-1)!;
        const now = entry.contentRect.width;
        boxWidth = entry.borderBoxSize?.[0]?.inlineSize ?? view.dom.getBoundingClientRect().width;
        if (now === 0) {
          hidden = true;
          keeping?.();
          return;
        }
        const shown = hidden;
        hidden = false;
        if (now === width) {
          if (shown) keep();
          return;
        }
        const first = width < 0;
        width = now;
        if (first) return;
        forget();
        keep();
      });
      const listen = (found: HTMLElement | null) => {
        scroller = found;
        (scroller ?? window).addEventListener('scroll', onScroll, { passive: true });
      };
      // Without an editor region the scrolling ancestor is looked up by its style, which is
      // worked out for the whole document then: after the first frame, not while it is drawn.
      let looking = false;
      const attach = () => {
        if (scroller !== null || looking || !view.dom.isConnected) return;
        const canvas = editorCanvas(view);
        if (canvas !== null) return listen(canvas);
        looking = true;
        requestAnimationFrame(() => {
          setTimeout(() => {
            if (!live || view.isDestroyed) return;
            listen(scrollParent(view.dom));
            follow();
          });
        });
      };
      // Holds the caret's element at its height, or lets it go when its last line moved or its
      // element was drawn anew; measured in a microtask, after the view has written the change.
      let held: Element | null = null;
      let measuring = false;
      const lastLineTop = (pos: number, element: Element) => {
        const node = view.state.doc.nodeAt(pos);
        if (node === null) return null;
        return view.coordsAtPos(pos + node.nodeSize - 1, 1).top - element.getBoundingClientRect().top;
      };
      // Nothing is measured before the first frame is painted: that would lay the script out twice.
      let painted = false;
      // Whether the held element's last line moved is read in the next frame, before it is laid
      // out and painted, once however many keys came in it: read in every update, it asked for a
      // layout per transaction, between the view's writes to the DOM.
      let lineCheck: number | null = null;
      const checkLine = () => {
        lineCheck = null;
        if (measuring || !live || view.isDestroyed) return;
        const boundary = renderWindowKey.getState(view.state)?.boundary;
        const pos = headElementPos(view.state);
        const element = view.nodeDOM(pos);
        if (boundary == null || boundary.pos !== pos || held !== element || !(element instanceof HTMLElement)) return;
        const line = lastLineTop(pos, element);
        if (line !== null && Math.abs(line - boundary.lastLine) < 0.5) return;
        measure(pos, element);
      };
      const hold = () => {
        const state = renderWindowKey.getState(view.state);
        if (!painted || measuring || !live || view.isDestroyed || state?.range == null) return;
        const pos = headElementPos(view.state);
        const element = view.nodeDOM(pos);
        const boundary = state.boundary;
        if (!(element instanceof HTMLElement) || !(view.state.doc.nodeAt(pos)?.isTextblock ?? false)) {
          // The caret left a held element for one that cannot be held: that one is let go.
          if (boundary !== null) letGo();
          return;
        }
        if (boundary !== null && boundary.pos === pos && held === element) {
          lineCheck ??= requestAnimationFrame(checkLine);
          return;
        }
        measure(pos, element);
      };
      // Held as the caret comes to it, an element keeps the height it is laid out at, and the one
      // the caret left takes the height it was held at: nothing on the page moves, and ProseMirror's
      // scroll keeping, which would lay the script out again to find where the page stands, is left
      // out of these changes.
      const holdAs = (boundary: EditBoundary | null) => {
        if (live && !view.isDestroyed) withoutScrollKeeping(view.dom, () => dispatch({ boundary }));
      };
      function letGo() {
        measuring = true;
        queueMicrotask(() => {
          measuring = false;
          if (!live || view.isDestroyed || renderWindowKey.getState(view.state)?.boundary == null) return;
          held = null;
          holdAs(null);
        });
      }
      function measure(pos: number, element: HTMLElement) {
        measuring = true;
        queueMicrotask(() => {
          measuring = false;
          if (!live || view.isDestroyed) return;
          // The element held is measured again once let go (its height changes then, and the
          // scroll is kept); another one held before is let go as this one is held.
          if (renderWindowKey.getState(view.state)?.boundary?.pos === pos) {
            held = null;
            dispatch({ boundary: null });
            return;
          }
          const now = headElementPos(view.state);
          const target = view.nodeDOM(now);
          if (now !== pos || target !== element) return;
          const line = lastLineTop(pos, element);
          if (line === null) return;
          held = element;
          holdAs({ pos, height: element.getBoundingClientRect().height, lastLine: line });
        });
      }
      attach();
      resized.observe(view.dom);
      // The window follows what is seen once the first frame has laid it out.
      let opening: number | null = requestAnimationFrame(() => {
        opening = null;
        setTimeout(() => {
          painted = true;
          follow();
        });
      });
      return {
        update(_view, previous) {
          attach();
          hold();
          // A caret put elsewhere (a jump to a scene, a match found) goes to its own place, also
          // while the editor is hidden (a scene opened from another view).
          if (!view.state.selection.eq(previous.selection)) {
            keeping?.();
            if (hidden) anchor = null;
          }
        },
        destroy() {
          live = false;
          if (frame !== null) cancelAnimationFrame(frame);
          if (opening !== null) cancelAnimationFrame(opening);
          if (lineCheck !== null) cancelAnimationFrame(lineCheck);
          keeping?.();
          resized.disconnect();
          (scroller ?? window).removeEventListener('scroll', onScroll);
        },
      };
    },
  });
}
