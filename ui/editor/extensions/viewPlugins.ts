/**
 * Small editor plugins: the edit guard, the key-down flush of pending page changes and the page's
 * selection kept until the view reads it, the read-through highlight and the placeholder of the
 * empty element at the cursor; the scroll keeping left out while a script opens, and the opening
 * of a long script in slices.
 */
import { Extension } from '@tiptap/core';
import { Slice, type Fragment } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { elementTypeOf } from '../schema/queries';
import { nextTask } from '../../shell/nextTask';
import type { ElementType } from '../../screenplay/contentSchema';

export interface EditPermission {
  allowed(): boolean;
  set(value: boolean): void;
}

export function editPermission(initial = true): EditPermission {
  let value = initial;
  return { allowed: () => value, set: (next) => (value = next) };
}

export const readOnlyGuardKey = new PluginKey('readOnlyGuard');

export function readOnlyGuard(allowed: () => boolean): Plugin {
  return new Plugin({
    key: readOnlyGuardKey,
    filterTransaction(tr) {
      if (!tr.docChanged || allowed()) return true;
      return (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;
    },
  });
}

/** A DOM selection as the view keeps it: its ends, and whether two are the same. */
type DomRange = { anchorNode: Node | null; anchorOffset: number; focusNode: Node | null; focusOffset: number; eq(other: DomRange): boolean };

interface PendingDom {
  domObserver?: { flush(): void; ignoreSelectionChange?(range: DomRange): boolean | undefined };
  /** The view's record of the DOM selection: `range` is the one it last read or wrote. */
  domSel?: { range: DomRange; suppress: boolean; readRange(): DomRange };
  input?: { lastFocus: number };
}

/**
 * The selection the page holds in the editor that the view has not read yet: a caret placed
 * (a click, a script) reaches the view with the `selectionchange` event, a task later, and every
 * update of the view before it writes the state's selection back over it. Null when the view
 * knows the page's selection, or would not take it (outside the editor, in a composition, in an
 * element that ignores selections, not within text, or the caret the browser puts at the start
 * on focus).
 */
export function unreadSelection(view: EditorView): Selection | null {
  const internals = view as unknown as PendingDom;
  const known = internals.domSel;
  if (known === undefined || known.suppress || view.composing || !view.hasFocus()) return null;
  const range = known.readRange();
  const { anchorNode, focusNode } = range;
  if (anchorNode === null || focusNode === null || !view.dom.contains(anchorNode) || !view.dom.contains(focusNode)) return null;
  if (known.range.eq(range) || internals.domObserver?.ignoreSelectionChange?.(range) === true) return null;
  const { doc } = view.state;
  let anchor: number;
  let head: number;
  try {
    anchor = view.posAtDOM(anchorNode, range.anchorOffset, 1);
    head = view.posAtDOM(focusNode, range.focusOffset, 1);
  } catch {
    return null;
  }
  const $anchor = doc.resolve(anchor);
  const $head = doc.resolve(head);
  if (!$anchor.parent.inlineContent || !$head.parent.inlineContent) return null;
  const selection = TextSelection.between($anchor, $head);
  // As the view itself: a caret at the very start just after the editor took focus is the browser's.
  if (selection.empty && (internals.input?.lastFocus ?? 0) > Date.now() - 200 && selection.eq(Selection.near(doc.resolve(0), 1))) return null;
  return selection;
}

/**
 * Reads what the page changed directly before a key acts on it, and keeps a selection the page
 * holds but the view has not read yet (see `unreadSelection`) through any transaction that sets
 * none: an opening's slice, the render window's measure or a plugin's note landing then would
 * otherwise put the caret back where the state had it, and the next keys would go there.
 */
export const FreshSelection = Extension.create({
  name: 'freshSelection',
  priority: 10000,
  dispatchTransaction({ transaction, next }) {
    const view = this.editor.view;
    // The editor's note that focus arrived comes before the view has read where the browser put
    // the caret on focus: that caret is not the writer's, and the view puts its own back.
    const focusing = transaction.getMeta('focus') !== undefined || transaction.getMeta('blur') !== undefined;
    if (!transaction.selectionSet && !focusing && transaction.before === view.state.doc) {
      const unread = unreadSelection(view);
      if (unread !== null) transaction.setSelection(unread.map(transaction.doc, transaction.mapping));
    }
    next(transaction);
  },
  addProseMirrorPlugins: () => [
    new Plugin({
      key: new PluginKey('freshSelection'),
      props: {
        handleKeyDown(view, event) {
          if (view.composing || event.isComposing || event.key === 'Process') return false;
          // Reads what the page changed directly into the document before a key acts on it.
          (view as unknown as PendingDom).domObserver?.flush();
          return false;
        },
      },
    }),
  ],
});

type AnchorStyle = { overflowAnchor?: string | undefined };

/**
 * Where the web view lacks scroll anchoring, ProseMirror keeps the scroll position across an
 * update itself: it reads where an element stands before the update and after it, which lays the
 * whole script out again each time. While a script opens there is no position to keep, and the
 * opening's updates (the plugins, the shared content, the first selection) would each lay out the
 * script: until the first frame is drawn the editor's element carries the style property
 * ProseMirror looks for, as if the browser anchored. Returns what lets go of it early.
 */
export function skipScrollKeepingWhileOpening(dom: HTMLElement, untilLetGo = false): () => void {
  const style = dom.style as unknown as AnchorStyle;
  if (style.overflowAnchor != null) return () => {};
  style.overflowAnchor = 'none';
  // An opening in slices lets go when its last slice stands.
  let frame = untilLetGo
    ? 0
    : requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => (style.overflowAnchor = undefined));
      });
  return () => {
    cancelAnimationFrame(frame);
    style.overflowAnchor = undefined;
  };
}

