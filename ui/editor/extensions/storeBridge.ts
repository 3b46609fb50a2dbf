/**
 * Publishes the editor's position and index to the document view's session store, writing only
 * the fields that changed: after the next animation frame once the selection moves, and once typing
 * pauses after the text changes, so that the views that read the store (the scene list, the
 * status bar, the panels) re-render once per pause rather than on every key. Unchanged scenes and
 * page breaks keep their identity in the republished index, so readers of those lists only hear
 * of real changes.
 */
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import type { PageBreak } from '../../screenplay/pagination';
import { emptyIndex, itemAtElement, type SceneEntry, type ScriptIndex } from '../../screenplay/sceneIndex';
import type { FlowHint } from '../flow/commands';
import { elementAt, elementCount, elementIndexAt, elementPos } from '../schema/elements';
import { elementIdOf, elementTypeOf } from '../schema/queries';
import type { CurrentElement, DocumentViewFields as DocumentSessionFields, DocumentViewStore as DocumentSessionStore, PublishedSuggestions } from '../documentViewStore';
import { completionOf } from './completion';
import { sceneIndexOf } from './sceneIndex';
import { selectionName, selectionNameMax, selectionTags } from '../commands/tagCommands';

export type FlowHintsOf = (state: EditorState, completionOpen: boolean) => { enter: FlowHint; tab: FlowHint };

export const storeBridgeKey = new PluginKey('editorStoreBridge');

const sameList = <T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean) =>
  a === b || (a.length === b.length && a.every((value, i) => same(value, b[i]!)));
const sameStrings = (a: readonly string[], b: readonly string[]) => sameList(a, b, Object.is);

function sameScene(a: SceneEntry, b: SceneEntry): boolean {
  return (
    a.id === b.id &&
    a.number === b.number &&
    a.headingText === b.headingText &&
    a.elementIndex === b.elementIndex &&
    a.elementCount === b.elementCount &&
    a.wordCount === b.wordCount &&
    a.lines === b.lines &&
    a.eighths === b.eighths &&
    a.page === b.page &&
    a.meta === b.meta &&
    sameStrings(a.characters, b.characters) &&
    sameStrings(a.tags, b.tags)
  );
}

const sameBreak = (a: PageBreak, b: PageBreak) =>
  a.page === b.page && a.elementIndex === b.elementIndex && a.lineOffset === b.lineOffset && a.continuesSpeech === b.continuesSpeech && a.usedBefore === b.usedBefore;

/** A new index object whose unchanged scenes and break list are the previous objects. */
export function shareIndex(next: ScriptIndex, previous: ScriptIndex): ScriptIndex {
  const scenes = next.scenes.map((scene, i) => {
    const before = previous.scenes[i];
    return before !== undefined && sameScene(scene, before) ? before : scene;
  });
  const sharedScenes = sameList(scenes, previous.scenes, Object.is) ? previous.scenes : scenes;
  const breaks = sameList(next.pagination.breaks, previous.pagination.breaks, sameBreak) ? previous.pagination.breaks : next.pagination.breaks;
  return { ...next, scenes: sharedScenes, pagination: { ...next.pagination, breaks } };
}

function currentElement(view: EditorView): CurrentElement | null {
  const { state } = view;
  const $from = state.selection.$from;
  const elementIndex = elementIndexAt(state.doc, $from.pos);
  if (elementIndex >= elementCount(state.doc)) return null;
  const node = elementAt(state.doc, elementIndex);
  const type = elementTypeOf(node);
  if (type === undefined) return null;
  const dom = view.nodeDOM(elementPos(state.doc, elementIndex));
  const top = dom instanceof HTMLElement ? dom.offsetTop : 0;
  const current: CurrentElement = { id: elementIdOf(node) ?? '', type, elementIndex, top };
  if (type === 'choice') current.target = typeof node.attrs.target === 'string' ? node.attrs.target : undefined;
  return current;
}

const sameCurrent = (a: CurrentElement | null, b: CurrentElement | null) =>
  a === b || (a !== null && b !== null && a.id === b.id && a.type === b.type && a.top === b.top && a.elementIndex === b.elementIndex && a.target === b.target);

function suggestionsOf(view: EditorView): PublishedSuggestions | null {
  const completion = completionOf(view.state);
  if (!completion?.active) return null;
  const page = view.dom.closest('[data-screenplay-page]');
  if (page === null) return null;
  try {
    const coords = view.coordsAtPos(completion.from);
    const box = page.getBoundingClientRect();
    return { kind: completion.kind, items: completion.items, index: completion.index, left: coords.left - box.left, top: coords.bottom - box.top + 4, above: coords.top - box.top - 4 };
  } catch {
    return null;
  }
}

const sameSuggestions = (a: PublishedSuggestions | null, b: PublishedSuggestions | null) =>
  a === b ||
  (a !== null && b !== null && a.kind === b.kind && a.index === b.index && a.left === b.left && a.top === b.top && a.above === b.above && sameStrings(a.items, b.items));

