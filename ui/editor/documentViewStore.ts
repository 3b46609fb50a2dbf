/**
 * The document view's store: where the writer is (element, scene, page), the index of the
 * open screenplay and the open completion list and flow hints, read by the views around the
 * editor. One store per document view; a fixed fallback store stands in when none is open.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import { emptyTitlePage } from '../screenplay/content';
import type { ElementType, ScreenplayMeta } from '../screenplay/contentSchema';
import { emptyIndex, type ScriptIndex } from '../screenplay/sceneIndex';
import type { CompletionKind } from './extensions/completion';
import type { FlowHint } from './flow/commands';
import type { BeatBoardData } from '../documents/beatBoard';

export interface CurrentElement {
  id: string;
  type: ElementType;
  elementIndex: number;
  top: number;
  target?: string | undefined;
}

export interface PublishedSuggestions {
  kind: CompletionKind;
  items: string[];
  index: number;
  left: number;
  /** The list's top below the range's line, and its bottom when it opens above the line. */
  top: number;
  above: number;
}

export interface DocumentViewFields {
  meta: ScreenplayMeta;
  index: ScriptIndex;
  activeSceneId: string | null;
  current: CurrentElement | null;
  currentPage: number;
  suggestions: PublishedSuggestions | null;
  flowHints: { enter: FlowHint; tab: FlowHint };
  elementMenu: { left: number; top: number } | null;
  comments: unknown[];
  activeCommentIds: string[];
  canComment: boolean;
  beats: BeatBoardData;
  selectionName: string;
  selectionTags: string[];
}

export type DocumentViewStore = StoreApi<DocumentViewFields>;

export function initialViewFields(meta: ScreenplayMeta): DocumentViewFields {
  return {
    meta,
    index: emptyIndex(),
    activeSceneId: null,
    current: null,
    currentPage: 0,
    suggestions: null,
    flowHints: { enter: null, tab: null },
    elementMenu: null,
    comments: [],
    activeCommentIds: [],
    canComment: false,
    beats: { columns: [], beats: [] },
    selectionName: '',
    selectionTags: [],
  };
}

export function createDocumentViewStore(meta: ScreenplayMeta): DocumentViewStore {
  return createStore<DocumentViewFields>(() => initialViewFields(meta));
}

export const fallbackViewStore: DocumentViewStore = createDocumentViewStore({
  titlePage: emptyTitlePage(''),
  language: 'de',
  formatProfile: 'screenplay-a4',
});