type ReadingState = { id: string | null; decorations: DecorationSet };
export const readThroughKey = new PluginKey<ReadingState>('readThrough');

function readingDecorations(state: EditorState, id: string | null): DecorationSet {
  if (id === null) return DecorationSet.empty;
  let found: Decoration | null = null;
  state.doc.forEach((node, offset) => {
    if (found === null && node.attrs.id === id) found = Decoration.node(offset, offset + node.nodeSize, { 'data-reading': 'true' });
  });
  return found === null ? DecorationSet.empty : DecorationSet.create(state.doc, [found]);
}

export function readThroughPlugin(): Plugin<ReadingState> {
  return new Plugin<ReadingState>({
    key: readThroughKey,
    state: {
      init: () => ({ id: null, decorations: DecorationSet.empty }),
      apply(tr, previous, _old, state) {
        const meta = tr.getMeta(readThroughKey) as { id: string | null } | undefined;
        if (meta !== undefined) return { id: meta.id, decorations: readingDecorations(state, meta.id) };
        if (tr.docChanged && previous.id !== null) return { id: previous.id, decorations: readingDecorations(state, previous.id) };
        return previous;
      },
    },
    props: { decorations: (state) => readThroughKey.getState(state)?.decorations },
  });
}

export function setReadingElement(view: EditorView, id: string | null): void {
  if (readingElement(view.state) === id) return;
  view.dispatch(view.state.tr.setMeta(readThroughKey, { id }).setMeta('addToHistory', false));
}

export function readingElement(state: EditorState): string | null {
  return readThroughKey.getState(state)?.id ?? null;
}

export type PlaceholderText = (type: ElementType, onlyElement: boolean) => string | null;

/** Shows the placeholder on the empty element holding the cursor, while the editor is editable. */
export function placeholderExtension(text: PlaceholderText) {
  return Extension.create({
    name: 'placeholder',
    addProseMirrorPlugins() {
      const editor = this.editor;
      return [
        new Plugin({
          key: new PluginKey('placeholder'),
          props: {
            decorations(state) {
              if (!editor.isEditable) return null;
              const $head = state.selection.$head;
              if ($head.depth !== 1) return null;
              const node = $head.parent;
              const type = elementTypeOf(node);
              if (type === undefined || node.content.size !== 0) return null;
              const label = text(type, state.doc.childCount === 1);
              if (label === null) return null;
              const pos = $head.before(1);
              return DecorationSet.create(state.doc, [Decoration.node(pos, pos + node.nodeSize, { class: 'is-empty', 'data-placeholder': label })]);
            },
          },
        }),
      ];
    },
  });
}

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

/** Marks the transactions that draw a script's slices. */
export const openingKey = new PluginKey('opening');

