/**
 * A peer's change that inserts many top-level elements, drawn into the editor in slices.
 *
 * The binding reads every element of such a change into nodes and the view draws them in the
 * task that integrates it, which for thousands of elements holds the page a second. A shared
 * transaction from elsewhere that inserts one run of at least `slicedFromElements` elements into
 * the fragment, and changes besides only the insides of a few elements already there (a paste
 * splits the line it goes into), is instead read by the binding itself a slice at a time and
 * inserted with its own origin, out of the history, one slice per task after the page's next
 * frame; the elements it changed are drawn anew at once. The editor's own large paste is written
 * whole and drawn the same way (`drawWritten`). Meanwhile:
 * - the editor's element is busy (`aria-busy`);
 * - nothing is written back to the shared document whole (the editor holds part of it): a
 *   change typed into one element is written through that element alone, any other local change
 *   draws the rest at once first, or right after it when it came from elsewhere than input;
 * - a key with a modifier or one that edits more than text, a paste, a cut or a drop draws the
 *   rest at once before it acts; plain typing lands where it is typed while the slices go on;
 * - any further shared change ends the slicing: the binding then reads and diffs the whole
 *   fragment as it does for any change, the elements not yet drawn among it;
 * - the element-id guard holds the ids it gives the drawn elements, and writes them all back
 *   once the last slice stands.
 */
