/**
 * The drafts actions shared by the editor's drafts menu and banner and the project folder: open,
 * create, rename, promote and remove. Every change runs through the workspace store's draft
 * methods, so the manifest stays the one picture of the project.
 *
 * Opening another draft first saves the editor's pending changes; when that fails the editor
 * stays where it is and the action fails with the save's error (the caller offers to try again
 * or to switch without saving). Removing the draft the editor shows first moves the editor to the
 * main draft; when the editor has not left the draft within `leaveTimeoutMs`, nothing is deleted.
 */
import { useMemo } from 'react';
import { useNavigate } from 'react-router';
import * as Y from 'yjs';
import { useServices, useStores } from '../shell/services';
import { documentDocName, openYDoc, type ReadyYDoc } from '../documents/documentRegistry';
import { defaultMetaForTitle, screenplayFromYDoc, seedScreenplayDoc } from '../editor/sharedDoc';
import { projectPath } from '../shell/paths';
import { newDocumentFromContent } from '../documents/projectInputs';
import type { WorkspaceStore } from '../documents/workspaceStore';
import { parseContent } from '../screenplay/content';
import { bytesToBase64 } from '../shell/base64';
import type { NewDocument } from '../shell/records';
import type { StorageAdapter } from '../shell/storageAdapter';
import { draftEntries, mainDraftOf } from '../documents/drafts';

export const draftDocumentKey = 'draft';
export const leaveTimeoutMs = 5000;
export const noProjectText = 'No project is open.';
export const missingDraftText = 'The new draft is missing.';
export const notLeftText = 'The editor did not leave the draft; nothing was deleted.';

export type DraftStorage = Pick<StorageAdapter, 'loadDocument' | 'loadYDoc' | 'appendYUpdate' | 'compactYDoc'>;

export type DraftActions = {
  /** `discard` switches even when the pending changes cannot be saved. */
  open(documentId: string, options?: { discard?: boolean }): Promise<void>;
  create(sourceId: string, name: string, sourceName: string): Promise<string>;
  rename(documentId: string, name: string): Promise<void>;
  promote(documentId: string): Promise<void>;
  remove(documentId: string, leaveFirst: boolean): Promise<void>;
};

export type DraftActionDeps = {
  storage: DraftStorage;
  workspace: WorkspaceStore;
  navigate(to: string): void;
  timeoutMs?: number;
};

/** The new document and Yjs state of a draft taken from the source as it is now. */
export async function buildDraftSource(
  storage: DraftStorage,
  workspace: WorkspaceStore,
  projectId: string,
  sourceId: string,
): Promise<{ document: NewDocument; state: string }> {
  const stored = await storage.loadDocument(projectId, sourceId);
  const parsed = parseContent(stored.contentJson);
  const live = workspace.getState().session;
  let acquired: ReadyYDoc | null = null;
  try {
    let doc: Y.Doc;
    if (live?.documentId === sourceId && live.doc) doc = live.doc;
    else {
      acquired = await openYDoc(storage, projectId, documentDocName(sourceId));
      if (acquired.isNew && parsed.ok) {
        const content = parsed.document;
        await acquired.initialize((target) => seedScreenplayDoc(target, content));
      }
      doc = acquired.doc;
    }
    const read = screenplayFromYDoc(doc, parsed.ok ? parsed.document.meta : defaultMetaForTitle(stored.title));
    if (!read.ok) throw new Error(`Screenplay ${sourceId} cannot be read (${read.code}).`);
    return {
      document: newDocumentFromContent(draftDocumentKey, stored.title, read.content),
      state: bytesToBase64(Y.encodeStateAsUpdate(doc)),
    };
  } finally {
    acquired?.release();
  }
}

/** Resolves once the session no longer shows the document; false after the timeout. */
function waitUntilLeft(workspace: WorkspaceStore, documentId: string, timeoutMs: number): Promise<boolean> {
  const left = () => workspace.getState().session?.documentId !== documentId;
  if (left()) return Promise.resolve(true);
  return new Promise((resolve) => {
    const stop = workspace.subscribe(() => {
      if (!left()) return;
      clearTimeout(timer);
      stop();
      resolve(true);
    });
    const timer = setTimeout(() => {
      stop();
      resolve(left());
    }, timeoutMs);
  });
}

export function draftActions({ storage, workspace, navigate, timeoutMs = leaveTimeoutMs }: DraftActionDeps): DraftActions {
  /** Saves the pending changes, then goes to the document, or to the folder without one. */
  const leaveTo = async (documentId: string | null, options?: { discard?: boolean }) => {
    const { projectId, session } = workspace.getState();
    if (projectId === null) return;
    if (session && options?.discard !== true) await session.flush();
    navigate(documentId === null ? projectPath(projectId) : `${projectPath(projectId)}/${encodeURIComponent(documentId)}`);
  };
  const open: DraftActions['open'] = (documentId, options) => leaveTo(documentId, options);

  return {
    open,
    async create(sourceId, name, sourceName) {
      const { projectId, manifest } = workspace.getState();
      if (projectId === null || manifest === null) throw new Error(noProjectText);
      const { document, state } = await buildDraftSource(storage, workspace, projectId, sourceId);
      const known = new Set(draftEntries(manifest).map((entry) => entry.documentId));
      const answer = await workspace.getState().createDraft({ sourceDocumentId: sourceId, name, sourceName, document, state });
      const created = draftEntries(answer).find((entry) => entry.documentId !== sourceId && !known.has(entry.documentId));
      if (!created) throw new Error(missingDraftText);
      return created.documentId;
    },
    async rename(documentId, name) {
      await workspace.getState().renameDraft(documentId, name);
    },
    async promote(documentId) {
      await workspace.getState().promoteDraft(documentId);
    },
    async remove(documentId, leaveFirst) {
      const { manifest, session } = workspace.getState();
      if (manifest !== null && (leaveFirst || session?.documentId === documentId)) {
        // A group without a main draft has nowhere else to show: the editor goes to the folder.
        const mainId = mainDraftOf(manifest, documentId);
        await leaveTo(mainId === documentId ? null : mainId);
        if (!(await waitUntilLeft(workspace, documentId, timeoutMs))) throw new Error(notLeftText);
      }
      await workspace.getState().deleteDraft(documentId);
    },
  };
}

export function useDraftActions(): DraftActions {
  const { storage } = useServices();
  const { workspace } = useStores();
  const navigate = useNavigate();
  return useMemo(() => draftActions({ storage, workspace, navigate: (to) => void navigate(to) }), [storage, workspace, navigate]);
}
