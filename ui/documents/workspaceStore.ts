/**
 * The workspace store: the one project the user interface has open, its structure and the state
 * of the screens that work on it. Every structure change runs through `changeStructure`, one
 * after the other on one promise chain; each answered structure replaces `manifest` while the
 * same project is held. `open` and `close` are not on the chain: they bump a generation counter
 * so that answers of an earlier opening or refresh are dropped.
 *
 * `close()` first flushes the registered editor session; when that fails nothing is reset and
 * the failure reaches the caller, who may retry or close with `discard` (skipping the flush).
 * Opening another project flushes the session first as well; when that fails the previous
 * project stays held (and open in the back end) with the status "error" and the failure.
 * Single-threaded (UI loop).
 */
import type * as Y from 'yjs';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { SavedDocument } from './projectionSaver';
import type { SaveStatus } from './saveScheduler';
import { initialSaveStatus } from './saveScheduler';
import type { FlushableSession } from '../shell/closeGuard';
import { emptyHighlights, type HighlightList } from '../screenplay/highlights';
import { StorageError, toStorageError } from '../shell/errors';
import type {
  CreateDraftInput,
  NewDocument,
  ProjectStructure,
  RenameTarget,
} from '../shell/records';
import type { StorageAdapter } from '../shell/storageAdapter';

export type WorkspaceStatus = 'idle' | 'loading' | 'ready' | 'error';
export const noProjectMessage = 'Es ist kein Projekt geöffnet.';

/**
 * The open editor session, registered by the editor. Only `flush` and `hasUnsavedChanges` are
 * needed by the frame (close guard, update) and by `close()`; the rest is the editor's.
 */
export type WorkspaceSession = FlushableSession & {
  documentId?: string;
  doc?: Y.Doc | null;
  getDocument?(): unknown;
};

export type SyncStatus = { state: string; pending: number; quotaExceeded: boolean };
export type CommentFocus = { id: string; request: number; settled: boolean };
export type Highlights = HighlightList;

export type WorkspaceFields = {
  status: WorkspaceStatus;
  projectId: string | null;
  manifest: ProjectStructure | null;
  error: string | null;
  saveStatus: SaveStatus;
  syncStatus: SyncStatus | null;
  cloudRole: string | null;
  cloudTeamId: string | null;
  session: WorkspaceSession | null;
  commentFocus: CommentFocus | null;
  commentRequest: number;
  lastSnapshotAt: number | null;
  focusMode: boolean;
  view: string;
  inspectorTab: string;
  tagDialog: boolean;
  goalsDialog: boolean;
  proofDialog: boolean;
  dialogueTuner: unknown;
  draftDialog: unknown;
  sprint: unknown;
  sprintDialog: unknown;
  suggesting: boolean;
  highlights: Highlights;
};

type DraftFields = Omit<CreateDraftInput, 'projectId'>;

export type WorkspaceActions = {
  open(projectId: string): Promise<void>;
  close(options?: { discard?: boolean }): Promise<void>;
  refresh(): Promise<void>;
  /**
   * A script's save that landed after its editor closed: its entry in the structure takes the
   * saved revision and summary, so that a view that read the project's scripts before that save
   * reads them again. Nothing else of the structure changes, and nothing is read.
   */
  documentSaved(projectId: string, documentId: string, saved: SavedDocument): void;
  changeStructure(operation: (projectId: string) => Promise<ProjectStructure>): Promise<ProjectStructure>;
  /** `projectDoc`: an update of the project's shared document, stored with the episode. */
  addEpisode(seasonId: string, title: string, document: NewDocument, projectDoc?: string): Promise<ProjectStructure>;
  addSeason(title: string, episodeTitle: string, document: NewDocument): Promise<ProjectStructure>;
  rename(target: RenameTarget, title: string): Promise<ProjectStructure>;
  trashEpisode(episodeId: string): Promise<ProjectStructure>;
  restoreEpisode(episodeId: string): Promise<ProjectStructure>;
  deleteEpisode(episodeId: string): Promise<ProjectStructure>;
  moveEpisode(episodeId: string, seasonId: string, index: number): Promise<ProjectStructure>;
  createDraft(fields: DraftFields): Promise<ProjectStructure>;
  renameDraft(documentId: string, name: string): Promise<ProjectStructure>;
  promoteDraft(documentId: string): Promise<ProjectStructure>;
  deleteDraft(documentId: string): Promise<ProjectStructure>;
  registerSession(session: WorkspaceSession): () => void;
  focusComment(id: string): void;
  settleCommentFocus(request: number): void;
  requestComment(): void;
  setSyncStatus(value: SyncStatus | null): void;
  setCloudRole(value: string | null): void;
  setCloudTeam(value: string | null): void;
  setDraftDialog(value: unknown): void;
  setSaveStatus(value: SaveStatus): void;
  setLastSnapshotAt(value: number | null): void;
  setFocusMode(value: boolean): void;
  setView(value: string): void;
  setInspectorTab(value: string): void;
  setTagDialog(value: boolean): void;
  setGoalsDialog(value: boolean): void;
  setDialogueTuner(value: unknown): void;
  setSuggesting(value: boolean): void;
  setHighlights(value: Highlights): void;
  setSprint(value: unknown): void;
  setSprintDialog(value: unknown): void;
  setProofDialog(value: boolean): void;
};

