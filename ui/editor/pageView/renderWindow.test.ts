// @vitest-environment jsdom
import { Schema, type Node as PMNode } from '@tiptap/pm/model';
import { EditorState, TextSelection, type Transaction } from '@tiptap/pm/state';
import { DecorationSet, EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import fc from 'fast-check';
import { elementAt, elementCount, elementIndexAt, elementPos, forEachElement, isGrouped } from '../schema/elements';
import { groupSizes } from '../schema/groups';
import { groupedCopy, stubWindowSupport } from '../testing/grouped';
import { remoteSliceKey } from '../extensions/remoteSlices';
import { idsHeldMeta } from '../extensions/elementId';
import { anchoredScrollTop, caretReach, firstView, headElementPos, initialWindow, lingerMax, renderedRuns, renderWindowKey, renderWindowPlugin, windowAfterWriting, windowApply, windowAround, windowCovers, windowedFrom, windowMargin, type WindowState } from './renderWindow';

const schema = new Schema({
  nodes: {
    doc: { content: 'block+ | group+' },
    group: { content: 'block+', toDOM: () => ['div', 0] },
    text: { group: 'inline' },
    action: { group: 'block', content: 'inline*', attrs: { id: { default: null } }, toDOM: () => ['p', { 'data-element': 'action' }, 0] },
    scene_heading: { group: 'block', content: 'inline*', toDOM: () => ['p', { 'data-element': 'scene_heading' }, 0] },
  },
});
const shapes = [
  ['flat', false],
  ['in groups', true],
] as const;
/** `count` elements of their own ids, as the editor's children or in groups as built (64 each). */
const scriptOf = (count: number, grouped: boolean) => {
  const flat = schema.node('doc', null, Array.from({ length: count }, (_, i) => schema.node('action', { id: `e${i}` }, [schema.text(`line ${i}`)])));
  return grouped ? groupedCopy(flat, groupSizes(count)) : flat;
};
const posOf = elementPos;
/** The position at the end of the text of the element at `index`. */
const endOf = (doc: PMNode, index: number) => posOf(doc, index) + elementAt(doc, index).nodeSize - 1;
const caretIn = (doc: PMNode, index: number) => TextSelection.create(doc, posOf(doc, index) + 2);

/** Which elements the page style renders, read from the decorations as the style sheet reads the attributes. */
function rendered(state: EditorState): boolean[] {
  // Without a window the root carries no windowed attribute, and every element renders.
  if (renderWindowKey.getState(state)!.range === null) return Array.from({ length: elementCount(state.doc) }, () => true);
  const marks = new Map<number, Record<string, string>>();
  for (const decoration of renderWindowKey.getState(state)!.decorations.find()) {
    // Every mark sits exactly on one element, never on a group.
    const index = elementIndexAt(state.doc, decoration.from);
    expect(decoration.from).toBe(posOf(state.doc, index));
    expect(decoration.to).toBe(decoration.from + elementAt(state.doc, index).nodeSize);
    marks.set(index, { ...marks.get(index), ...(decoration as unknown as { type: { attrs: Record<string, string> } }).type.attrs });
  }
  const result: boolean[] = [];
  let inside = false;
  for (let i = 0; i < elementCount(state.doc); i += 1) {
    const attrs = marks.get(i) ?? {};
    if ('data-window-start' in attrs) inside = true;
    result.push(inside || 'data-window-keep' in attrs);
    if ('data-window-end' in attrs) inside = false;
  }
  return result;
}

describe.each(shapes)('render window, %s', (_shape, grouped) => {
  const script = (count: number) => scriptOf(count, grouped);
  const count = windowedFrom + 200;
  const start = () => {
    const doc = script(count);
    expect(isGrouped(doc)).toBe(grouped);
    let state = EditorState.create({ doc, plugins: [renderWindowPlugin()], selection: caretIn(doc, 300) });
    state = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
    return state.apply(state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, 280, 320) }));
  };
  const edits: [string, (state: EditorState) => Transaction, number[]][] = [
    ['types at the caret', (state) => state.tr.insertText('abc'), [300]],
    ['splits the caret element', (state) => state.tr.split(state.selection.head), [300, 301]],
    ['deletes across the window start', (state) => state.tr.delete(posOf(state.doc, 150), posOf(state.doc, 250)), [200]],
    ['jumps to the end of the script', (state) => state.tr.setSelection(caretIn(state.doc, count - 1)), [count - 1]],
    [
      'selects from far before to far after the window',
      (state) => state.tr.setSelection(TextSelection.create(state.doc, posOf(state.doc, 10) + 1, posOf(state.doc, 500) + 1)),
      [10, 500],
    ],
  ];

  it.each(edits)('%s: the window stays on element bounds and the selection stays rendered', (_name, edit, expected) => {
    const before = start();
    const shown = rendered(before);
    expect(shown.filter(Boolean).length).toBeLessThan(count / 2);
    const state = before.apply(edit(before));
    const after = rendered(state);
    for (const index of expected) expect(after[index]).toBe(true);
    const head = elementIndexAt(state.doc, state.selection.head);
    for (let i = Math.max(0, head - caretReach); i <= Math.min(elementCount(state.doc) - 1, head + caretReach); i += 1) expect(after[i]).toBe(true);
    // The mapped window equals one laid afresh over the same elements.
    const fresh = EditorState.create({ doc: state.doc, selection: state.selection, plugins: [renderWindowPlugin()] });
    const range = renderWindowKey.getState(state)!.range!;
    let laid = fresh.apply(fresh.tr.setMeta(renderWindowKey, { enabled: true }));
    laid = laid.apply(laid.tr.setMeta(renderWindowKey, { range }));
    expect(rendered(laid)).toEqual(after);
  });

  it.each<[string, number, boolean]>([
    ['a few elements', 10, false],
    ['thousands of elements, the caret after them', 2000, true],
    ['thousands of elements, the caret before them', 2000, false],
  ])('a run of %s inserted inside the window is drawn with its text as far as the window reaches', (_name, inserted, caretAfter) => {
    const before = start();
    const drawnBefore = rendered(before).filter(Boolean).length;
    const lines = Array.from({ length: inserted }, (_, i) => schema.node('action', { id: `n${i}` }, [schema.text(`new ${i}`)]));
    const at = posOf(before.doc, 300);
    const tr = before.tr.insert(at, lines);
    if (caretAfter) tr.setSelection(caretIn(tr.doc, 300 + inserted));
    const state = before.apply(tr);
    const after = rendered(state);
    expect(after).toHaveLength(count + inserted);
    // What was drawn before the insertion and the first inserted lines stay drawn.
    for (let i = 280; i < 300 + Math.min(inserted, windowMargin); i += 1) expect(after[i], String(i)).toBe(true);
    const head = elementIndexAt(state.doc, state.selection.head);
    expect(after[head]).toBe(true);
    const drawn = after.filter(Boolean).length;
    if (inserted <= windowMargin) expect(drawn).toBe(drawnBefore + inserted);
    else expect(drawn).toBeLessThanOrEqual(drawnBefore + windowMargin + 2 * caretReach + 1);
  });

  // A paste or a peer's long run is drawn as many transactions, one per slice, with keys typed
  // between them; the last one no longer holds the ids back. Drawn so, it must leave the window
  // as the same change would whole, however it was cut.
  it('a change drawn in slices adds no more to the window than the same change whole', () => {
    let made = 0;
    const lines = (n: number) => Array.from({ length: n }, () => schema.node('action', { id: `s${(made += 1)}` }, [schema.text(`slice ${made}`)]));
    const slice = (state: EditorState, index: number, nodes: PMNode[], last: boolean) => {
      const tr = state.tr.insert(posOf(state.doc, index), nodes).setMeta(remoteSliceKey, true);
      return state.apply(last ? tr : tr.setMeta(idsHeldMeta, true));
    };
    const change = fc.record({ sizes: fc.array(fc.integer({ min: 20, max: 400 }), { minLength: 2, maxLength: 8 }), typed: fc.array(fc.boolean(), { minLength: 8, maxLength: 8 }) });
    fc.assert(
      fc.property(fc.constantFrom(299, 300), fc.array(change, { minLength: 1, maxLength: 2 }), (caret, changes) => {
        let whole = start();
        whole = whole.apply(whole.tr.setSelection(caretIn(whole.doc, caret)));
        let sliced = whole;
        for (const { sizes, typed } of changes) {
          const nodes = lines(sizes.reduce((a, b) => a + b, 0));
          const at = elementIndexAt(whole.doc, whole.selection.head) + (caret === 300 ? 0 : 1);
          whole = whole.apply(whole.tr.insert(posOf(whole.doc, at), nodes));
          let drawn = 0;
          sizes.forEach((size, i) => {
            sliced = slice(sliced, at + drawn, nodes.slice(drawn, drawn + size), i === sizes.length - 1);
            drawn += size;
            if (typed[i]) {
              sliced = sliced.apply(sliced.tr.insertText('x'));
              whole = whole.apply(whole.tr.insertText('x'));
            }
          });
        }
        expect(renderWindowKey.getState(sliced)!.span).toEqual(renderWindowKey.getState(whole)!.span);
        const shown = rendered(sliced);
        const head = elementIndexAt(sliced.doc, sliced.selection.head);
        for (let i = Math.max(0, head - caretReach); i <= head + caretReach; i += 1) expect(shown[i], String(i)).toBe(true);
        // Beyond the window, the elements around the earlier carets linger until it moves.
        expect(shown.filter(Boolean).length).toBeLessThanOrEqual(rendered(whole).filter(Boolean).length + lingerMax);
      }),
      { seed: 7310, numRuns: 15 },
    );
  });

  // A peer's change reaches the editor as one replacement of the elements it touched; one that
  // ends at the script's end maps the window's end onto the end of the document.
  it.each([
    ['rewrites the last elements', 5, 5],
    ['rewrites the last elements and appends one', 5, 6],
    ['appends after rewriting the last element', 1, 3],
  ])('a shared change that %s keeps the window on the script', (_name, rewritten, written) => {
    const doc = script(count);
    let state = EditorState.create({ doc, plugins: [renderWindowPlugin()], selection: TextSelection.create(doc, posOf(doc, count) - 1) });
    state = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
    state = state.apply(state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, count - 40, count - 1) }));
    const lines = Array.from({ length: written }, (_, i) => schema.node('action', { id: `p${i}` }, [schema.text(`peer ${i}`)]));
    const tr = state.tr.replaceWith(posOf(state.doc, count - rewritten), posOf(state.doc, count), lines);
    const after = state.apply(tr);
    const shown = rendered(after);
    expect(shown).toHaveLength(count - rewritten + written);
    expect(shown[shown.length - 1]).toBe(true);
  });

  it('renders everything while off and on short scripts', () => {
    const on = start();
    const off = on.apply(on.tr.setMeta(renderWindowKey, { enabled: false }));
    expect(rendered(off).every(Boolean)).toBe(true);
    expect(renderWindowKey.getState(off)!.decorations.find()).toHaveLength(0);
    const doc = script(windowedFrom - 1);
    let short = EditorState.create({ doc, plugins: [renderWindowPlugin()] });
    short = short.apply(short.tr.setMeta(renderWindowKey, { enabled: true }));
    short = short.apply(short.tr.setMeta(renderWindowKey, { range: windowAround(doc, 10, 20) }));
    expect(renderWindowKey.getState(short)!.range).toBeNull();
    expect(renderWindowKey.getState(short)!.decorations.find()).toHaveLength(0);
  });

  it.each([
    // first, last visible; the window laid around 280–320 covers them while half its margin is left
    [280, 320, true],
    [280 - windowMargin, 320, false],
    [300, 330, true],
    [300, 320 + 2 * windowMargin, false],
  ])('a window around 280–320 covers %i–%i: %s', (first, last, covered) => {
    const doc = script(count);
    expect(windowCovers(doc, windowAround(doc, 280, 320), first, last)).toBe(covered);
  });

  const held = (state: EditorState) => renderWindowKey.getState(state)!.boundary;
  const holding = () => {
    const state = start();
    const pos = headElementPos(state);
    return state.apply(state.tr.setMeta(renderWindowKey, { boundary: { pos, height: 48, lastLine: 32 } }));
  };
  // Where the held element is after the change: the caret's, the one held before (left for the view to hand over), or none.
  it.each<[string, (state: EditorState) => Transaction, 'caret' | 'before' | null]>([
    ['typing in it keeps it, mapped', (state) => state.tr.insertText('abc'), 'caret'],
    ['typing before it keeps it, mapped', (state) => state.tr.insertText('x', posOf(state.doc, 0) + 1), 'caret'],
    ['the caret leaving it leaves it held', (state) => state.tr.setSelection(caretIn(state.doc, 301)), 'before'],
    ['the caret leaving it with a change lets it go', (state) => state.tr.setSelection(caretIn(state.doc, 301)).insertText('x'), null],
    ['the caret leaving it for far beyond the window, which then moves, lets it go', (state) => state.tr.setSelection(caretIn(state.doc, 560)).setMeta(renderWindowKey, { range: windowAround(state.doc, 540, 580) }), null],
    ['a change of its type lets it go', (state) => state.tr.setNodeMarkup(headElementPos(state), schema.nodes.scene_heading), null],
    ['turning the window off lets it go', (state) => state.tr.setMeta(renderWindowKey, { enabled: false }), null],
  ])('the held element: %s', (_name, edit, kept) => {
    const before = holding();
    const state = before.apply(edit(before));
    const boundary = held(state);
    if (kept === null) return expect(boundary).toBeNull();
    expect(boundary?.pos).toBe(kept === 'caret' ? headElementPos(state) : held(before)!.pos);
    const marked = renderWindowKey.getState(state)!.decorations.find().filter((decoration) => 'data-edit-boundary' in (decoration as unknown as { type: { attrs: object } }).type.attrs);
    expect(marked.map((decoration) => [decoration.from, decoration.to])).toEqual([[boundary!.pos, boundary!.pos + state.doc.nodeAt(boundary!.pos)!.nodeSize]]);
  });

  // A key inside one element maps the window's state; what it gives must be what the full apply works out.
  it('a change written inside one element gives the state the full apply gives', () => {
    type Op = { kind: 'type' | 'typeAt' | 'delete' | 'caret' | 'hold' | 'split' | 'move'; element: number; offset: number; text: string };
    const view = (window: WindowState) => ({
      range: window.range,
      span: window.span,
      boundary: window.boundary,
      marks: window.marks,
      near: window.near === null ? null : [...window.near].map((node) => `${node.attrs.id}:${node.textContent}`).sort(),
      drawn: window.drawn?.map(({ pos, node }) => [pos, node.attrs.id, node.textContent]),
      decorations: window.decorations.find().map((d) => [d.from, d.to, (d as unknown as { type: { attrs: object } }).type.attrs]),
      redraw: window.redraw?.find().map((d) => [d.from, d.to, (d.spec as { windowFlip?: boolean }).windowFlip === true]),
      slicedFrom: window.slicedFrom,
    });
    const state0 = start();
    let fast = 0;
    const op = fc.record<Op>({
      kind: fc.constantFrom('type', 'type', 'type', 'type', 'type', 'type', 'typeAt', 'delete', 'caret', 'hold', 'split', 'move'),
      element: fc.oneof(fc.integer({ min: 290, max: 310 }), fc.integer({ min: 0, max: count - 1 })),
      offset: fc.integer({ min: 0, max: 8 }),
      text: fc.constantFrom('a', 'bc', ' '),
    });
    const transaction = (state: EditorState, { kind, element, offset, text }: Op): Transaction => {
      const index = Math.min(element, elementCount(state.doc) - 1);
      const inside = posOf(state.doc, index) + 1 + Math.min(offset, elementAt(state.doc, index).content.size);
      if (kind === 'type') return state.tr.insertText(text);
      if (kind === 'typeAt') return state.tr.insertText(text, inside);
      if (kind === 'delete') return elementAt(state.doc, index).content.size > 0 ? state.tr.delete(posOf(state.doc, index) + 1, posOf(state.doc, index) + 2) : state.tr.insertText(text, inside);
      if (kind === 'caret') return state.tr.setSelection(TextSelection.create(state.doc, inside));
      if (kind === 'hold') return state.tr.setMeta(renderWindowKey, { boundary: { pos: headElementPos(state), height: 40 + offset, lastLine: 20 } });
      if (kind === 'split') return state.tr.split(state.selection.head);
      return state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, index - 20, index + 20) });
    };
    fc.assert(
      fc.property(fc.array(op, { minLength: 1, maxLength: 40 }), (ops) => {
        let state = state0;
        for (const step of ops) {
          const tr = transaction(state, step);
          const next = state.apply(tr);
          const previous = renderWindowKey.getState(state)!;
          const mapped = windowAfterWriting(tr, previous, state, next);
          if (mapped !== null) {
            fast += 1;
            expect(view(mapped)).toEqual(view(windowApply(tr, previous, state, next)));
            expect(view(renderWindowKey.getState(next)!)).toEqual(view(mapped));
          }
          state = next;
        }
      }),
      { seed: 9041, numRuns: 60 },
    );
    // Typing at the caret takes the mapped way after its first key.
    expect(fast).toBeGreaterThan(60);
  });

  // What a view opens with, before anything is measured: the caret's element and a screen's worth after it.
  it.each<[string, number, number, boolean, [number, number] | null]>([
    ['at the start', count, 0, true, [0, firstView]],
    ['in the middle', count, 300, true, [300, 300 + firstView]],
    ['near the end', count, count - 5, true, [count - 5, count - 1]],
    ['where the browser cannot skip', count, 300, false, null],
    ['on a short script', windowedFrom - 1, 10, true, null],
  ])('opens windowed with the caret %s', (_name, length, caret, supported, shown) => {
    const doc = script(length);
    const state = EditorState.create({ doc, selection: caretIn(doc, caret), plugins: [renderWindowPlugin()] });
    const opened = initialWindow(state, supported);
    expect(opened.enabled).toBe(supported);
    if (shown === null) return expect(opened.range).toBeNull();
    const on = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
    const drawn = rendered(on.apply(on.tr.setMeta(renderWindowKey, { range: opened.range! })));
    for (let i = shown[0]; i <= shown[1]; i += 1) expect(drawn[i], `element ${i}`).toBe(true);
    expect(drawn.filter(Boolean).length).toBeLessThan(length / 2);
    // The first window is the one laid around the same elements as the view follows them.
    expect(opened.range).toEqual(windowAround(doc, shown[0], Math.min(length - 1, shown[0] + firstView)));
  });

  it('windows a script as soon as it grows long, as a shared document filling an empty view does', () => {
    const empty = script(1);
    let state = EditorState.create({ doc: empty, plugins: [renderWindowPlugin()] });
    state = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
    expect(renderWindowKey.getState(state)!.range).toBeNull();
    const filled = script(count);
    state = state.apply(state.tr.replaceWith(0, state.doc.content.size, filled.content));
    const range = renderWindowKey.getState(state)!.range;
    expect(range).not.toBeNull();
    const drawn = rendered(state);
    const head = elementIndexAt(state.doc, state.selection.head);
    for (let i = head; i <= Math.min(count - 1, head + firstView); i += 1) expect(drawn[i], `element ${i}`).toBe(true);
    expect(drawn.filter(Boolean).length).toBeLessThan(count / 2);
  });

  // Drawing the elements around an earlier caret empty as the caret leaves them would write to the
  // page far from the caret, and lay the whole script out for a caret placed.
  it('keeps the elements around an earlier caret drawn until the window moves, as many as it may', () => {
    const jump = (state: EditorState, index: number) => state.apply(state.tr.setSelection(caretIn(state.doc, index)));
    const around = (index: number) => Array.from({ length: 2 * caretReach + 1 }, (_, i) => index - caretReach + i);
    const far = start();
    const away = jump(far, 500);
    const back = jump(away, 300);
    expect(renderWindowKey.getState(back)!.redraw).toBeNull();
    for (const index of around(500)) expect(rendered(back)[index], `element ${index}`).toBe(true);
    // Typing at the caret keeps them too.
    const typed = back.apply(back.tr.insertText('abc'));
    for (const index of around(500)) expect(rendered(typed)[index], `element ${index}`).toBe(true);
    const moved = typed.apply(typed.tr.setMeta(renderWindowKey, { range: windowAround(typed.doc, 290, 330) }));
    for (const index of around(500)) expect(rendered(moved)[index], `element ${index}`).toBe(false);
    // Past `lingerMax` of them the earlier ones are drawn empty at the next move of the caret.
    let state = far;
    const places = Array.from({ length: Math.ceil(lingerMax / (2 * caretReach + 1)) + 1 }, (_, i) => 420 + i * 20);
    for (const index of places) state = jump(state, index);
    state = jump(state, 300);
    expect(around(places[0]!).some((index) => rendered(state)[index])).toBe(false);
    expect(rendered(state).filter(Boolean).length).toBeLessThan(rendered(far).filter(Boolean).length + lingerMax);
  });

  // Each edit with whether the window's decorations are carried over (kept or mapped) or made anew.
  const marksOf = (state: EditorState) =>
    renderWindowKey
      .getState(state)!
      .decorations.find()
      .map((decoration) => [decoration.from, decoration.to, (decoration as unknown as { type: { attrs: object } }).type.attrs, decoration.spec]);
  type Kept = 'carried' | 'made';
  // The same document, selection, window and held element in a state whose decorations were made at once.
  const madeAfresh = (state: EditorState) => {
    const window = renderWindowKey.getState(state)!;
    let fresh = EditorState.create({ doc: state.doc, selection: state.selection, plugins: [renderWindowPlugin()] });
    fresh = fresh.apply(fresh.tr.setMeta(renderWindowKey, { enabled: true }));
    fresh = fresh.apply(fresh.tr.setMeta(renderWindowKey, { range: window.range! }));
    return fresh.apply(fresh.tr.setMeta(renderWindowKey, { boundary: window.boundary }));
  };
  // Free of a held element and with the caret's element held.
  const changes: [string, (state: EditorState) => Transaction, Kept, Kept][] = [
    ['types at the caret', (state) => state.tr.insertText('abc'), 'carried', 'carried'],
    ['deletes a character before the caret', (state) => state.tr.delete(state.selection.head - 1, state.selection.head), 'carried', 'carried'],
    ['types into an element before the window', (state) => state.tr.insertText('x', posOf(state.doc, 20) + 2), 'carried', 'carried'],
    ['types into an element after the window', (state) => state.tr.insertText('x', posOf(state.doc, 500) + 2), 'carried', 'carried'],
    ['types into the window’s first element', (state) => state.tr.insertText('x', renderWindowKey.getState(state)!.range!.from + 1), 'carried', 'carried'],
    ['moves the caret inside its element', (state) => state.tr.setSelection(TextSelection.create(state.doc, state.selection.head - 1)), 'carried', 'carried'],
    ['sets an attribute of the caret element', (state) => state.tr.setNodeAttribute(headElementPos(state), 'id', 'renamed'), 'carried', 'carried'],
    ['moves the caret to the next element', (state) => state.tr.setSelection(caretIn(state.doc, 301)), 'carried', 'carried'],
    ['moves the caret beyond the window', (state) => state.tr.setSelection(caretIn(state.doc, 500)), 'made', 'made'],
    ['empties the caret element', (state) => state.tr.delete(headElementPos(state) + 1, headElementPos(state) + state.doc.nodeAt(headElementPos(state))!.nodeSize - 1), 'carried', 'carried'],
    ['splits the caret element', (state) => state.tr.split(state.selection.head), 'carried', 'made'],
    ['joins the caret element to the one before', (state) => state.tr.join(headElementPos(state)), 'carried', 'made'],
    ['changes the caret element’s type', (state) => state.tr.setNodeMarkup(headElementPos(state), schema.nodes.scene_heading), 'carried', 'made'],
    ['replaces the caret element', (state) => state.tr.replaceWith(headElementPos(state), headElementPos(state) + state.doc.nodeAt(headElementPos(state))!.nodeSize, schema.node('action', null, [schema.text('new')])), 'carried', 'made'],
    ['selects across two elements', (state) => state.tr.setSelection(TextSelection.create(state.doc, posOf(state.doc, 299) + 2, state.selection.head)), 'carried', 'carried'],
    ['selects from far before the window', (state) => state.tr.setSelection(TextSelection.create(state.doc, posOf(state.doc, 10) + 2, state.selection.head)), 'made', 'made'],
    ['deletes elements inside the window', (state) => state.tr.delete(posOf(state.doc, 290), posOf(state.doc, 295)), 'carried', 'carried'],
    // In groups of 64, elements 256 and 320 start a group, inside the window.
    ['moves the caret to the first element of the next group', (state) => state.tr.setSelection(caretIn(state.doc, 320)), 'carried', 'carried'],
    ['joins the first element of a group to the one before', (state) => state.tr.delete(endOf(state.doc, 319), posOf(state.doc, 320) + 1), 'carried', 'carried'],
    ['deletes elements across a group edge', (state) => state.tr.delete(posOf(state.doc, 250), posOf(state.doc, 260)), 'carried', 'carried'],
    ['splits the last element of a group', (state) => state.tr.split(posOf(state.doc, 319) + 2), 'carried', 'carried'],
  ];
  it.each(changes)('%s: the decorations carried over are the ones made afresh', (_name, change, free, held) => {
    for (const [hold, expected] of [[false, free], [true, held]] as const) {
      const before = hold ? holding() : start();
      const create = vi.spyOn(DecorationSet, 'create');
      const state = before.apply(change(before));
      const made = create.mock.calls.length > 0;
      create.mockRestore();
      expect(made ? 'made' : 'carried').toBe(expected);
      expect(marksOf(state)).toEqual(marksOf(madeAfresh(state)));
    }
  });

  // The view's update walks every element against the decorations on the top level: they must stay few.
  it.each([
    [280, 320],
    [60, 540],
  ])('puts a handful of decorations on the script while typing, however much of it the window %i–%i draws', (first, last) => {
    const doc = script(count);
    let state = EditorState.create({ doc, plugins: [renderWindowPlugin()], selection: caretIn(doc, 300) });
    state = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
    state = state.apply(state.tr.setMeta(renderWindowKey, { range: windowAround(doc, first, last) }));
    state = state.apply(state.tr.setMeta(renderWindowKey, { boundary: { pos: headElementPos(state), height: 48, lastLine: 32 } }));
    for (const character of 'walks') {
      state = state.apply(state.tr.insertText(character));
      const window = renderWindowKey.getState(state)!;
      // The window's two ends, the held element and the element typed in, whose node is new.
      expect((window.redraw ?? window.decorations).find().length).toBeLessThanOrEqual(4);
    }
    expect(rendered(state).filter(Boolean).length).toBeGreaterThan(last - first);
  });

  it('marks, for the one state after the window moves, exactly the elements coming near or going far', () => {
    const before = start();
    const moved = before.apply(before.tr.setMeta(renderWindowKey, { range: windowAround(before.doc, 400, 440) }));
    const window = renderWindowKey.getState(moved)!;
    // What the redraw holds beyond the window's own decorations, element by element.
    const count = (decorations: DecorationSet) => {
      const at = new Map<number, number>();
      for (const decoration of decorations.find()) at.set(decoration.from, (at.get(decoration.from) ?? 0) + 1);
      return at;
    };
    const own = count(window.decorations);
    const marked = [...count(window.redraw!)]
      .filter(([from, times]) => times > (own.get(from) ?? 0))
      .map(([from]) => elementIndexAt(moved.doc, from))
      .sort((a, b) => a - b);
    const [was, now] = [rendered(before), rendered(moved)];
    const changed = now.flatMap((shown, index) => (shown !== was[index] ? [index] : []));
    expect(changed.length).toBeGreaterThan(windowMargin);
    expect(marked).toEqual(changed);
    // A later state that draws the same elements marks nothing more.
    const next = moved.apply(moved.tr.setSelection(TextSelection.create(moved.doc, moved.selection.head + 1)));
    expect(renderWindowKey.getState(next)!.redraw).toBeNull();
  });

  // The elements a change flips, found from the drawn lists, against a walk over the whole script.
  const extraMarks = (state: EditorState) => {
    const window = renderWindowKey.getState(state)!;
    if (window.redraw === null) return [];
    const own = new Map<number, number>();
    for (const decoration of window.decorations.find()) own.set(decoration.from, (own.get(decoration.from) ?? 0) + 1);
    const all = new Map<number, number>();
    for (const decoration of window.redraw.find()) all.set(decoration.from, (all.get(decoration.from) ?? 0) + 1);
    return [...all].filter(([from, times]) => times > (own.get(from) ?? 0)).map(([from]) => from).sort((a, b) => a - b);
  };
  const walkedFlips = (before: EditorState, after: EditorState) => {
    const [was, now] = [renderWindowKey.getState(before)!.near, renderWindowKey.getState(after)!.near];
    const flips: number[] = [];
    forEachElement(after.doc, (node, pos) => {
      if ((was === null || was.has(node)) !== (now === null || now.has(node))) flips.push(pos);
    });
    return flips;
  };
  it.each<[string, (state: EditorState) => Transaction]>([
    ...changes.map(([name, change]): [string, (state: EditorState) => Transaction] => [name, change]),
    ['moves the window a little', (state) => state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, 283, 323) })],
    ['moves the window far', (state) => state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, 400, 440) })],
    ['deletes and types in one change', (state) => state.tr.delete(posOf(state.doc, 290), posOf(state.doc, 292)).insertText('x')],
    ['switches the window off', (state) => state.tr.setMeta(renderWindowKey, { enabled: false })],
  ])('%s: redraws exactly the elements whose drawing changes', (_name, change) => {
    for (const before of [start(), holding()]) {
      const after = before.apply(change(before));
      expect(extraMarks(after)).toEqual(walkedFlips(before, after));
    }
  });

  it('redraws, key after key of a run typed into one element, exactly the element typed in', () => {
    for (let state of [start(), holding()]) {
      for (const character of 'she walks') {
        const before = state;
        state = state.apply(state.tr.insertText(character));
        expect(extraMarks(state)).toEqual(walkedFlips(before, state));
        expect(extraMarks(state)).toEqual([headElementPos(state)]);
      }
      // Then a key into another element of the window, as a peer's would come.
      const before = state;
      state = state.apply(state.tr.insertText('x', posOf(state.doc, 305) + 2));
      expect(extraMarks(state)).toEqual(walkedFlips(before, state));
    }
  });

  it('keeps the decorations of a run of typed characters equal to those made afresh', () => {
    let state = holding();
    for (const character of 'she keeps walking') {
      state = state.apply(state.tr.insertText(character));
      expect(marksOf(state)).toEqual(marksOf(madeAfresh(state)));
    }
    expect(renderWindowKey.getState(state)!.boundary).not.toBeNull();
  });
});

