/**
 * The dialogue service of the open editor: the alternates operations and `setElementText`, each
 * refused on a locked element (with the lock notice) and, silently, without edit rights.
 */
import type { EditorView } from '@tiptap/pm/view';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type * as Y from 'yjs';
import { textElementAt } from '../flow/commands';
import { applyAlternates, setElementText } from './editing';
import { readRecord, type Operation } from './records';

export interface DialogueService {
  dialogueAtCursor(): string | null;
  showAlternates(elementId: string): void;
  addAlternate(elementId: string): boolean;
  chooseAlternate(elementId: string, versionId: string): boolean;
  stepAlternate(elementId: string, delta: 1 | -1): boolean;
  removeAlternate(elementId: string, versionId: string): boolean;
  setElementText(elementId: string, text: string): boolean;
  /** What the element menu offers for the dialogue. */
  menuState(elementId: string): { has: boolean; blocked: boolean };
}

export type PanelPlace = { elementId: string; left: number; top: number };
export type AlternatesPanelStore = StoreApi<{ open: PanelPlace | null }>;

export const createAlternatesPanelStore = (): AlternatesPanelStore => createStore(() => ({ open: null as PanelPlace | null }));

export interface DialogueServiceParts {
  view: () => EditorView | null;
  doc: Y.Doc;
  canEdit: () => boolean;
  panel: AlternatesPanelStore;
  /** Whether the element holds locked lines; the lock notice is the caller's. */
  locked?: (elementId: string) => boolean;
  onLocked?: (elementId: string) => void;
}

/** Where the panel of an element opens: below its marker, else below the element, relative to the page. */
export function panelPlace(view: EditorView, elementId: string, marker?: HTMLElement | null): PanelPlace | null {
  const page = view.dom.closest('[data-screenplay-page]');
  const anchor =
    marker ??
    view.dom.querySelector<HTMLElement>(`.qh-alternates[data-alternates-for="${CSS.escape(elementId)}"]`) ??
    view.dom.querySelector<HTMLElement>(`[data-id="${CSS.escape(elementId)}"]`);
  if (page === null || anchor === null) return null;
  const box = anchor.getBoundingClientRect();
  const origin = page.getBoundingClientRect();
  return { elementId, left: box.left - origin.left, top: box.bottom - origin.top + 4 };
}

export function createDialogueService(parts: DialogueServiceParts): DialogueService {
  const allowed = (elementId: string): EditorView | null => {
    const view = parts.view();
    if (view === null || !parts.canEdit()) return null;
    if (parts.locked?.(elementId) === true) {
      parts.onLocked?.(elementId);
      return null;
    }
    return view;
  };
  const run = (elementId: string, operation: Operation) => {
    const view = allowed(elementId);
    return view !== null && applyAlternates(view, parts.doc, elementId, operation);
  };
  return {
    dialogueAtCursor() {
      const view = parts.view();
      if (view === null) return null;
      const element = textElementAt(view.state.doc, view.state.selection.head);
      return element?.type === 'dialogue' ? (element.node.attrs.id as string) : null;
    },
    showAlternates(elementId) {
      const view = parts.view();
      if (view === null) return;
      // Two frames: a menu that asked has closed and the layout is current.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          const place = view.isDestroyed ? null : panelPlace(view, elementId);
          if (place !== null) parts.panel.setState({ open: place });
        }),
      );
    },
    menuState: (elementId) => ({
      has: readRecord(parts.doc, elementId) !== null,
      blocked: !parts.canEdit() || parts.locked?.(elementId) === true,
    }),
    addAlternate: (elementId) => run(elementId, { kind: 'add' }),
    chooseAlternate: (elementId, versionId) => run(elementId, { kind: 'choose', id: versionId }),
    stepAlternate: (elementId, delta) => run(elementId, { kind: 'step', delta }),
    removeAlternate: (elementId, versionId) => run(elementId, { kind: 'remove', id: versionId }),
    setElementText(elementId, text) {
      const view = allowed(elementId);
      return view !== null && setElementText(view, elementId, text);
    },
  };
}
