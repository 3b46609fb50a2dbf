/**
 * The render window: on a long script only the elements around the visible part of the canvas
 * and around the selection are rendered; the others skip their contents (content-visibility:
 * hidden). An element skips at the size it had when last rendered, or, before it ever was, at the
 * size its lines and page gaps take (drawn by the window's node views): the first frame lays out
 * the window alone. After the text column changes width, the remembered sizes are dropped for
 * those. Where the browser lacks content-visibility or the remembered intrinsic size, nothing
 * is skipped.
 */
import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type DecorationSource, type EditorView, type NodeView, type NodeViewConstructor } from '@tiptap/pm/view';
import { elementTypes } from '../../screenplay/contentSchema';
import type { ResolvedProfile } from '../../screenplay/profiles';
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

type WindowState = { enabled: boolean; range: WindowRange | null; span: [number, number] | null; boundary: EditBoundary | null; decorations: DecorationSet };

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

export function windowSupported(): boolean {
  return typeof CSS !== 'undefined' && CSS.supports('content-visibility', 'hidden') && CSS.supports('contain-intrinsic-size', 'auto 1px');
}

/** The position before the top-level element at `index`, clamped to the document. */
function posOfIndex(doc: PMNode, index: number): number {
  const last = Math.max(0, Math.min(index, doc.childCount - 1));
  let pos = 0;
  for (let i = 0; i < last; i += 1) pos += doc.child(i).nodeSize;
  return pos;
}

const indexAt = (doc: PMNode, pos: number) => doc.resolve(Math.max(0, Math.min(pos, doc.content.size))).index(0);

/** The element indexes the window and the selection keep rendered, as sorted runs [first, last]. */
export function renderedRuns(doc: PMNode, range: WindowRange, selection: Selection): [number, number][] {
  const runs: [number, number][] = [[indexAt(doc, range.from), indexAt(doc, range.to)]];
  const head = indexAt(doc, selection.head);
  runs.push([Math.max(0, head - caretReach), Math.min(doc.childCount - 1, head + caretReach)]);
  const anchor = indexAt(doc, selection.anchor);
  runs.push([anchor, anchor]);
  return runs;
}

/** The position before the top-level element that holds the selection's head. */
export function headElementPos(state: { doc: PMNode; selection: Selection }): number {
  const $head = state.selection.$head;
  return $head.posAtIndex($head.index(0), 0);
}

function decorationsOf(state: { doc: PMNode; selection: Selection }, range: WindowRange, boundary: EditBoundary | null): DecorationSet {
  const { doc } = state;
  const [window, ...kept] = renderedRuns(doc, range, state.selection);
  const decorations: Decoration[] = [];
  const mark = (index: number, attrs: Record<string, string>) => {
    const pos = posOfIndex(doc, index);
    decorations.push(Decoration.node(pos, pos + doc.child(index).nodeSize, attrs));
  };
  mark(window![0], { 'data-window-start': '' });
  mark(window![1], { 'data-window-end': '' });
  const keep = new Set<number>();
  for (const [first, last] of kept) for (let i = first; i <= last; i += 1) if (i < window![0] || i > window![1]) keep.add(i);
  for (const index of [...keep].sort((a, b) => a - b)) mark(index, { 'data-window-keep': '' });
  if (boundary !== null) {
    const node = doc.nodeAt(boundary.pos);
    if (node !== null) decorations.push(Decoration.node(boundary.pos, boundary.pos + node.nodeSize, { 'data-edit-boundary': '', style: `height: ${boundary.height}px` }));
  }
  return DecorationSet.create(doc, decorations);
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
  return (from === 0 || from <= first - spare) && (to === doc.childCount - 1 || to >= last + spare);
}

/** The window before anything is measured: from the selection's head on, as far as a view shows. */
function firstWindow(state: { doc: PMNode; selection: Selection }): WindowRange {
  const head = indexAt(state.doc, state.selection.head);
  return windowAround(state.doc, head, Math.min(state.doc.childCount - 1, head + firstView));
}

/** The state a view opens with: windowed from the start where the browser can. */
export function initialWindow(state: { doc: PMNode; selection: Selection }, supported: boolean): WindowState {
  const off: WindowState = { enabled: supported, range: null, span: null, boundary: null, decorations: DecorationSet.empty };
  if (!supported || state.doc.childCount < windowedFrom) return off;
  const range = firstWindow(state);
  return { ...off, range, span: [indexAt(state.doc, range.from), indexAt(state.doc, range.to)], decorations: decorationsOf(state, range, null) };
}