/** The characters of a shared element's text. */
function textLength(type: Y.XmlElement | Y.XmlText | Y.XmlHook): number {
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

/** Whether the transaction draws a slice of the opening. */
export const isOpeningSlice = (tr: { getMeta(key: PluginKey): unknown }) => tr.getMeta(openingKey) === true;

/** What of the binding the slicing reads: its own reading of the fragment's elements into nodes. */
type BindingReading = { type: Y.XmlFragment; createDocumentContent(): Fragment; projectionError: Error | null };

/**
 * Draws a long script into an editor whose binding was given a mapping of its own, so that it did
 * not draw the shared fragment whole while the view was made: the elements are read into nodes by
 * the binding itself, a slice at a time, and appended with the binding's own origin, one task per
 * slice, the first one in the task after the one that made the editor (each takes a good part of
 * a frame's wait), each later one in a task after the page's next frame (which lays out the last
 * one). Until the last slice stands nothing is written back to the shared
 * document (the editor holds only part of it), the editor's element is busy and the caller keeps
 * edits out; a key, a paste or a drop into the editor meanwhile draws the rest at once first. Content the schema cannot take, or a change of the shared fragment from elsewhere
 * meanwhile, ends the slicing: the binding then draws (or has drawn) the fragment whole, as
 * without slices. `first` runs once the first slice stands (unless input drew the rest before),
 * `done` once the editor holds the whole fragment; the answer stops a slicing under way.
 */
export function openInSlices(view: EditorView, done: () => void, first: () => void = () => {}): () => void {
  const binding = ySyncPluginKey.getState(view.state)?.binding as ProsemirrorBinding | undefined;
  if (binding === undefined) {
    done();
    first();
    return () => {};
  }
  const reading = binding as unknown as BindingReading;
  const fragment = binding.type;
  const children = fragment.toArray();
  const writeBack = binding._prosemirrorChanged;
  binding._prosemirrorChanged = () => {};
  view.dom.setAttribute('aria-busy', 'true');
  let converting = false;
  let changedElsewhere = false;
  const onChange = () => {
    if (!converting) changedElsewhere = true;
  };
  fragment.observeDeep(onChange);
  let frame = 0;
  let fallback: ReturnType<typeof setTimeout> | undefined;
  // What runs next; a callback of an earlier wait finds it replaced or gone.
  let pending: (() => void) | null = null;
  const cancelSlice = () => {
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    pending = null;
  };
  /**
   * The next slice comes in a task after the page's next frame: the frame lays out and draws
   * what the last slice added in a task of its own instead of in one with the next slice. A page
   * that draws no frames (hidden) gets the slice after `unframedMs`.
   */
  const afterFrame = (run: () => void) => {
    const once = () => {
      if (pending !== once) return;
      cancelSlice();
      run();
    };
    pending = once;
    frame = requestAnimationFrame(() => {
      // A message, not a timer: a timer due now would run in the same turn as the frame.
      void nextTask().then(once);
    });
    fallback = setTimeout(once, unframedMs);
  };
  let next = 0;
  let size = firstSlice;
  const least = Math.max(sliceSizes.min, Math.ceil(children.length / maxSlices));
  const characterBound = children.length > slicedFrom ? Number.POSITIVE_INFINITY : sliceCharacters;
  let ended = false;
  // Input while the script is drawn: the rest is drawn at once, so that the key, the paste or
  // the drop acts on the whole script and is never lost.
  const inputs = ['keydown', 'beforeinput', 'compositionstart', 'paste', 'cut', 'drop'] as const;
  const rush = () => {
    if (ended || view.isDestroyed) return;
    if (changedElsewhere || draw(children.length)) finish(true);
    else whole();
  };
  for (const input of inputs) view.dom.addEventListener(input, rush, true);
  const end = () => {
    ended = true;
    cancelSlice();
    fragment.unobserveDeep(onChange);
    binding._prosemirrorChanged = writeBack;
    for (const input of inputs) view.dom.removeEventListener(input, rush, true);
    if (!view.isDestroyed) view.dom.removeAttribute('aria-busy');
  };
  /** `now`: `done` runs at once, else in a task of its own (what follows, the first focus, lays the whole script out). */
  const finish = (now = false) => {
    end();
    // What the editor now holds is the fragment, element for element: the first local change
    // writes through its one changed element, as after the binding's own first write.
    if (!changedElsewhere && view.state.doc.childCount === fragment.length) binding.mapping.set(fragment, view.state.doc);
    if (now) done();
    else
      afterFrame(() => {
        if (!view.isDestroyed) done();
      });
  };
  const whole = () => {
    end();
    binding._forceRerender();
    done();
  };
  /** Reads and appends the elements from `next` to `end`; false when they cannot be read. */
  const draw = (end: number): boolean => {
    const slice = children.slice(next, end);
    let content: Fragment | undefined;
    converting = true;
    // Inside the binding's lock: a shared change the reading makes is not drawn meanwhile.
    binding.mux(() => {
      reading.type = { toArray: () => slice, length: fragment.length } as unknown as Y.XmlFragment;
      try {
        content = reading.createDocumentContent();
      } finally {
        reading.type = fragment;
      }
    });
    converting = false;
    if (content === undefined || reading.projectionError !== null) return false;
    const doc = view.state.doc;
    const tr = next === 0 ? view.state.tr.replace(0, doc.content.size, new Slice(content, 0, 0)) : view.state.tr.insert(doc.content.size, content);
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
  const firstStep = () => {
    if (pending !== firstStep) return;
    pending = null;
    step();
    if (!view.isDestroyed) first();
  };
  pending = firstStep;
  void nextTask().then(firstStep);
  return () => {
    if (!ended) end();
    else cancelSlice();
  };
}
