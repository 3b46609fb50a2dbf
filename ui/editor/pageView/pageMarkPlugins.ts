/**
 * The printed marks beside the text: revision stars in the right margin, scene numbers with
 * omitted scenes folded away and numbered choice targets, and the two columns of dual dialogue.
 * Each is a decoration plugin rebuilt on document changes from the scene index.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { ReplaceStep } from '@tiptap/pm/transform';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { revisionColor } from '../../screenplay/revisions';
import type { SceneEntry, ScriptContext, ScriptIndex } from '../../screenplay/sceneIndex';
import { elementAt, elementCount, elementList, elementPos, elementPositions, forEachElement } from '../schema/elements';
import { childPositions, gapElementAt, hasRevision, replaceInsideElements, revisionWithin, writtenElement, writtenRange, type ElementDecorations, type IndexOf } from './docElements';
import { pageGaps } from './pageGaps';
import { dualMarks, omittedBodies, starTop } from './pageMarks';
import { nextPlacedSet, placed, placedSet, revisionLinesOf, type PlacedSet, type PlacedWidget } from './pageViewPlugin';

type Build = (state: EditorState) => DecorationSet;

/** Whether two indexes give a plugin the same decorations, element count aside. */
type SameMarks = (a: ScriptIndex, b: ScriptIndex) => boolean;
/** `made` is the index the decorations were made from, with the element count then; null when none was there. */
type Marks = { decorations: DecorationSet; made: { index: ScriptIndex; count: number } | null };

/**
 * A plugin rebuilt on document changes, or only mapped while its index reads the same and the
 * mapping kept every decoration: a change that replaces a marked element whole (as the shared
 * document's undo writes one back) drops its marks, though the index it leaves reads the same.
 */
/**
 * The decorations after elements were appended from element `from` on (an opening's slice), with
 * those of the elements before kept as they were; null when the earlier ones change too.
 */
type Extend = (decorations: DecorationSet, state: EditorState, was: ScriptIndex, index: ScriptIndex, from: number) => DecorationSet | null;

/** The element index from which a change appended elements at the document's end, and changed nothing else; null for any other change. */
function appendedFrom(tr: Transaction): number | null {
  if (tr.steps.length !== 1) return null;
  const step = tr.steps[0];
  if (!(step instanceof ReplaceStep) || step.from !== step.to || step.from !== tr.before.content.size || step.slice.openStart !== 0 || step.slice.openEnd !== 0) return null;
  return elementCount(tr.before);
}

function decorationPlugin(key: PluginKey<Marks>, build: Build, indexOf: IndexOf<EditorState>, same: SameMarks, extend?: Extend): Plugin<Marks> {
  const made = (state: EditorState, index = indexOf(state)): Marks['made'] => (index === undefined ? null : { index, count: elementCount(state.doc) });
  const make = (state: EditorState, index = indexOf(state)): Marks => ({ decorations: build(state), made: made(state, index) });
  return new Plugin<Marks>({
    key,
    state: {
      init: (_config, state) => make(state),
      apply(tr, previous, _old, state) {
        if (!tr.docChanged) return previous;
        const index = indexOf(state);
        const was = previous.made;
        const from = extend === undefined || index === undefined || was === null ? null : appendedFrom(tr);
        if (from !== null && was!.count === from) {
          const decorations = extend!(previous.decorations, state, was!.index, index!, from);
          if (decorations !== null) return { decorations, made: made(state, index) };
        }
        if (index !== undefined && was !== null && was.count === elementCount(state.doc) && (was.index === index || same(was.index, index))) {
          let dropped = false;
          const decorations = previous.decorations.map(tr.mapping, tr.doc, { onRemove: () => (dropped = true) });
          if (!dropped) return { decorations, made: { index, count: was.count } };
        }
        return make(state, index);
      },
    },
    props: { decorations: (state) => key.getState(state)?.decorations },
  });
}

/** Lists equal item by item, identical items taken for equal without a look at their fields. */
function sameItems<T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i] && !same(a[i]!, b[i]!)) return false;
  return true;
}

export const revisionStarsKey = new PluginKey<Stars>('revisionStars');