function apply(tr: Transaction, previous: WindowState, _old: EditorState, state: EditorState): WindowState {
  const meta = tr.getMeta(renderWindowKey) as WindowMeta | undefined;
  let { enabled, range } = previous;
  if (meta !== undefined && 'enabled' in meta) enabled = meta.enabled;
  if (meta !== undefined && 'range' in meta) range = meta.range;
  else if (range !== null && tr.docChanged) range = { from: tr.mapping.map(range.from, -1), to: tr.mapping.map(range.to, 1) };
  let boundary = meta !== undefined && 'boundary' in meta ? meta.boundary : previous.boundary;
  if (boundary !== null && tr.docChanged && meta === undefined) boundary = { ...boundary, pos: tr.mapping.map(boundary.pos, 1) };
  if (!enabled || state.doc.childCount < windowedFrom) range = null;
  // A script that grows long (as a shared document fills the view's first, empty one) is windowed at once.
  else if (range === null) range = firstWindow(state);
  // Only the element holding the caret is held, and only while its node keeps its type.
  if (boundary !== null && (range === null || headElementPos(state) !== boundary.pos || !(state.doc.nodeAt(boundary.pos)?.isTextblock ?? false))) boundary = null;
  if (boundary !== null && tr.docChanged && tr.before.nodeAt(tr.mapping.invert().map(boundary.pos, 1))?.type !== state.doc.nodeAt(boundary.pos)?.type) boundary = null;
  if (range === previous.range && enabled === previous.enabled && boundary === previous.boundary && !tr.docChanged && !tr.selectionSet) return previous;
  if (range === null) return { enabled, range, span: null, boundary: null, decorations: DecorationSet.empty };
  const span: [number, number] = [indexAt(state.doc, range.from), indexAt(state.doc, range.to)];
  const same = previous.span !== null && previous.span[0] === span[0] && previous.span[1] === span[1];
  return { enabled, range, span: same ? previous.span : span, boundary, decorations: decorationsOf(state, range, boundary) };
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at !== null; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return at;
  }
  return null;
}

/** The scrolling canvas of the editor: its region where the view has one, read without styles. */

/**
 * The window's node views draw an element as its schema does and give it the size it skips at
 * before it was ever laid out, kept up to date as its text and the gaps in it change. Nodes with
 * a view of their own (images) keep theirs.
 */
const oneLine = sizeOf(1, { rows: 0, sheets: 0 });

function sizedViews(profile: ResolvedProfile | undefined): Record<string, NodeViewConstructor> {
  const lines = new WeakMap<PMNode, number>();
  const linesOf = (node: PMNode) => {
    let count = lines.get(node);
    if (count === undefined) {
      count = elementLines(node, profile);
      lines.set(node, count);
    }
    return count;
  };
  const create = (node: PMNode, view: EditorView, _getPos: () => number | undefined, _outer: readonly Decoration[], inner: DecorationSource): NodeView => {
    const { dom, contentDOM } = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node));
    let drawn = node;
    let size = '';
    const resize = (inner: DecorationSource) => {
      if (!node.isTextblock || renderWindowKey.getState(view.state)?.enabled !== true || view.state.doc.childCount < windowedFrom) return;
      const now = sizeOf(linesOf(drawn), gapExtent(inner));
      // One line is what the style sheet gives an element without a size.
      if (now === size || (size === '' && now === oneLine)) return;
      size = now;
      dom.style.setProperty('--window-size', size);
    };
    resize(inner);
    return {
      dom,
      ...(contentDOM === undefined ? {} : { contentDOM }),
      // As the view's own drawing does, with the size brought along; runs while the view writes the DOM.
      update(next, _decorations, nextInner) {
        if (!next.sameMarkup(drawn)) return false;
        drawn = next;
        resize(nextInner);
        return true;
      },
    };
  };
  return Object.fromEntries(elementTypes.map((name) => [name, create]));
}