// Splits and joins of groups change no element: the window, the held element and the elements
// left drawn around an earlier caret stay on the same elements, and nothing is drawn anew.
describe('render window as the groups are split and joined', () => {
  const count = windowedFrom + 200;
  // The window laid around 280–320 (198–402 with its margin), the caret's element 300 held, and
  // the elements around an earlier caret at 500 still drawn; groups of 64 start at 192, 256, 320, …
  const lingering = () => {
    const doc = scriptOf(count, true);
    let state = EditorState.create({ doc, plugins: [renderWindowPlugin()], selection: caretIn(doc, 300) });
    state = state.apply(state.tr.setMeta(renderWindowKey, { enabled: true }));
    state = state.apply(state.tr.setMeta(renderWindowKey, { range: windowAround(state.doc, 280, 320) }));
    for (const index of [500, 300]) state = state.apply(state.tr.setSelection(caretIn(state.doc, index)));
    return state.apply(state.tr.setMeta(renderWindowKey, { boundary: { pos: headElementPos(state), height: 48, lastLine: 32 } }));
  };
  const splitAt = (index: number) => (tr: Transaction) => tr.split(posOf(tr.doc, index), 1);
  // The groups that meet before the element at `index`, the first of its group.
  const joinAt = (index: number) => (tr: Transaction) => tr.join(posOf(tr.doc, index) - 1);
  it.each<[string, (tr: Transaction) => void]>([
    ['splits the caret’s group at the caret’s element', splitAt(300)],
    ['splits the caret’s group right after it', splitAt(301)],
    ['splits a group at the window’s first element', splitAt(198)],
    ['splits a group at the window’s last element', splitAt(402)],
    ['splits a group at the earlier caret', splitAt(500)],
    ['joins the caret’s group to the one before', joinAt(256)],
    ['joins the groups of the window’s last element', joinAt(448)],
    ['splits two groups and joins two others in one change', (tr) => joinAt(256)(splitAt(500)(splitAt(300)(tr)))],
  ])('%s', (_name, regroup) => {
    const before = lingering();
    const create = vi.spyOn(DecorationSet, 'create');
    const tr = before.tr;
    regroup(tr);
    const after = before.apply(tr);
    const made = create.mock.calls.length;
    create.mockRestore();
    expect(elementCount(after.doc)).toBe(count);
    expect(after.doc.childCount).not.toBe(before.doc.childCount);
    const shown = rendered(after);
    expect(shown).toEqual(rendered(before));
    for (let i = 500 - caretReach; i <= 500 + caretReach; i += 1) expect(shown[i], `element ${i}`).toBe(true);
    expect(renderWindowKey.getState(after)!.boundary?.pos).toBe(headElementPos(after));
    expect(made).toBe(0);
    expect(renderWindowKey.getState(after)!.redraw).toBeNull();
  });
});