export type WorkspaceState = WorkspaceFields & WorkspaceActions;
export type WorkspaceStore = StoreApi<WorkspaceState>;

export type WorkspaceStorage = Pick<
  StorageAdapter,
  | 'openProject'
  | 'closeProject'
  | 'addEpisode'
  | 'addSeason'
  | 'rename'
  | 'trashEpisode'
  | 'restoreEpisode'
  | 'deleteEpisode'
  | 'moveEpisode'
  | 'createDraft'
  | 'renameDraft'
  | 'promoteDraft'
  | 'deleteDraft'
>;

const initialFields = (): WorkspaceFields => ({
  status: 'idle',
  projectId: null,
  manifest: null,
  error: null,
  saveStatus: initialSaveStatus,
  syncStatus: null,
  cloudRole: null,
  cloudTeamId: null,
  session: null,
  commentFocus: null,
  commentRequest: 0,
  lastSnapshotAt: null,
  focusMode: false,
  view: 'script',
  inspectorTab: 'scene',
  tagDialog: false,
  goalsDialog: false,
  proofDialog: false,
  dialogueTuner: null,
  draftDialog: null,
  sprint: null,
  sprintDialog: null,
  suggesting: false,
  highlights: emptyHighlights,
});

export function createWorkspaceStore(storage: WorkspaceStorage): WorkspaceStore {
  let generation = 0;
  let chain: Promise<unknown> = Promise.resolve();

  const onChain = <T,>(step: () => Promise<T>): Promise<T> => {
    const run = chain.then(step, step);
    chain = run.catch(() => undefined);
    return run;
  };

  const closeQuietly = (projectId: string) =>
    storage.closeProject(projectId).catch((failure: unknown) => {
      console.warn('The project could not be closed.', failure);
    });

  return createStore<WorkspaceState>()((set, get) => {
    const change = (operation: (projectId: string) => Promise<ProjectStructure>) => get().changeStructure(operation);
    return {
      ...initialFields(),

      async open(projectId) {
        const held = get();
        if (held.projectId === projectId && held.status !== 'error') return;
        generation += 1;
        const mine = generation;
        if (held.projectId !== null && held.projectId !== projectId) {
          // The editor's pending changes are saved before the project they belong to is closed;
          // when that fails the project stays held and open, and the opening fails.
          if (held.session) {
            try {
              await held.session.flush();
            } catch (failure) {
              if (mine === generation) set({ status: 'error', error: toStorageError(failure).message });
              return;
            }
          }
          await closeQuietly(held.projectId);
        }
        if (mine !== generation) return;
        set({ status: 'loading', projectId, manifest: null, error: null });
        try {
          const manifest = await storage.openProject(projectId);
          if (mine === generation) set({ status: 'ready', manifest });
        } catch (failure) {
          if (mine === generation) set({ status: 'error', error: toStorageError(failure).message });
        }
      },

      async close(options) {
        const { session } = get();
        // A failed flush leaves everything as it was, pending answers included.
        if (session && options?.discard !== true) await session.flush();
        generation += 1;
        const { projectId } = get();
        set({
          status: 'idle',
          projectId: null,
          manifest: null,
          error: null,
          session: null,
          syncStatus: null,
          cloudRole: null,
          cloudTeamId: null,
          commentFocus: null,
          lastSnapshotAt: null,
          saveStatus: initialSaveStatus,
          focusMode: false,
          view: 'script',
          suggesting: false,
        });
        if (projectId !== null) await closeQuietly(projectId);
      },

      async refresh() {
        const { projectId, status } = get();
        if (projectId === null || status !== 'ready') return;
        const mine = generation;
        await onChain(async () => {
          try {
            const manifest = await storage.openProject(projectId);
            if (mine === generation && get().projectId === projectId) set({ manifest });
          } catch (failure) {
            console.warn('The project could not be read again.', failure);
          }
        });
      },

      changeStructure(operation) {
        return onChain(async () => {
          const { projectId, status } = get();
          if (projectId === null || status !== 'ready') throw new StorageError('not_found', noProjectMessage);
          const manifest = await operation(projectId).catch((failure: unknown) => {
            throw toStorageError(failure);
          });
          if (get().projectId === projectId) set({ manifest });
          return manifest;
        });
      },

      addEpisode: (seasonId, title, document, projectDoc) =>
        change((projectId) => storage.addEpisode({ projectId, seasonId, title, document, ...(projectDoc === undefined ? {} : { projectDoc }) })),
      addSeason: (title, episodeTitle, document) =>
        change((projectId) => storage.addSeason({ projectId, title, episodeTitle, document })),
      rename: (target, title) => change((projectId) => storage.rename({ projectId, target, title })),
      trashEpisode: (episodeId) => change((projectId) => storage.trashEpisode({ projectId, episodeId })),
      restoreEpisode: (episodeId) => change((projectId) => storage.restoreEpisode({ projectId, episodeId })),
      deleteEpisode: (episodeId) => change((projectId) => storage.deleteEpisode({ projectId, episodeId })),
      moveEpisode: (episodeId, seasonId, index) =>
        change((projectId) => storage.moveEpisode({ projectId, episodeId, seasonId, index })),
      createDraft: (fields) => change((projectId) => storage.createDraft({ ...fields, projectId })),
      renameDraft: (documentId, name) => change((projectId) => storage.renameDraft({ projectId, documentId, name })),
      promoteDraft: (documentId) => change((projectId) => storage.promoteDraft({ projectId, documentId })),
      deleteDraft: (documentId) => change((projectId) => storage.deleteDraft({ projectId, documentId })),

      documentSaved(projectId, documentId, saved) {
        const { manifest } = get();
        if (manifest === null || manifest.id !== projectId) return;
        const stale = (entry: { revision: number }, id: string) => id === documentId && entry.revision < saved.revision;
        const renewed = <E extends { revision: number }>(entry: E): E => ({ ...entry, revision: saved.revision, updatedAt: saved.savedAt, summary: saved.summary });
        const { documents, drafts } = manifest;
        if (!documents.some((entry) => stale(entry, entry.id)) && !drafts?.some((entry) => stale(entry, entry.documentId))) return;
        set({
          manifest: {
            ...manifest,
            documents: documents.map((entry) => (stale(entry, entry.id) ? renewed(entry) : entry)),
            ...(drafts === undefined ? {} : { drafts: drafts.map((entry) => (stale(entry, entry.documentId) ? renewed(entry) : entry)) }),
          },
        });
      },
      registerSession(session) {
        set({ session, saveStatus: initialSaveStatus });
        return () => {
          if (get().session === session) set({ session: null });
        };
      },
      focusComment(id) {
        const request = (get().commentFocus?.request ?? 0) + 1;
        set({ inspectorTab: 'comments', commentFocus: { id, request, settled: false } });
      },
      settleCommentFocus(request) {
        const focus = get().commentFocus;
        if (focus && focus.request === request && !focus.settled) set({ commentFocus: { ...focus, settled: true } });
      },
      requestComment() {
        set({ inspectorTab: 'comments', commentRequest: get().commentRequest + 1 });
      },
      setSyncStatus: (syncStatus) => set({ syncStatus }),
      setCloudRole: (cloudRole) => set({ cloudRole }),
      setCloudTeam: (cloudTeamId) => set({ cloudTeamId }),
      setDraftDialog: (draftDialog) => set({ draftDialog }),
      setSaveStatus: (saveStatus) => set({ saveStatus }),
      setLastSnapshotAt: (lastSnapshotAt) => set({ lastSnapshotAt }),
      setFocusMode: (focusMode) => set({ focusMode }),
      setView: (view) => set({ view }),
      setInspectorTab: (inspectorTab) => set({ inspectorTab }),
      setTagDialog: (tagDialog) => set({ tagDialog }),
      setGoalsDialog: (goalsDialog) => set({ goalsDialog }),
      setDialogueTuner: (dialogueTuner) => set({ dialogueTuner }),
      setSuggesting: (suggesting) => set({ suggesting }),
      setHighlights: (highlights) => set({ highlights }),
      setSprint: (sprint) => set({ sprint }),
      setSprintDialog: (sprintDialog) => set({ sprintDialog }),
      setProofDialog: (proofDialog) => set({ proofDialog }),
    };
  });
}