function revisionStars(state: EditorState, indexOf: IndexOf<EditorState>, context: ScriptContext): PlacedWidget[] {
  const index = indexOf(state);
  if (index === undefined) return [];
  const lines = revisionLinesOf(state, index, context);
  if (lines.size === 0) return [];
  const { doc } = state;
  const gaps = pageGaps((at) => gapElementAt(doc, at), index.pagination, context.profile, context.conventions);
  // The element's own gaps: those inside its text, and the one drawn at its start.
  const innerOf = new Map<number, { lineOffset: number; lines: number }[]>();
  for (const placed of gaps.gaps) {
    const inner = innerOf.get(placed.elementIndex) ?? innerOf.set(placed.elementIndex, []).get(placed.elementIndex)!;
    inner.push({ lineOffset: placed.lineOffset, lines: placed.gap.foot + placed.gap.head });
  }
  const widgets: PlacedWidget[] = [];
  const count = elementCount(doc);
  const positionOf = elementPositions(doc);
  for (const [at, elementLines] of lines) {
    if (at >= count) continue;
    const pos = positionOf(at);
    const inner = innerOf.get(at) ?? [];
    const key = `stars:${elementLines.map((line) => `${line.line}.${line.round}`).join(',')}:${inner.map((gap) => `${gap.lineOffset}.${gap.lines}`).join(',')}`;
    const render = () => {
      const stars = document.createElement('span');
      stars.className = 'qh-revision-stars';
      stars.contentEditable = 'false';
      stars.setAttribute('aria-hidden', 'true');
      for (const line of elementLines) {
        const star = document.createElement('span');
        star.className = 'qh-revision-star';
        star.dataset.revision = revisionColor(line.round);
        star.style.top = starTop(line.line, inner);
        star.textContent = '*';
        stars.append(star);
      }
      return stars;
    };
    widgets.push(placed(pos + 1, key, render, { side: -1 }));
  }
  return widgets;
}

/** `revised` says whether any element carried a revision: while none does, a change that writes none is not searched. */
type Stars = PlacedSet & { revised: boolean };

const anyRevision = (state: EditorState) => revisionWithin(state.doc, { from: 0, to: state.doc.content.size });

/** Stars are kept and only mapped while a change moves none of them. */
export function revisionStarsPlugin(indexOf: IndexOf<EditorState>, context: ScriptContext): Plugin<Stars> {
  const make = (state: EditorState): Stars => ({ ...placedSet(state.doc, revisionStars(state, indexOf, context)), revised: anyRevision(state) });
  return new Plugin<Stars>({
    key: revisionStarsKey,
    state: {
      init: (_config, state) => make(state),
      apply(tr, previous, _old, state) {
        if (!tr.docChanged) return previous;
        if (!previous.revised && previous.places.length === 0) {
          const element = writtenElement(tr);
          if (element !== null && !hasRevision(elementAt(state.doc, element.index))) return previous;
          const written = element === null ? writtenRange(tr) : null;
          if (written !== null && !revisionWithin(state.doc, written)) return previous;
        }
        return { ...nextPlacedSet(previous, tr, revisionStars(state, indexOf, context)), revised: anyRevision(state) };
      },
    },
    props: { decorations: (state) => revisionStarsKey.getState(state)?.decorations },
  });
}

export const sceneNumbersKey = new PluginKey<Marks>('sceneNumbers');

const isOmitted = (scene: SceneEntry) => scene.meta?.omitted === true;

/**
 * The marks of a scene's heading at `pos`: its number, and when it is omitted the label at its
 * end (`inner`, placed from `base`: 0 for document positions, the heading's content start for
 * its own) and the element's mark (`outer`).
 */
function headingMarks(scene: SceneEntry, pos: number, node: PMNode, base: number, omittedLabel: string, inner: Decoration[], outer: Decoration[]): void {
  const from = pos;
  const to = from + node.nodeSize;
  // The number is a widget inside the heading: a node decoration on every heading would sit
  // in the document's top-level decorations, which the view walks once per element on each update.
  const number = scene.number;
  inner.push(
    Decoration.widget(
      from + 1 - base,
      () => {
        const mark = document.createElement('span');
        mark.className = 'qh-scene-number';
        mark.contentEditable = 'false';
        mark.setAttribute('aria-hidden', 'true');
        mark.dataset.sceneNumber = number;
        return mark;
      },
      { side: -1, key: `scene:${number}`, ignoreSelection: true },
    ),
  );
  if (!isOmitted(scene)) return;
  outer.push(Decoration.node(from, to, { 'data-omitted': 'true' }));
  inner.push(
    Decoration.widget(
      to - 1 - base,
      () => {
        const label = document.createElement('span');
        label.className = 'qh-omitted';
        label.contentEditable = 'false';
        label.textContent = omittedLabel;
        return label;
      },
      { side: 1, key: `omitted:${omittedLabel}`, ignoreSelection: true },
    ),
  );
}

const sameScene = (x: SceneEntry, y: SceneEntry) => x.number === y.number && x.elementIndex === y.elementIndex && x.elementCount === y.elementCount && isOmitted(x) === isOmitted(y);

