/**
 * The open screenplay: the editor's side of the open document, what the views around the editor
 * (navigator, inspector, palette, the frame's close guard) may do to the screenplay it shows.
 */
import type { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import type * as Y from 'yjs';
import type { ElementType, SceneData, ScreenplayContent, TitlePage } from '../screenplay/contentSchema';
import { sceneIndexOf } from './extensions/sceneIndex';
import { editorCanvas } from './pageView/canvas';
import { lockPages, lockSceneNumbers, unlockPages, unlockSceneNumbers } from './pageView/locks';
import { writeTitlePage } from './sharedDoc';
import {
  insertScene,
  insertSection,
  moveScene,
  moveSceneNextTo,
  removeSection,
  replaceDocument,
  setChoiceTarget,
  updateSceneMeta,
  updateSection,
  type InsertSceneOptions,
} from './commands/sceneCommands';
import { clearRevisions } from './extensions/revisionTracking';
import { canTagSelection, selectTag, tagSelection, untag } from './commands/tagCommands';
import { setTagColors, type TagColors } from './pageView/tagColors';
import type { YDocPersistence } from '../documents/yDocPersistence';
import type { ProjectionSaver } from '../documents/projectionSaver';
import { savingOffMessage } from '../documents/screenplaySaveStatus';
import { StorageError } from '../shell/errors';
import { holdOnFrames } from '../shell/scrolling';
import { dualDialogueState, insertPageBreak, setElementType, toggleDualDialogue } from './flow/commands';
import { defaultFlowOptions } from './flow/flowTables';
import { editorDocToContent } from './schema/convert';
import { findElementPos } from './schema/queries';
import type { DocumentViewStore } from './documentViewStore';
import type { EditorToolsSession } from './suggestions/editorTools';
import { conventionsFor, type CueExtensionKind, type ScriptConventions } from '../screenplay/conventions';
import { cueExtensionsOf, toggleCueExtension } from './elementMenu';
import { textElementAt } from './flow/commands';
import type { DialogueService } from './alternates/service';
import type { CommentOperations } from './comments/commentsSession';
import { applyBeatEdits, type BeatEdit } from '../documents/beatBoard';

export interface OpenScreenplay extends Partial<EditorToolsSession> {
  documentId: string;
  store: DocumentViewStore;
  doc: Y.Doc;
  ydoc: Y.Doc;
  flush(): Promise<void>;
  hasUnsavedChanges(): boolean;
  getDocument(): ScreenplayContent;
  /** `keepScroll`: the script stays where it stands, the caret off the view or not. */
  focus(options?: { keepScroll?: boolean }): void;
  selectScene(sceneId: string): void;
  goToScene(sceneId: string): void;
  setElementType(type: ElementType): boolean;
  insertPageBreak(): boolean;
  toggleDualDialogue(): boolean;
  dualDialogue(): boolean;
  insertScene(afterSceneId: string | undefined, heading: string, synopsis: string, options?: InsertSceneOptions): boolean;
  updateSceneMeta(sceneId: string, partial: Partial<Record<keyof SceneData, unknown>>): boolean;
  moveScene(sceneId: string, targetSceneId: string, place: 'before' | 'after'): boolean;
  moveSceneNextTo(sceneId: string, sectionId: string, place: 'before' | 'after'): boolean;
  insertSection(id: string, level: 1 | 2 | 3, text: string, beforeSceneId?: string): boolean;
  updateSection(sectionId: string, level?: 1 | 2 | 3, text?: string): boolean;
  removeSection(sectionId: string): boolean;
  setChoiceTarget(choiceId: string, target: string | null): boolean;
  /** Applies beat board edits in one transaction of the shared document, only while editing is allowed. */
  editBeats(edits: BeatEdit | readonly BeatEdit[]): void;
  replaceDocument(content: ScreenplayContent): boolean;
  clearRevisions(): boolean;
  /** Marks the selection for the breakdown element and puts the focus back; false when it cannot be marked. */
  tagSelection(elementId: string): boolean;
  /** Colours the marked runs of these element ids by category; an empty map takes every colour away. */
  setTagColors(colors: TagColors): void;
  /** Whether the selection is text that `tagSelection` would mark. */
  canTagSelection(): boolean;
  /** Removes the element's marks in the scene, else around the cursor or over the selection. */
  untag(elementId: string, sceneId?: string | null): boolean;
  /** Selects the element's first marked run (in the scene when given) and scrolls the page to it. */
  selectTag(elementId: string, sceneId?: string | null): boolean;
  toggleCueExtension(extension: CueExtensionKind): boolean;
  cueExtensions(): CueExtensionKind[] | null;
  conventions: ScriptConventions;
  /** Opens the element menu at the caret; false when the caret has no coordinates. */
  openElementMenu(): boolean;
  lockSceneNumbers(): boolean;
  unlockSceneNumbers(): boolean;
  lockPages(): boolean;
  unlockPages(): boolean;
  updateTitlePage(titlePage: TitlePage): void;
  /** Flushes the text and its projection, then keeps a version of what the writer sees. */
  createSnapshot(label?: string): Promise<void>;
  /** Dialogue alternates and guarded text replacement, once the document view has set them up. */
  dialogue?: DialogueService;
  /** Asks for an image file and inserts it at the selection. */
  insertImageFromFile?: () => void;
  /** The comment operations on the open screenplay. */
  comments?: CommentOperations;
}

export interface OpenScreenplayParts {
  documentId: string;
  editor: Editor;
  store: DocumentViewStore;
  ydoc: Y.Doc;
  persistence: YDocPersistence;
  saver: ProjectionSaver;
  /** Keeps a manual version of the stored document. */
  keepVersion?: (label: string) => Promise<void>;
  /** What the editor tools (line locks, suggestions, find) add to the open screenplay. */
  extra?: Partial<EditorToolsSession>;
  /** Whether the user may edit; without it, always. */
  canEdit?: () => boolean;
  /** True once the editor stopped taking the shared content: nothing it shows is saved any more. */
  savingOff?: () => boolean;
}

/** Distance of a heading below the canvas top after `goToScene`. */
export const sceneScrollOffset = 72;

export function createOpenScreenplay(parts: OpenScreenplayParts): OpenScreenplay {
  const { editor, store, ydoc, persistence, saver } = parts;
  const run = (command: (state: Editor['state'], dispatch: Editor['view']['dispatch']) => boolean) =>
    !editor.isDestroyed && command(editor.state, editor.view.dispatch);
  // The heading's distance below the canvas top, after it was scrolled there; null without either.
  const placeScene = (sceneId: string): number | null => {
    const pos = findElementPos(editor.state.doc, sceneId);
    const dom = pos === undefined ? null : editor.view.nodeDOM(pos);
    const canvas = editorCanvas(editor.view);
    if (!(dom instanceof HTMLElement) || !(canvas instanceof HTMLElement)) return null;
    const offset = dom.getBoundingClientRect().top - canvas.getBoundingClientRect().top;
    if (Math.abs(offset - sceneScrollOffset) > 1) canvas.scrollTop = Math.max(0, canvas.scrollTop + offset - sceneScrollOffset);
    return offset;
  };
  // A long script is drawn in a window: the elements drawn around the scene once it is in view
  // may take another height than they were reckoned at, and the focus scrolls the caret into view
  // a frame later. The heading is put back on the following frames until it stands still (ten
  // frames), at most 1.5 s, or until the user scrolls, clicks or types.
  let releasePlace: (() => void) | null = null;
  const holdScene = (sceneId: string) => {
    releasePlace?.();
    const canvas = editorCanvas(editor.view);
    if (canvas === null || typeof requestAnimationFrame !== 'function') return;
    const release = holdOnFrames(
      canvas,
      () => {
        const offset = editor.isDestroyed ? null : placeScene(sceneId);
        return offset === null ? 'gone' : Math.abs(offset - sceneScrollOffset) <= 1 ? 'still' : 'moved';
      },
      1500,
      () => {
        if (releasePlace === release) releasePlace = null;
      },
    );
    releasePlace = release;
  };
  // A jump from a list's row leaves the writer typing into the script: the list may give its row
  // the focus again after the jump, when its render after the press that jumped comes late (on a
  // long script in the desktop's web view most of a second after it). The focus then goes back to
  // the editor, until the user clicks or presses a key, or for two seconds.
  let releaseFocus: (() => void) | null = null;
  const holdFocus = () => {
    releaseFocus?.();
    const list = typeof document === 'undefined' ? null : document.activeElement?.closest('[role="grid"], [role="listbox"], [role="tree"]');
    if (list == null) return;
    const refocus = (event: FocusEvent) => {
      if (editor.isDestroyed) return release();
      if (event.target instanceof Node && list.contains(event.target)) editor.view.focus();
    };
    const timer = setTimeout(() => release(), 2000);
    function release() {
      clearTimeout(timer);
      document.removeEventListener('focusin', refocus, true);
      window.removeEventListener('pointerdown', release, true);
      window.removeEventListener('keydown', release, true);
      if (releaseFocus === release) releaseFocus = null;
    }
    document.addEventListener('focusin', refocus, true);
    window.addEventListener('pointerdown', release, true);
    window.addEventListener('keydown', release, true);
    releaseFocus = release;
  };
  const showScene = (sceneId: string) => {
    selectScene(sceneId);
    editor.view.focus();
    editor.commands.focus();
    placeScene(sceneId);
    holdScene(sceneId);
  };
  const goToScene = (sceneId: string) => {
    holdFocus();
    showScene(sceneId);
  };
  // What the log takes is still stored while saving is off, and the flush then fails all the same.
  const flushAll = async () => {
    await Promise.all([persistence.flush(), saver.flush()]);
    if (parts.savingOff?.() === true) throw new StorageError('invalid_input', savingOffMessage);
  };
  const selectScene = (sceneId: string) => {
    const pos = findElementPos(editor.state.doc, sceneId);
    if (pos === undefined) return;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos + 1)));
  };
  return {
    documentId: parts.documentId,
    store,
    doc: ydoc,
    ydoc,
    flush: flushAll,
    hasUnsavedChanges: () => parts.savingOff?.() === true || persistence.hasUnsavedChanges || saver.hasUnsavedChanges,
    getDocument: () => editorDocToContent(editor.state.doc, store.getState().meta),
    focus: (options) => editor.commands.focus(null, { scrollIntoView: options?.keepScroll !== true }),
    selectScene,
    goToScene,
    setElementType: (type) => run(setElementType(type)),
    insertPageBreak: () =>
      run(insertPageBreak(() => ({ options: { ...defaultFlowOptions, format: store.getState().meta.scriptFormat }, conventions: conventionsFor(store.getState().meta.language) }))),
    toggleDualDialogue: () => run(toggleDualDialogue),
    dualDialogue: () => !editor.isDestroyed && dualDialogueState(editor.state),
    insertScene: (after, heading, synopsis, options) => run(insertScene(after, heading, synopsis, options)),
    updateSceneMeta: (sceneId, partial) => run(updateSceneMeta(sceneId, partial)),
    moveScene(sceneId, targetSceneId, place) {
      const moved = run(moveScene(sceneId, targetSceneId, place));
      // The moved scene is shown; the focus may go back to the row that moved it.
      if (moved) showScene(sceneId);
      return moved;
    },
    moveSceneNextTo: (sceneId, sectionId, place) => run(moveSceneNextTo(sceneId, sectionId, place)),
    insertSection: (id, level, text, before) => run(insertSection(id, level, text, before)),
    updateSection: (id, level, text) => run(updateSection(id, level, text)),
    removeSection: (id) => run(removeSection(id)),
    setChoiceTarget: (id, target) => run(setChoiceTarget(id, target)),
    editBeats(edits) {
      if (parts.canEdit?.() ?? true) applyBeatEdits(ydoc, edits);
    },
    replaceDocument: (content) => run(replaceDocument(content)),
    clearRevisions: () => run(clearRevisions),
    tagSelection(elementId) {
      if (!(parts.canEdit?.() ?? true)) return false;
      const marked = run(tagSelection(elementId));
      if (marked) editor.commands.focus();
      return marked;
    },
    setTagColors(colors) {
      if (!editor.isDestroyed) setTagColors(editor.view, colors);
    },
    canTagSelection: () => !editor.isDestroyed && canTagSelection(editor.state),
    untag: (elementId, sceneId) => (parts.canEdit?.() ?? true) && run(untag(elementId, sceneId)),
    selectTag(elementId, sceneId) {
      const found = run(selectTag(elementId, sceneId));
      if (found) editor.commands.focus();
      return found;
    },
    conventions: conventionsFor(store.getState().meta.language),
    toggleCueExtension: (extension) => run(toggleCueExtension(extension, conventionsFor(store.getState().meta.language))),
    cueExtensions() {
      if (editor.isDestroyed) return null;
      const element = textElementAt(editor.state.doc, editor.state.selection.head);
      return element?.type === 'character' ? cueExtensionsOf(element.text, conventionsFor(store.getState().meta.language)) : null;
    },
    openElementMenu() {
      const page = editor.view.dom.closest('[data-screenplay-page]');
      if (editor.isDestroyed || page === null) return false;
      try {
        const caret = editor.view.coordsAtPos(editor.state.selection.head);
        const box = page.getBoundingClientRect();
        store.setState({ elementMenu: { left: caret.left - box.left, top: caret.bottom - box.top + 4 } });
        return true;
      } catch {
        return false;
      }
    },
    lockSceneNumbers: () => run(lockSceneNumbers((state) => sceneIndexOf(state)?.index)),
    unlockSceneNumbers: () => run(unlockSceneNumbers),
    lockPages: () => run(lockPages((state) => sceneIndexOf(state)?.index)),
    unlockPages: () => run(unlockPages),
    updateTitlePage: (titlePage) => writeTitlePage(ydoc, titlePage),
    async createSnapshot(label = '') {
      // A failed flush fails the snapshot: the version kept is the state on screen or none.
      await flushAll();
      await parts.keepVersion?.(label);
    },
    ...parts.extra,
  };
}
