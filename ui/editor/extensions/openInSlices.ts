/** The opening of a long script in slices. */
import { Fragment, Slice } from '@tiptap/pm/model';
import { PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { afterFrame as afterPageFrame } from '../../shell/useAfterFrame';
import { elementCount } from '../schema/elements';
import { groupsOf, insertElements, markWritten, readElementsOf, readsInGroups } from './groupedBinding';

/** Scripts of more top-level elements, or more characters, than these open in slices. */
export const slicedFrom = 400;
export const slicedFromCharacters = 40_000;
/**
 * Characters of one slice at most, in a script of few elements: the page lays out what a slice
 * adds before the next one. (A script of more elements draws only those in view with their text.)
 */
export const sliceCharacters = 10_000;
/** Elements of the first slice, drawn in the task that makes the editor: the first pages. */
export const firstSlice = 120;
/**
 * What one slice aims to take (ms). The next slice's size follows the last one's time, halved or
 * doubled at most. Part of a slice's time is the editor's pass over all it holds, which a smaller
 * slice does not shorten: so that those passes do not add up to more than the drawing itself, a
 * script is drawn in `maxSlices` slices at most.
 */
export const sliceBudgetMs = 30;
export const maxSlices = 24;
/** How long a slice waits for a frame of a page that draws none (ms). */
const unframedMs = 100;
const sliceSizes = { min: 50, max: 4000 };

/**
 * Runs `run` in a task after the page's next frame: the frame lays out and draws what the last
 * slice added in a task of its own instead of in one with the next slice. A page that draws no
 * frames (hidden) runs it after `unframedMs`. Answers a function that cancels it.
 */
export const afterNextFrame = (run: () => void): (() => void) => afterPageFrame(run, unframedMs);

/** Marks the transactions that draw a script's slices. */
export const openingKey = new PluginKey('opening');

/** The characters of a shared element's text. */
export function textLength(type: Y.XmlElement | Y.XmlText | Y.XmlHook): number {
  if (type instanceof Y.XmlText) return type.length;
  if (!(type instanceof Y.XmlElement)) return 0;
  let length = 0;
  for (const child of type.toArray()) length += textLength(child);
  return length;
}

export function opensInSlices(fragment: Y.XmlFragment): boolean {
  if (fragment.length > slicedFrom) return true;
  let characters = 0;
  for (const element of fragment.toArray()) {
    characters += textLength(element);
    if (characters > slicedFromCharacters) return true;
  }
  return false;
}

const opening = new WeakSet<EditorView>();

/** Whether the editor is drawing the script it opened. */
export const isOpening = (view: EditorView) => opening.has(view);

/** Whether the transaction draws a slice of the opening. */
export const isOpeningSlice = (tr: { getMeta(key: PluginKey): unknown }) => tr.getMeta(openingKey) === true;

/**
 * Draws a long script into an editor whose binding was given a mapping of its own, so that it did
 * not draw the shared fragment whole while the view was made: the elements are read into nodes by
 * the binding itself, a slice at a time, and appended with the binding's own origin, one task per
 * slice, the first one in the task after the one that made the editor (each takes a good part of
 * a frame's wait), each later one in a task after the page's next frame (which lays out the last
 * one). Until the last slice stands nothing is written back to the shared
 * document (the editor holds only part of it), the editor's element is busy and the caller keeps
 * edits out until `done`; a key, a paste or a drop into the editor meanwhile draws the rest at once first. Content the schema cannot take, or a change of the shared fragment from elsewhere
 * meanwhile, ends the slicing: the binding then draws (or has drawn) the fragment whole, as
 * without slices. `first` runs once the first slice stands (unless input drew the rest before),
 * `done` once the editor holds the whole fragment: after the last slice in a task of its own, or
 * at once when input comes before that task; the answer stops a slicing under way.
 */
export function openInSlices(view: EditorView, done: () => void, first: () => void = () => {}): () => void {
  const binding = ySyncPluginKey.getState(view.state)?.binding as ProsemirrorBinding | undefined;
  if (binding === undefined) {
    done();
    first();
    return () => {};
  }
  const fragment = binding.type;
  const children = fragment.toArray();
  const writeBack = binding._prosemirrorChanged;
  binding._prosemirrorChanged = () => {};
  view.dom.setAttribute('aria-busy', 'true');
  opening.add(view);
  let converting = false;
  let changedElsewhere = false;
  const onChange = () => {
    if (!converting) changedElsewhere = true;
  };
  fragment.observeDeep(onChange);
  let cancelWait = () => {};
  const cancelSlice = () => {
    cancelWait();
    cancelWait = () => {};
  };
  const afterFrame = (run: () => void) => {
    cancelWait = afterNextFrame(run);
  };
  let next = 0;
  let size = firstSlice;
  const least = Math.max(sliceSizes.min, Math.ceil(children.length / maxSlices));
  const characterBound = children.length > slicedFrom ? Number.POSITIVE_INFINITY : sliceCharacters;
  let ended = false;
  // Input while the script is drawn: the rest is drawn at once, so that the key, the paste or
  // the drop acts on the whole script and is never lost.
  const inputs = ['keydown', 'beforeinput', 'compositionstart', 'paste', 'cut', 'drop'] as const;
  // Input after the last slice, while `done` waits for its task: the caller still keeps edits out,
  // so `done` runs at once and the key finds an editor that takes it (refused, the key's text
  // would be taken off the page with the view's next drawing).
  const rush = () => {
    if (view.isDestroyed) return;
    if (ended) {
      cancelSlice();
      settle();
    } else if (changedElsewhere || draw(children.length)) finish(true);
    else whole();
  };
  for (const input of inputs) view.dom.addEventListener(input, rush, true);
  const release = () => {
    for (const input of inputs) view.dom.removeEventListener(input, rush, true);
  };
  let settled = false;
  const settle = () => {
    if (settled) return;
    settled = true;
    release();
    if (!view.isDestroyed) done();
  };
  const end = () => {
    ended = true;
    opening.delete(view);
    cancelSlice();
    fragment.unobserveDeep(onChange);
    binding._prosemirrorChanged = writeBack;
    if (!view.isDestroyed) view.dom.removeAttribute('aria-busy');
  };
  /** `now`: `done` runs at once, else in a task of its own (what follows, the first focus, lays the whole script out). */
  const finish = (now = false) => {
    end();
    // What the editor now holds is the fragment, element for element: the first local change
    // writes through its one changed element, as after the binding's own first write.
    if (!changedElsewhere && elementCount(view.state.doc) === fragment.length) markWritten(binding, view.state.doc);
    if (now) settle();
    else afterFrame(settle);
  };
  const whole = () => {
    end();
    binding._forceRerender();
    settle();
  };
  /** Reads and appends the elements from `next` to `end`; false when they cannot be read. */
  const draw = (end: number): boolean => {
    const slice = children.slice(next, end);
    let content: Fragment | undefined;
    converting = true;
    // Inside the binding's lock: a shared change the reading makes is not drawn meanwhile.
    binding.mux(() => {
      content = readElementsOf(binding, slice);
    });
    converting = false;
    if (content === undefined) return false;
    const doc = view.state.doc;
    const tr =
      next === 0
        ? view.state.tr.replace(0, doc.content.size, new Slice(readsInGroups(binding) ? Fragment.fromArray(groupsOf(doc.type.schema, content.content)) : content, 0, 0))
        : insertElements(view.state.tr, elementCount(doc), content);
    tr.setMeta(ySyncPluginKey, { isChangeOrigin: true, binding }).setMeta('addToHistory', false).setMeta(openingKey, true);
    binding.mux(() => view.dispatch(tr));
    next = end;
    return true;
  };
  const step = () => {
    if (ended || view.isDestroyed) return;
    if (changedElsewhere) {
      finish();
      return;
    }
    const started = performance.now();
    let end = next;
    for (let characters = 0; end < children.length && end - next < size && (end === next || characters <= characterBound); end += 1) {
      characters += textLength(children[end]!);
    }
    if (!draw(end)) {
      whole();
      return;
    }
    if (next >= children.length) {
      finish();
      return;
    }
    const took = performance.now() - started;
    const fitted = Math.max(size / 2, Math.min(size * 2, (size * sliceBudgetMs) / Math.max(took, 1)));
    size = Math.round(Math.max(least, Math.min(sliceSizes.max, fitted)));
    afterFrame(step);
  };
  let firstCancelled = false;
  cancelWait = () => {
    firstCancelled = true;
  };
  void nextTask().then(() => {
    if (firstCancelled) return;
    cancelWait = () => {};
    step();
    if (!view.isDestroyed) first();
  });
  return () => {
    if (!ended) end();
    else cancelSlice();
    release();
  };
}