export function sceneNumbersPlugin(indexOf: IndexOf<EditorState>, omittedLabel = 'AUSGELASSEN'): Plugin<Marks> {
  // Elements appended after the last scene's start (an opening's slice): the earlier scenes keep
  // their marks, the last one only grows, and the new scenes' marks are put after them.
  const extend: Extend = (decorations, state, was, index, from) => {
    if (was.choices.length > 0 || index.choices.length > 0 || index.scenes.length < was.scenes.length) return null;
    const last = was.scenes.length - 1;
    for (let i = 0; i <= last; i += 1) {
      const x = was.scenes[i]!;
      const y = index.scenes[i]!;
      if (i < last ? !sameScene(x, y) : x.number !== y.number || x.elementIndex !== y.elementIndex || isOmitted(x) !== isOmitted(y)) return null;
    }
    const scenes = new Map<number, SceneEntry>();
    for (let i = last + 1; i < index.scenes.length; i += 1) {
      const scene = index.scenes[i]!;
      if (scene.elementIndex < from) return null;
      scenes.set(scene.elementIndex, scene);
    }
    // The last earlier scene's body, when omitted, reaches into the new elements.
    const bodies = last >= 0 && isOmitted(was.scenes[last]!) ? omittedBodies([index.scenes[last]!, ...scenes.values()]) : omittedBodies([...scenes.values()]);
    if (scenes.size === 0 && bodies.size === 0) return decorations;
    const { doc } = state;
    const elements: ElementDecorations[] = [];
    const outer: Decoration[] = [];
    forEachElement(
      doc,
      (node, pos, i) => {
        const scene = scenes.get(i);
        if (scene !== undefined) {
          const inner: Decoration[] = [];
          headingMarks(scene, pos, node, pos + 1, omittedLabel, inner, outer);
          elements.push({ pos, node, inner });
        }
        if (bodies.has(i)) outer.push(Decoration.node(pos, pos + node.nodeSize, { 'data-omitted-body': 'true' }));
      },
      elementPos(doc, from),
    );
    return replaceInsideElements(decorations, doc, elements, outer);
  };
  return decorationPlugin(sceneNumbersKey, (state) => {
    const index = indexOf(state);
    if (index === undefined) return DecorationSet.empty;
    const { doc } = state;
    const positions = childPositions(doc);
    const nodes = elementList(doc);
    const decorations: Decoration[] = [];
    const numbers = new Map(index.scenes.map((scene) => [scene.id, scene.number]));
    for (const scene of index.scenes) {
      const pos = positions[scene.elementIndex];
      if (pos === undefined) continue;
      headingMarks(scene, pos, nodes[scene.elementIndex]!, 0, omittedLabel, decorations, decorations);
    }
    for (const at of omittedBodies(index.scenes)) {
      const pos = positions[at];
      if (pos !== undefined) decorations.push(Decoration.node(pos, pos + nodes[at]!.nodeSize, { 'data-omitted-body': 'true' }));
    }
    forEachElement(doc, (node, pos) => {
      if (node.type.name !== 'choice') return;
      const target: unknown = node.attrs.target;
      const number = typeof target === 'string' ? numbers.get(target) : undefined;
      if (number !== undefined) decorations.push(Decoration.node(pos, pos + node.nodeSize, { 'data-target-number': number }));
    });
    return DecorationSet.create(doc, decorations);
  }, indexOf, (a, b) =>
    sameItems(a.scenes, b.scenes, sameScene) &&
    sameItems(a.choices, b.choices, (x, y) => x.id === y.id && (x.target ?? '') === (y.target ?? '')),
  extend);
}

export const dualDialogueKey = new PluginKey<Marks>('dualDialogue');

export function dualDialoguePlugin(indexOf: IndexOf<EditorState>): Plugin<Marks> {
  return decorationPlugin(dualDialogueKey, (state) => {
    const index = indexOf(state);
    if (index === undefined || index.dual.length === 0) return DecorationSet.empty;
    const positions = childPositions(state.doc);
    const nodes = elementList(state.doc);
    const decorations: Decoration[] = [];
    for (const [at, mark] of dualMarks(index.dual)) {
      const pos = positions[at];
      if (pos === undefined) continue;
      const attrs: Record<string, string> = mark.side === 'columns' ? { 'data-columns': 'true' } : { 'data-dual': mark.side };
      const style: string[] = [];
      if (mark.rise !== undefined) {
        attrs['data-dual-rise'] = 'true';
        style.push(`--dual-rise: ${mark.rise}`);
      }
      if (mark.pad !== undefined) {
        attrs['data-dual-pad'] = 'true';
        style.push(`--dual-pad: ${mark.pad}`);
      }
      if (style.length > 0) attrs.style = style.join('; ');
      decorations.push(Decoration.node(pos, pos + nodes[at]!.nodeSize, attrs));
    }
    return DecorationSet.create(state.doc, decorations);
  }, indexOf, (a, b) =>
    sameItems(a.dual, b.dual, (x, y) => x.leftStart === y.leftStart && x.rightStart === y.rightStart && x.end === y.end && x.leftHeight === y.leftHeight && x.rightHeight === y.rightHeight),
  );
}
