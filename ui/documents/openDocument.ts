/**
 * The open document: what the workspace reads and calls of the screenplay that the document view
 * registers with the workspace store. Every operation is optional: an absent one does nothing,
 * so the frame works with whatever the open document offers. An area that adds operations or
 * fields of its own (comments, line locks, suggestions, the beat board) declares them by
 * augmenting `OpenDocument` or `OpenDocumentFields`.
 */
import type { StoreApi } from 'zustand/vanilla';
import type * as Y from 'yjs';
import type { BreakdownCategory, SceneData, ScreenplayContent, ScreenplayMeta, TitlePage } from '../screenplay/contentSchema';
import type { ScriptIndex } from '../screenplay/sceneIndex';
import type { WorkspaceSession } from './workspaceStore';

export type CurrentElement = { type: string; id: string; target?: string | null };

/** The fields of the open document's store the workspace reads. */
export interface OpenDocumentFields {
  index: ScriptIndex;
  activeSceneId: string | null;
  current: CurrentElement | null;
  currentPage: number;
  meta: ScreenplayMeta;
  comments?: unknown[];
  activeCommentIds?: string[];
  canComment?: boolean;
  selectionName?: string;
  selectionTags?: string[];
}

export type ScenePlace = 'before' | 'after';

export interface OpenDocument extends WorkspaceSession {
  store?: StoreApi<OpenDocumentFields>;
  doc?: Y.Doc | null;
  getDocument?(): ScreenplayContent;
  focus?(options?: { keepScroll?: boolean }): void;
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
}

export const asOpenDocument = (registered: WorkspaceSession | null): OpenDocument | null => registered as OpenDocument | null;