// A view in a scrolling canvas, without layout: every element is laid out `row` px high one under
// the other, whether drawn with its text or empty, and the canvas shows `seen` px of them.
describe.each(shapes)('render window in a view, %s', (_shape, grouped) => {
  const count = windowedFrom + 200;
  const row = 20;
  const seen = 400;
  const views: EditorView[] = [];
  afterEach(() => {
    for (const view of views.splice(0)) view.destroy();
    document.body.replaceChildren();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  const opened = () => {
    stubWindowSupport();
    const canvas = document.body.appendChild(document.createElement('div'));
    canvas.dataset.region = 'editor';
    const doc = scriptOf(count, grouped);
    const view = new EditorView(canvas, { state: EditorState.create({ doc, plugins: [renderWindowPlugin()] }) });
    views.push(view);
    let scrolled = 0;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      let [top, bottom] = [0, 0];
      if (this === canvas) bottom = seen;
      else if (this !== view.dom && view.dom.contains(this)) {
        // An element's box, or a group's, which spans its elements.
        const all = [...view.dom.querySelectorAll('[data-element]')];
        const inside = this.hasAttribute('data-element') ? [this] : [...this.querySelectorAll('[data-element]')];
        top = all.indexOf(inside[0]!) * row - scrolled;
        bottom = (all.indexOf(inside.at(-1)!) + 1) * row - scrolled;
      }
      return DOMRect.fromRect({ x: 0, y: top, width: 600, height: bottom - top });
    });
    const scrollTo = (y: number) => {
      scrolled = y;
      canvas.dispatchEvent(new Event('scroll'));
    };
    return { view, scrollTo };
  };
  const domsOf = (view: EditorView) => Array.from({ length: elementCount(view.state.doc) }, (_, i) => view.nodeDOM(posOf(view.state.doc, i)) as HTMLElement);
  /** Per element, whether it is drawn with its text; one drawn empty holds nothing. */
  const drawn = (view: EditorView) =>
    domsOf(view).map((dom, index) => {
      const empty = dom.hasAttribute('data-window-empty');
      expect(dom.textContent, `element ${index}`).toBe(empty ? '' : `line ${index}`);
      return !empty;
    });
  /** What the window's state draws with its text. */
  const wanted = (view: EditorView) => {
    const { near } = renderWindowKey.getState(view.state)!;
    const { doc } = view.state;
    return Array.from({ length: elementCount(doc) }, (_, i) => near === null || near.has(elementAt(doc, i)));
  };
  const select = (view: EditorView, index: number) => view.dispatch(view.state.tr.setSelection(caretIn(view.state.doc, index)));

  it.each([
    // Scrolled by, the first and last element seen; in groups of 64, edges fall inside each window.
    [5010, 250, 270],
    [10010, 500, 520],
    [11710, 585, count - 1],
  ])('scrolled by %i px, draws the window around the elements seen, %i to %i', (y, first, last) => {
    const { view, scrollTo } = opened();
    expect(isGrouped(view.state.doc)).toBe(grouped);
    scrollTo(y);
    const { doc } = view.state;
    expect(renderWindowKey.getState(view.state)!.range).toEqual(windowAround(doc, first, last));
    const full = drawn(view);
    expect(full).toEqual(wanted(view));
    for (const [from, to] of renderedRuns(doc, renderWindowKey.getState(view.state)!.range!, view.state.selection)) for (let i = from; i <= to; i += 1) expect(full[i], `element ${i}`).toBe(true);
    expect(full.filter(Boolean).length).toBeLessThan(count / 2);
  });

  it('draws each element coming near or going far in its own DOM node as the window moves away and back and the caret comes and goes', () => {
    const { view, scrollTo } = opened();
    const nodes = domsOf(view);
    // Each step, the elements it must draw with their text, and whether any element's drawing changes.
    const steps: [string, () => void, number[], boolean][] = [
      ['scrolled down', () => scrollTo(5010), [250, 270], true],
      ['scrolled further', () => scrollTo(10010), [500, 520], true],
      ['the caret far above', () => select(view, 100), [100 - caretReach, 100 + caretReach], true],
      // The elements around the earlier caret stay drawn until the window moves.
      ['the caret back in the window', () => select(view, 510), [100 - caretReach, 100 + caretReach, 510], false],
      ['scrolled back to the start', () => scrollTo(0), [0, 20, 510 - caretReach, 510 + caretReach], true],
    ];
    let before = drawn(view);
    for (const [name, step, shown, changes] of steps) {
      step();
      const full = drawn(view);
      expect(full, name).toEqual(wanted(view));
      for (const index of shown) expect(full[index], `${name}: element ${index}`).toBe(true);
      const flipped = full.flatMap((drawnNow, index) => (drawnNow === before[index] ? [] : [index]));
      expect(flipped.length > 0, name).toBe(changes);
      // Each element coming near or going far is drawn in the node it had.
      const doms = domsOf(view);
      expect(flipped.filter((index) => doms[index] !== nodes[index]), name).toEqual([]);
      before = full;
    }
    // Back at the start, the elements around the caret left far above are drawn empty again.
    expect(before[100]).toBe(false);
  });

  it('holds the caret’s element at its height and hands it over across a group edge, writing to those two elements alone', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
    try {
      const { view } = opened();
      vi.spyOn(view, 'coordsAtPos').mockReturnValue({ top: 0, bottom: row, left: 0, right: 0 });
      // Nothing is held before the first frame is painted.
      vi.advanceTimersByTime(50);
      const held = () => renderWindowKey.getState(view.state)!.boundary?.pos;
      // Elements 63 and 64 end one group and start the next, inside the first window.
      select(view, 63);
      await Promise.resolve();
      expect(held()).toBe(posOf(view.state.doc, 63));
      const dom = (index: number) => view.nodeDOM(posOf(view.state.doc, index)) as HTMLElement;
      expect(dom(63).hasAttribute('data-edit-boundary')).toBe(true);
      expect(dom(63).style.height).toBe(`${row}px`);
      const writes = new MutationObserver(() => {});
      writes.observe(view.dom, { subtree: true, childList: true, attributes: true, characterData: true });
      select(view, 64);
      await Promise.resolve();
      expect(held()).toBe(posOf(view.state.doc, 64));
      expect(dom(64).hasAttribute('data-edit-boundary')).toBe(true);
      expect(dom(63).hasAttribute('data-edit-boundary')).toBe(false);
      expect(new Set(writes.takeRecords().map((record) => record.target))).toEqual(new Set([dom(63), dom(64)]));
      writes.disconnect();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the reader\'s place kept across a relayout', () => {
  it.each([
    // [what, anchor, scroll top, element's top now, its height now, the scroll top that keeps the place]
    ['a heading at the top, moved down by rewrapped lines above', { index: 9, into: 0, height: 16 }, 4000, 1200, 16, 5200],
    ['a heading at the top, moved up', { index: 9, into: 0, height: 16 }, 4000, -3000, 16, 1000],
    ['half-way into a long speech that grew to twice its height', { index: 3, into: 100, height: 200 }, 800, 50, 400, 1050],
    ['in the margin above an element', { index: 3, into: -6, height: 40 }, 800, 20, 80, 814],
    ['never above the script', { index: 0, into: 0, height: 16 }, 100, -400, 16, 0],
  ])('%s', (_what, anchor, scrollTop, top, height, kept) => {
    expect(anchoredScrollTop(anchor, scrollTop, top, height)).toBeCloseTo(kept, 6);
  });

  it('puts the canvas top at the same share of its element, however the element and the script above it changed', () => {
    fc.assert(
      fc.property(
        fc.record({ into: fc.double({ min: 0, max: 2000, noNaN: true }), height: fc.double({ min: 1, max: 2000, noNaN: true }) }),
        fc.double({ min: 0, max: 1e6, noNaN: true }),
        fc.double({ min: -1e5, max: 1e5, noNaN: true }),
        fc.double({ min: 1, max: 4000, noNaN: true }),
        ({ into, height }, scrollTop, top, now) => {
          const kept = anchoredScrollTop({ index: 0, into, height }, scrollTop, top, now);
          fc.pre(kept > 0);
          // Scrolled there, the element's top stands (kept - scrollTop) higher: the canvas top is that far into it.
          const share = (kept - scrollTop - top) / now;
          expect(share).toBeCloseTo(into / height, 6);
        },
      ),
      { seed: 89, numRuns: 500 },
    );
  });
});
