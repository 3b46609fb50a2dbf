/**
 * What the workspace reads and calls of the open document session that the document view
 * registers with the workspace store. Every operation is optional: an absent one does nothing,
 * so the frame works with whatever the session offers.
 */
import type { StoreApi } from 'zustand/vanilla';
import type * as Y from 'yjs';
import type { BreakdownCategory, SceneData, ScreenplayContent, ScreenplayMeta, TitlePage } from '../../screenplay/contentSchema';
import type { ScriptIndex } from '../../screenplay/sceneIndex';
import type { WorkspaceSession } from '../../library/workspaceStore';
import type { CommentOperations } from '../comments/commentsSession';
import type { LineLockService } from '../locks/service';
import type { SuggestionListStore } from '../suggestions/listStore';
import type { BeatBoardData, BeatEdit } from '../../boards/beatBoard';

export type CurrentElement = { type: string; id: string; target?: string | null };

/** The fields of the session store the workspace reads. */
export type DocumentSessionFields = {
  index: ScriptIndex;
  activeSceneId: string | null;
  current: CurrentElement | null;
  currentPage: number;
  meta: ScreenplayMeta;
  comments?: unknown[];
  activeCommentIds?: string[];
  canComment?: boolean;
  beats?: BeatBoardData;
  selectionName?: string;
  selectionTags?: string[];
};

export type ScenePlace = 'before' | 'after';

export type DocumentSession = WorkspaceSession & {
  store?: StoreApi<DocumentSessionFields>;
  doc?: Y.Doc | null;
  getDocument?(): ScreenplayContent;
  focus?(): void;
  openElementMenu?(): boolean;
  goToScene?(sceneId: string): void;
  openSearch?(mode: 'find' | 'replace', text?: string): void;
  findNext?(): void;
  findPrevious?(): void;
  createSnapshot?(label?: string): Promise<unknown>;
  moveScene?(sceneId: string, targetId: string, place: ScenePlace): unknown;
  updateSceneMeta?(sceneId: string, changes: Partial<{ [K in keyof SceneData]: SceneData[K] | null }>): unknown;
  setChoiceTarget?(choiceId: string, sceneId: string | null): unknown;
  selectScene?(sceneId: string): void;
  insertScene?(afterSceneId: string | undefined, heading: string, synopsis: string, options?: { id?: string; beforeSceneId?: string }): boolean;
  moveSceneNextTo?(sceneId: string, sectionId: string, place: ScenePlace): unknown;
  insertSection?(id: string, level: 1 | 2 | 3, text: string, beforeSceneId?: string): unknown;
  updateSection?(sectionId: string, level?: 1 | 2 | 3, text?: string): unknown;
  removeSection?(sectionId: string): unknown;
  editBeats?(edits: BeatEdit | readonly BeatEdit[]): void;
  lockSceneNumbers?(): unknown;
  unlockSceneNumbers?(): unknown;
  lockPages?(): unknown;
  unlockPages?(): unknown;
  updateTitlePage?(titlePage: TitlePage): unknown;
  tagSelection?(elementId: string): boolean;
  canTagSelection?(): boolean;
  setTagColors?(colors: ReadonlyMap<string, BreakdownCategory>): void;
  untag?(elementId: string, sceneId?: string | null): boolean;
  selectTag?(elementId: string, sceneId?: string | null): boolean;
  comments?: CommentOperations;
  lineLocks?: LineLockService;
  suggestions?: SuggestionListStore;
};

export const asDocumentSession = (session: WorkspaceSession | null): DocumentSession | null => session as DocumentSession | null;