export { selectionName, selectionNameMax };

const hintKey = (hint: FlowHint) => (hint === null ? '' : 'type' in hint ? `${hint.kind}:${hint.type}` : hint.kind);

// What each index of the editor was published as: an index published once is not compared again.
const publishedAs = new WeakMap<ScriptIndex, ScriptIndex>();

export function refreshSession(view: EditorView, store: DocumentSessionStore, hints: FlowHintsOf): void {
  const previous = store.getState();
  const source = sceneIndexOf(view.state)?.index;
  let index = source === undefined ? undefined : publishedAs.get(source);
  if (index !== previous.index) {
    index = shareIndex(source ?? emptyIndex(), previous.index);
    if (source !== undefined) publishedAs.set(source, index);
  }
  const current = currentElement(view);
  const update: Partial<DocumentSessionFields> = index === previous.index ? {} : { index };
  if (!sameCurrent(current, previous.current)) update.current = current;
  const activeSceneId = current === null ? null : (itemAtElement(index.scenes, current.elementIndex)?.id ?? null);
  if (activeSceneId !== previous.activeSceneId) update.activeSceneId = activeSceneId;
  const currentPage = current === null ? 0 : (index.pagination.elementPages[current.elementIndex] ?? 0);
  if (currentPage !== previous.currentPage) update.currentPage = currentPage;
  const suggestions = suggestionsOf(view);
  if (!sameSuggestions(suggestions, previous.suggestions)) update.suggestions = suggestions;
  const flowHints = hints(view.state, completionOf(view.state)?.active === true);
  if (hintKey(flowHints.enter) !== hintKey(previous.flowHints.enter) || hintKey(flowHints.tab) !== hintKey(previous.flowHints.tab)) {
    update.flowHints = flowHints;
  }
  const name = selectionName(view.state);
  if (name !== previous.selectionName) update.selectionName = name;
  const tags = selectionTags(view.state);
  if (!sameStrings(tags, previous.selectionTags)) update.selectionTags = tags;
  if (Object.keys(update).length > 0) store.setState(update);
}

/** How long the text rests before a change of it is published. */
export const typingPauseMs = 300;

export function editorStoreBridge(store: DocumentSessionStore, hints: FlowHintsOf, pauseMs = typingPauseMs): Plugin {
  return new Plugin({
    key: storeBridgeKey,
    view(view) {
      let frame: number | null = null;
      // The task after the frame, which reads the page as that frame laid it out.
      let afterFrame: ReturnType<typeof setTimeout> | null = null;
      let pause: ReturnType<typeof setTimeout> | null = null;
      let published = view.state.doc;
      let live = true;
      const publish = () => {
        if (frame !== null) cancelAnimationFrame(frame);
        if (afterFrame !== null) clearTimeout(afterFrame);
        if (pause !== null) clearTimeout(pause);
        frame = null;
        afterFrame = null;
        pause = null;
        if (!live || view.isDestroyed) return;
        published = view.state.doc;
        refreshSession(view, store, hints);
      };
      // The current element's place is read once the frame has laid the page out: read in the
      // frame, before its layout, it would lay the script out for the read, after the view's writes.
      const atFrame = () =>
        requestAnimationFrame(() => {
          frame = null;
          afterFrame = setTimeout(publish, 0);
        });
      // Text typed into the element the store already names waits for the pause; a new or retyped
      // element, and the suggestions list, which follows every key, are published at the frame.
      const typing = () => {
        const { doc, selection } = view.state;
        if (doc === published || elementCount(doc) !== elementCount(published)) return false;
        const { current, suggestions } = store.getState();
        if (suggestions !== null || completionOf(view.state)?.active === true || current === null) return false;
        const at = elementIndexAt(doc, selection.from);
        return current.elementIndex === at && at < elementCount(doc) && current.type === elementTypeOf(elementAt(doc, at));
      };
      const schedule = () => {
        if (typing()) {
          if (frame !== null) cancelAnimationFrame(frame);
          if (afterFrame !== null) clearTimeout(afterFrame);
          frame = null;
          afterFrame = null;
          if (pause !== null) clearTimeout(pause);
          pause = setTimeout(publish, pauseMs);
          return;
        }
        if (pause !== null) {
          clearTimeout(pause);
          pause = null;
        }
        if (frame === null && afterFrame === null) frame = atFrame();
      };
      const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
      observer?.observe(view.dom);
      frame = atFrame();
      return {
        update: schedule,
        destroy() {
          live = false;
          if (frame !== null) cancelAnimationFrame(frame);
          if (afterFrame !== null) clearTimeout(afterFrame);
          if (pause !== null) clearTimeout(pause);
          observer?.disconnect();
        },
      };
    },
  });
}