/** The first child of `parent` whose box reaches below `y` (binary search over the laid-out children). */
function childAt(parent: HTMLElement, y: number): Element | null {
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

/** `profile` gives the line widths of the sizes elements skip at before they are laid out. */
export function renderWindowPlugin(profile?: ResolvedProfile): Plugin<WindowState> {
  return new Plugin<WindowState>({
    key: renderWindowKey,
    state: {
      init: (_config, state) => initialWindow(state, windowSupported()),
      apply,
    },
    props: {
      nodeViews: windowSupported() ? sizedViews(profile) : {},
      decorations: (state) => renderWindowKey.getState(state)?.decorations,
      attributes: (state): Record<string, string> => (renderWindowKey.getState(state)?.range != null ? { 'data-windowed': '' } : {}),
      handleKeyDown(view, event) {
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
        const top = childAt(view.dom, box.top);
        const bottom = childAt(view.dom, box.bottom);
        if (top === null || bottom === null) return null;
        const { doc } = view.state;
        return [indexAt(doc, view.posAtDOM(top, 0)), indexAt(doc, view.posAtDOM(bottom, 0))];
      };
      const follow = () => {
        const state = renderWindowKey.getState(view.state);
        if (!live || view.isDestroyed || state?.enabled !== true || view.state.doc.childCount < windowedFrom) return;
        const shown = visible();
        if (shown === null) return;
        if (state.range !== null && windowCovers(view.state.doc, state.range, shown[0], shown[1])) return;
        dispatch({ range: windowAround(view.state.doc, shown[0], shown[1]) });
      };
      // After the text column changes width the remembered sizes are wrong: for a frame the
      // elements forget them, and those not rendered skip at their lines' size again.
      const forget = () => {
        if (frame !== null) cancelAnimationFrame(frame);
        view.dom.setAttribute('data-window-forget', '');
        frame = requestAnimationFrame(() => {
          frame = requestAnimationFrame(() => {
            frame = null;
            if (!live || view.isDestroyed) return;
            view.dom.removeAttribute('data-window-forget');
            follow();
          });
        });
      };
      const onScroll = () => follow();
      const resized = new ResizeObserver(() => {
        const now = view.dom.clientWidth;
        if (now === width) return;
        const first = width < 0;
        width = now;
        if (!first) forget();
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
      // An element that was laid out and then skips its contents keeps costing the browser on
      // every layout; taken out of the layout once (display: none) and back, it costs nothing,
      // and keeps its remembered height. Done in one task, so nothing is painted in between.
      // Only a window that moves leaves laid-out elements behind; the first one starts on elements
      // drawn skipped.
      let settled: [number, number] | null = renderWindowKey.getState(view.state)?.span ?? null;
      const settle = () => {
        const span = renderWindowKey.getState(view.state)?.span ?? null;
        if (span === settled) return;
        const moved = settled !== null;
        settled = span;
        if (span === null || !moved) return;
        const scrolling = scroller ?? document.scrollingElement;
        const top = scrolling?.scrollTop ?? 0;
        view.dom.setAttribute('data-window-settle', '');
        void view.dom.offsetHeight;
        view.dom.removeAttribute('data-window-settle');
        void view.dom.offsetHeight;
        if (scrolling !== null && scrolling.scrollTop !== top) scrolling.scrollTop = top;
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
      const hold = () => {
        const state = renderWindowKey.getState(view.state);
        if (measuring || !live || view.isDestroyed || state?.range == null) return;
        const pos = headElementPos(view.state);
        const element = view.nodeDOM(pos);
        if (!(element instanceof HTMLElement) || !(view.state.doc.nodeAt(pos)?.isTextblock ?? false)) return;
        const boundary = state.boundary;
        if (boundary !== null && boundary.pos === pos && held === element) {
          const line = lastLineTop(pos, element);
          if (line !== null && Math.abs(line - boundary.lastLine) < 0.5) return;
        }
        measuring = true;
        queueMicrotask(() => {
          measuring = false;
          if (!live || view.isDestroyed) return;
          if (renderWindowKey.getState(view.state)?.boundary != null) {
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
          dispatch({ boundary: { pos, height: element.getBoundingClientRect().height, lastLine: line } });
        });
      };
      attach();
      resized.observe(view.dom);
      // The window follows what is seen once the first frame has laid it out.
      let opening: number | null = requestAnimationFrame(() => {
        opening = null;
        setTimeout(follow);
      });
      return {
        update() {
          attach();
          settle();
          hold();
        },
        destroy() {
          live = false;
          if (frame !== null) cancelAnimationFrame(frame);
          if (opening !== null) cancelAnimationFrame(opening);
          resized.disconnect();
          (scroller ?? window).removeEventListener('scroll', onScroll);
        },
      };
    },
  });
}