import type { Fragment, Node } from '@tiptap/pm/model';
import { PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { elementAt, elementCount, elementPos } from '../schema/elements';
import { insertElements, markWritten, readElementsOf } from './groupedBinding';
import { idsHeldMeta } from './elementId';
import { afterNextFrame, isOpening, textLength } from './openInSlices';

/** Inserted elements from which a peer's change is drawn in slices. */
export const slicedFromElements = 200;
/** What one slice aims to take (ms); the next slice's size follows the last one's time. */
export const remoteSliceBudgetMs = 40;
/** A change is drawn in this many slices at most: each slice also pays the view's pass over the whole script. */
export const maxRemoteSlices = 30;
const sliceSizes = { first: 250, min: 50, max: 4000 };
/**
 * While the writer types (keys less than `typingPauseMs` apart) the next slice waits for a pause,
 * at most `longestSliceWaitMs` after the last one: a key that comes during a slice waits for it.
 */
export const typingPauseMs = 150;
export const longestSliceWaitMs = 1000;
/** Characters one slice takes at most (one element at least): the page lays out the text of what it draws near the caret. */
export const remoteSliceCharacters = 100_000;

/** Marks the transactions that draw a slice of a peer's change. */
export const remoteSliceKey = new PluginKey('remoteSlice');
export const isRemoteSlice = (tr: Transaction) => tr.getMeta(remoteSliceKey) === true;

/** Elements already in the fragment whose insides a sliced change may change besides its run. */
export const maxTouchedElements = 4;

/**
 * The run of elements a shared change inserted: the fragment's index of its first, and the
 * elements; and the elements it changed inside besides (the line a paste split), in order.
 */
export type InsertedRun = { index: number; elements: Y.XmlElement[]; touched: Y.XmlElement[] };

/** The top-level child of the fragment that holds `type`, or null when `type` is not under it. */
function topLevelOf(type: Y.AbstractType<unknown>, fragment: Y.XmlFragment): Y.AbstractType<unknown> | null {
  let at = type;
  for (;;) {
    const parent = at._item?.parent;
    if (!(parent instanceof Y.AbstractType)) return null;
    if (parent === fragment) return at;
    at = parent;
  }
}

/**
 * The one run of elements that the events of a shared transaction inserted into `fragment`, when
 * the run is long enough to slice and the transaction changed besides only the insides of at most
 * `maxTouchedElements` elements already there; null otherwise.
 */
export function insertedRun(events: readonly Y.YEvent<Y.AbstractType<unknown>>[], fragment: Y.XmlFragment, from = slicedFromElements): InsertedRun | null {
  const own = events.find((event) => event.target === fragment);
  if (own === undefined) return null;
  let run: InsertedRun | null = null;
  let index = 0;
  for (const change of own.delta) {
    if (change.retain !== undefined) index += change.retain;
    else if (change.insert !== undefined) {
      const inserted = change.insert as unknown[];
      if (run !== null || !inserted.every((item) => item instanceof Y.XmlElement)) return null;
      run = { index, elements: inserted as Y.XmlElement[], touched: [] };
      index += inserted.length;
    } else return null;
  }
  if (run === null || run.elements.length < from) return null;
  if (events.length > 1) {
    const inserted = new Set<unknown>(run.elements);
    const touched = new Set<Y.XmlElement>();
    for (const event of events) {
      if (event === own) continue;
      const top = topLevelOf(event.target, fragment);
      if (inserted.has(top)) continue;
      if (!(top instanceof Y.XmlElement)) return null;
      touched.add(top);
    }
    if (touched.size > maxTouchedElements) return null;
    run.touched = [...touched];
  }
  return run;
}

/**
 * The editor position of `relative` when it stands in the text of one of the elements drawn anew
 * at `places` (an element of one text alone); undefined otherwise.
 */
function positionIn(doc: Y.Doc, relative: Y.RelativePosition, places: readonly { element: Y.XmlElement; index: number }[], editorDoc: Node): number | undefined {
  const absolute = Y.createAbsolutePositionFromRelativePosition(relative, doc);
  if (absolute === null || !(absolute.type instanceof Y.XmlText)) return undefined;
  const parent = absolute.type._item?.parent;
  const place = places.find(({ element }) => element === parent);
  if (place === undefined || place.element.length !== 1) return undefined;
  return elementPos(editorDoc, place.index) + 1 + Math.min(absolute.index, absolute.type.length);
}

/** How many of the `most` elements from `start` one slice takes: as many as hold `remoteSliceCharacters` at most, one at least. */
function withinCharacters(elements: readonly Y.XmlElement[], start: number, most: number): number {
  let characters = 0;
  for (let count = 0; count < most; count += 1) {
    characters += textLength(elements[start + count]!);
    if (characters > remoteSliceCharacters) return Math.max(1, count);
  }
  return most;
}

/** How the slicing writes a local change through its one changed element (childSync's narrowing). */
export interface SliceWrites {
  /**
   * Writes `doc` through the one top-level child in which it differs from `previous`, whose shared
   * element is at the fragment index `sharedIndex(index)`: true when written or when nothing
   * changed, false when that does not apply.
   */
  throughChild(previous: Node, doc: Node, sharedIndex: (index: number) => number): boolean;
  /** The selection as the binding keeps it for its next shared transaction. */
  keepSelection(): void;
  /** A slice failed to reach the view (a plugin threw): the view no longer shows the fragment. */
  failed(error: unknown): void;
}

const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'AltGraph', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

/** Whether a key types a character, or only moves the caret: it does not draw the rest first. */
function typesOrMoves(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  return event.key.length === 1 || modifierKeys.has(event.key);
}

const typedInputs = new Set(['insertText', 'insertCompositionText', 'insertReplacementText']);

/**
 * Runs `run` after the page's next frame and after what was queued while the frame was drawn (a
 * peer's next message, a timer, a key): the frame lays out what the last slice added, and at the
 * end of a long script takes about as long as a slice; the two in one go would add up. Answers a
 * function that cancels it.
 */
function afterFrameAndQueued(run: () => void): () => void {
  let cancelled = false;
  const cancelFrame = afterNextFrame(() => {
    void nextTask().then(() => {
      if (!cancelled) run();
    });
  });
  return () => {
    cancelled = true;
    cancelFrame();
  };
}

const slicings = new WeakMap<EditorView, RemoteSlices>();

/** The slicing of the editor `view`'s shared changes, when its binding slices them. */
export const remoteSlicesOf = (view: EditorView): RemoteSlices | undefined => slicings.get(view);

/**
 * The slicing of one peer's change at a time for the editor `view` bound through `binding`.
 * `takes` is the binding's observer's first word on every shared transaction.
 */
export class RemoteSlices {
  private run: InsertedRun | null = null;
  /** Elements of the run drawn so far. */
  private drawn = 0;
  private size = sliceSizes.first;
  private least = sliceSizes.min;
  /** The editor document as last drawn or written. */
  private shown: Node | null = null;
  private writeBack: ((doc: Node) => void) | null = null;
  private cancelWait = () => {};
  /** When the writer last typed, and when the last slice was drawn (`Date.now`). */
  private typedAt = 0;
  private drawnAt = 0;
  private readonly inputs = ['keydown', 'beforeinput', 'paste', 'cut', 'drop'] as const;

  constructor(
    private readonly binding: ProsemirrorBinding,
    private readonly view: EditorView,
    private readonly writes: SliceWrites,
    /** Inserted elements from which a change is sliced. */
    private readonly from = slicedFromElements,
  ) {
    slicings.set(view, this);
  }

  /** Whether a peer's change is being drawn. */
  get active(): boolean {
    return this.run !== null;
  }

  /**
   * Starts slicing a shared transaction that inserted a long run of elements (true: the binding
   * leaves it alone), or ends the slicing under way on any further change from elsewhere (false:
   * the binding reads the whole fragment). The binding's own writes pass.
   */
  takes(events: readonly Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction): boolean {
    const { binding, view } = this;
    if (transaction.origin === ySyncPluginKey) return false;
    if (this.run !== null) {
      this.end();
      return false;
    }
    if (transaction.origin instanceof Y.UndoManager || binding.invalidContentError !== null || view.isDestroyed || isOpening(view)) return false;
    const sync = ySyncPluginKey.getState(view.state);
    if (sync === undefined || sync.snapshot != null || sync.prevSnapshot != null) return false;
    const run = insertedRun(events, binding.type, this.from);
    if (run === null) return false;
    // The editor shows the fragment as it was, element for element.
    const doc = view.state.doc;
    const count = elementCount(doc);
    if (count !== binding.type.length - run.elements.length || run.index > count) return false;
    this.start(run);
    if (run.touched.length > 0) this.drawTouched(run, transaction);
    return true;
  }

  /**
   * Draws, as slices, the run of `count` elements at the fragment's `index` that this editor has
   * just written itself (its own large paste, whose other elements it drew): true when they will
   * be drawn, false when the editor cannot take them that way (then nothing was started).
   */
  drawWritten(index: number, count: number): boolean {
    const { binding, view } = this;
    if (this.run !== null || view.isDestroyed || isOpening(view) || binding.invalidContentError !== null) return false;
    const fragment = binding.type;
    if (elementCount(view.state.doc) !== fragment.length - count || index + count > fragment.length) return false;
    const elements = fragment.slice(index, index + count);
    if (!elements.every((element) => element instanceof Y.XmlElement)) return false;
    this.start({ index, elements: elements as Y.XmlElement[], touched: [] });
    return true;
  }

  /**
   * Draws at once, anew from the fragment, the elements already shown that the change changed
   * inside, with the caret where the shared document now puts it when it stood in one of them.
   */
  private drawTouched(run: InsertedRun, transaction: Y.Transaction): void {
    const { binding, view } = this;
    // As the binding does for any change: what changed is read again.
    const mapping = binding.mapping as Map<unknown, unknown>;
    for (const type of transaction.changed.keys()) mapping.delete(type);
    for (const type of transaction.changedParentTypes.keys()) mapping.delete(type);
    Y.iterateDeletedStructs(transaction, transaction.deleteSet, (struct) => {
      if (struct instanceof Y.Item && struct.content instanceof Y.ContentType) mapping.delete(struct.content.type);
    });
    const children = binding.type.toArray();
    const tr = view.state.tr;
    const places: { element: Y.XmlElement; index: number }[] = [];
    for (const element of run.touched) {
      const at = children.indexOf(element);
      const index = at < run.index ? at : at - run.elements.length;
      let content: Fragment | undefined;
      binding.mux(() => {
        content = readElementsOf(binding, [element]);
      });
      if (at < 0 || content === undefined || content.childCount !== 1 || index >= elementCount(tr.doc)) {
        this.end();
        binding._forceRerender();
        return;
      }
      const pos = elementPos(tr.doc, index);
      tr.replaceWith(pos, pos + elementAt(tr.doc, index).nodeSize, content.child(0));
      places.push({ element, index });
    }
    const selection = binding.beforeTransactionSelection;
    if (selection !== null && selection.type === 'text') {
      const [anchor, head] = [selection.anchor, selection.head].map((relative) => positionIn(binding.doc, relative, places, tr.doc));
      if (anchor !== undefined && head !== undefined) tr.setSelection(TextSelection.create(tr.doc, anchor, head));
    }
    tr.setMeta(ySyncPluginKey, { isChangeOrigin: true, binding }).setMeta('addToHistory', false).setMeta(remoteSliceKey, true).setMeta(idsHeldMeta, true);
    try {
      binding.mux(() => view.dispatch(tr));
    } catch (error) {
      this.end();
      this.writes.failed(error);
      return;
    }
    this.shown = view.state.doc;
  }

  private start(run: InsertedRun): void {
    const { binding, view } = this;
    this.run = run;
    this.drawn = 0;
    this.size = sliceSizes.first;
    this.typedAt = 0;
    this.drawnAt = Date.now();
    this.least = Math.max(sliceSizes.min, Math.ceil(run.elements.length / maxRemoteSlices));
    this.shown = view.state.doc;
    // What the binding last wrote no longer stands for the fragment.
    binding.mapping.delete(binding.type);
    this.writeBack = binding._prosemirrorChanged;
    binding._prosemirrorChanged = (doc: Node) => this.writeLocal(doc);
    view.dom.setAttribute('aria-busy', 'true');
    for (const input of this.inputs) view.dom.addEventListener(input, this.onInput, true);
    // Not in the task that integrated the change, nor right behind it.
    this.cancelWait = afterFrameAndQueued(() => this.step());
  }

  /** Input that acts on more than the text at the caret draws the rest at once first. */
  private readonly onInput = (event: Event) => {
    if (this.run === null) return;
    if ((event instanceof KeyboardEvent && typesOrMoves(event)) || (event instanceof InputEvent && event.type === 'beforeinput' && typedInputs.has(event.inputType))) {
      this.typedAt = Date.now();
      return;
    }
    this.drawRest();
  };

  /** The fragment's index of the editor document's top-level element at `index`. */
  private sharedIndex(index: number): number {
    const run = this.run!;
    return index < run.index + this.drawn ? index : index + run.elements.length - this.drawn;
  }

  /**
   * The binding's write-back while slicing: a change within one element is written through it;
   * any other is written whole once the rest is drawn, right after this dispatch.
   */
  private writeLocal(doc: Node): void {
    const shown = this.shown;
    if (this.run === null || shown === null || shown === doc) return;
    if (this.writes.throughChild(shown, doc, (index) => this.sharedIndex(index))) {
      this.shown = doc;
      this.writes.keepSelection();
      return;
    }
    const addToHistory = ySyncPluginKey.getState(this.view.state)?.addToHistory !== false;
    queueMicrotask(() => {
      if (this.run !== null) this.drawRest();
      const { binding, view } = this;
      if (view.isDestroyed || binding.prosemirrorView === null) return;
      binding.mux(() => {
        binding.doc.transact((tr) => {
          tr.meta.set('addToHistory', addToHistory);
          binding._prosemirrorChanged(view.state.doc);
        }, ySyncPluginKey);
      });
    });
  }

  /** Draws what is left of the run at once. */
  drawRest(): void {
    const run = this.run;
    if (run === null) return;
    this.cancelWait();
    this.draw(run.elements.length - this.drawn);
  }

  private step(): void {
    const run = this.run;
    if (run === null || this.view.isDestroyed) return;
    // A version shown meanwhile replaced the document; the binding reads the whole fragment when it is closed.
    const sync = ySyncPluginKey.getState(this.view.state);
    if (sync === undefined || sync.snapshot != null || sync.prevSnapshot != null) {
      this.end();
      return;
    }
    const now = Date.now();
    if (now - this.typedAt < typingPauseMs && now - this.drawnAt < longestSliceWaitMs) {
      this.cancelWait = afterFrameAndQueued(() => this.step());
      return;
    }
    this.drawnAt = now;
    const started = performance.now();
    const count = withinCharacters(run.elements, this.drawn, Math.min(this.size, run.elements.length - this.drawn));
    if (!this.draw(count) || this.run === null) return;
    const took = performance.now() - started;
    const fitted = Math.max(this.size / 2, Math.min(this.size * 2, (this.size * remoteSliceBudgetMs) / Math.max(took, 1)));
    this.size = Math.round(Math.max(this.least, Math.min(sliceSizes.max, fitted)));
    this.cancelWait = afterFrameAndQueued(() => this.step());
  }

  /**
   * Reads the next `count` elements of the run and inserts them after the ones drawn; false when
   * they cannot be read, and the binding then draws the fragment whole. The last slice ends the
   * slicing before it is dispatched, so that the element-id guard writes back the ids of all.
   */
  private draw(count: number): boolean {
    const { binding, view } = this;
    const run = this.run!;
    const slice = run.elements.slice(this.drawn, this.drawn + count);
    const fragment = binding.type;
    let content: Fragment | undefined;
    binding.mux(() => {
      content = readElementsOf(binding, slice);
    });
    if (content === undefined || content.childCount !== slice.length) {
      this.end();
      binding._forceRerender();
      return false;
    }
    const index = run.index + this.drawn;
    const last = this.drawn + count >= run.elements.length;
    this.drawn += count;
    // A local change not written yet (one that is written whole once the rest is drawn).
    const unwritten = view.state.doc !== this.shown;
    const tr = insertElements(view.state.tr, index, content);
    tr.setMeta(ySyncPluginKey, { isChangeOrigin: true, binding }).setMeta('addToHistory', false).setMeta(remoteSliceKey, true);
    if (last) this.end();
    else tr.setMeta(idsHeldMeta, true);
    try {
      binding.mux(() => view.dispatch(tr));
    } catch (error) {
      this.end();
      this.writes.failed(error);
      return false;
    }
    if (!last) this.shown = view.state.doc;
    // What the editor now holds is the fragment, element for element, as after the binding's own
    // write; with a local change in it, the binding's full write diffs it against the fragment.
    else if (!unwritten && elementCount(view.state.doc) === fragment.length) markWritten(binding, view.state.doc);
    return true;
  }

  /** Ends the slicing: the write-back and the input go back to the binding and the editor. */
  end(): void {
    if (this.run === null) return;
    this.run = null;
    this.shown = null;
    this.cancelWait();
    this.cancelWait = () => {};
    if (this.writeBack !== null) this.binding._prosemirrorChanged = this.writeBack;
    this.writeBack = null;
    for (const input of this.inputs) this.view.dom.removeEventListener(input, this.onInput, true);
    if (!this.view.isDestroyed) this.view.dom.removeAttribute('aria-busy');
  }
}
