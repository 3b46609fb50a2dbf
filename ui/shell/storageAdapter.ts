/**
 * The desktop storage adapter: the storage commands of the back end behind typed operations.
 * Every reply is validated against its record; every failure is a `StorageError`. Byte data is
 * sent and received as base64 and handed to callers as bytes; a reply that fits its record but
 * carries invalid base64 fails with the decoding error. The adapter holds no state.
 */
import type { z } from 'zod';
import type { HostBridge } from './bridge';
import { base64ToBytes, bytesToBase64, bytesToBase64InTasks } from './base64';
import { invokeChecked, type ReplyReader } from './invoke';
import type {
  AddEpisodeInput,
  AddSeasonInput,
  AppInfo,
  CreateDraftInput,
  CreateProjectInput,
  CreateSnapshotInput,
  DocumentContent,
  DocumentSaveResult,
  DocumentSummary,
  DraftInput,
  EpisodeInput,
  ImageType,
  LibraryEntry,
  MoveEpisodeInput,
  ProjectStructure,
  RenameDraftInput,
  RenameInput,
  SaveDocumentInput,
  SnapshotContent,
  SnapshotInfo,
  YDocLoadResult,
} from './records';
import type { CloudStructure } from './cloudStructure';
import { recordFromChunk, type ReplyRecords } from './replyRecords';
import { readSettingsMap } from './settingsRecord';

/** Any reply is accepted and nothing is answered. */
const anyReply: ReplyReader<void> = () => undefined;

/** Input of `applyStructure`, built by the structure synchronisation. */
/** A service document the project file lacks: its Yjs state as base64 and its screenplay as content JSON. */
export type IncomingDocument = { id: string; state: string; contentJson: string; contentVersion: 1; summary: DocumentSummary };
export type ApplyStructureInput = { projectId: string; structure: CloudStructure; documents: IncomingDocument[] };

export type ImageBytes = { mime: ImageType; data: Uint8Array };
export type YDocBytes = { state: Uint8Array | null; updates: Uint8Array[]; lastSeq: number };
/**
 * What the sync compares of a document stored as one state without a log (or not at all), read
 * by the back end without the bytes leaving it: the state vector, the deletions alone as an
 * update without structs, and the image ids the state refers to.
 */
export type YDocHead = { vector: Map<number, number>; deletions: Uint8Array; imageIds: Set<string> };

export interface StorageAdapter {
  readonly kind: 'desktop';
  listProjects(): Promise<LibraryEntry[]>;
  createProject(input: CreateProjectInput): Promise<ProjectStructure>;
  openProject(projectId: string): Promise<ProjectStructure>;
  closeProject(projectId: string): Promise<void>;
  loadDocument(projectId: string, documentId: string): Promise<DocumentContent>;
  saveDocument(input: SaveDocumentInput): Promise<DocumentSaveResult>;
  /** Keeps the project file as it is among the backups; answers the copy's name there. */
  keepDocumentAside(projectId: string, documentId: string): Promise<string>;
  addEpisode(input: AddEpisodeInput): Promise<ProjectStructure>;
  addSeason(input: AddSeasonInput): Promise<ProjectStructure>;
  rename(input: RenameInput): Promise<ProjectStructure>;
  trashEpisode(input: EpisodeInput): Promise<ProjectStructure>;
  restoreEpisode(input: EpisodeInput): Promise<ProjectStructure>;
  deleteEpisode(input: EpisodeInput): Promise<ProjectStructure>;
  moveEpisode(input: MoveEpisodeInput): Promise<ProjectStructure>;
  createDraft(input: CreateDraftInput): Promise<ProjectStructure>;
  renameDraft(input: RenameDraftInput): Promise<ProjectStructure>;
  promoteDraft(input: DraftInput): Promise<ProjectStructure>;
  deleteDraft(input: DraftInput): Promise<ProjectStructure>;
  applyStructure(input: ApplyStructureInput): Promise<ProjectStructure>;
  loadCloudBase(projectId: string): Promise<CloudStructure | null>;
  saveCloudBase(projectId: string, structure: CloudStructure): Promise<void>;
  createSnapshot(input: CreateSnapshotInput): Promise<SnapshotInfo>;
  listSnapshots(projectId: string, documentId: string): Promise<SnapshotInfo[]>;
  loadSnapshot(projectId: string, documentId: string, snapshotId: string): Promise<SnapshotContent>;
  getSettings(): Promise<Record<string, unknown>>;
  setSetting(key: string, value: unknown): Promise<void>;
  getAppInfo(): Promise<AppInfo>;
  putAsset(projectId: string, image: ImageBytes): Promise<string>;
  loadAsset(projectId: string, assetId: string): Promise<ImageBytes>;
  loadYDoc(projectId: string, docName: string): Promise<YDocBytes>;
  /** Several documents of one project in one call, in the order asked (at most 16); where missing, one `loadYDoc` each. */
  loadYDocs?(projectId: string, docNames: string[]): Promise<YDocBytes[]>;
  /** The heads of a few documents of one project (at most 16), in the order asked; null for one stored with a log or unreadable. */
  loadYDocHeads?(projectId: string, docNames: string[]): Promise<(YDocHead | null)[]>;
  appendYUpdate(projectId: string, docName: string, update: Uint8Array): Promise<number>;
  compactYDoc(projectId: string, docName: string, state: Uint8Array, throughSeq: number): Promise<void>;
}

const yDocBytes = (loaded: YDocLoadResult): YDocBytes => ({
  state: loaded.state === null ? null : base64ToBytes(loaded.state),
  updates: loaded.updates.map(base64ToBytes),
  lastSeq: loaded.lastSeq,
});

export function createStorageAdapter(bridge: HostBridge): StorageAdapter {
  // Replies are read by their record from the records chunk, fetched with the first call.
  const call = <S extends z.ZodType>(name: string, args: Record<string, unknown>, record: (records: ReplyRecords) => S) =>
    invokeChecked(bridge, name, args, recordFromChunk(record));
  const structure = (name: string, input: unknown) => call(name, { input }, (r) => r.projectStructureSchema);
  const nothing = async (name: string, args: Record<string, unknown>) => {
    await invokeChecked(bridge, name, args, anyReply);
  };

  return {
    kind: 'desktop',
    listProjects: () => call('library_list_projects', {}, (r) => r.libraryEntriesSchema),
    createProject: (input) => structure('project_create', input),
    openProject: (projectId) => call('project_open', { projectId }, (r) => r.projectStructureSchema),
    closeProject: (projectId) => nothing('project_close', { projectId }),
    loadDocument: (projectId, documentId) => call('document_load', { projectId, documentId }, (r) => r.documentContentSchema),
    saveDocument: (input) => call('document_save', { input }, (r) => r.documentSaveResultSchema),
    keepDocumentAside: async (projectId, documentId) =>
      (await call('document_keep_aside', { projectId, documentId }, (r) => r.keptAsideCopySchema)).file,
    addEpisode: (input) => structure('project_add_episode', input),
    addSeason: (input) => structure('project_add_season', input),
    rename: (input) => structure('project_rename', input),
    trashEpisode: (input) => structure('project_trash_episode', input),
    restoreEpisode: (input) => structure('project_restore_episode', input),
    deleteEpisode: (input) => structure('project_delete_episode', input),
    moveEpisode: (input) => structure('project_move_episode', input),
    createDraft: (input) => structure('project_create_draft', input),
    renameDraft: (input) => structure('project_rename_draft', input),
    promoteDraft: (input) => structure('project_promote_draft', input),
    deleteDraft: (input) => structure('project_delete_draft', input),
    applyStructure: (input) => structure('project_apply_structure', input),
    loadCloudBase: (projectId) => call('project_cloud_base', { projectId }, (r) => r.cloudBaseSchema),
    saveCloudBase: (projectId, cloudStructure) =>
      nothing('project_set_cloud_base', { input: { projectId, structure: cloudStructure } }),
    createSnapshot: (input) => call('snapshot_create', { input }, (r) => r.snapshotInfoSchema),
    listSnapshots: (projectId, documentId) =>
      call('snapshot_list', { projectId, documentId }, (r) => r.snapshotInfosSchema),
    loadSnapshot: (projectId, documentId, snapshotId) =>
      call('snapshot_load', { projectId, documentId, snapshotId }, (r) => r.snapshotContentSchema),
    getSettings: () => invokeChecked(bridge, 'settings_get_all', {}, readSettingsMap),
    setSetting: (key, value) => nothing('settings_set', { key, value }),
    getAppInfo: () => call('app_info', {}, (r) => r.appInfoSchema),
    putAsset: async (projectId, image) => {
      const input = { projectId, mime: image.mime, data: bytesToBase64(image.data) };
      const ref = await call('asset_put', { input }, (r) => r.assetRefSchema);
      return ref.id;
    },
    loadAsset: async (projectId, assetId) => {
      const asset = await call('asset_load', { projectId, assetId }, (r) => r.assetDataSchema);
      return { mime: asset.mime, data: base64ToBytes(asset.data) };
    },
    loadYDoc: async (projectId, docName) => yDocBytes(await call('ydoc_load', { projectId, docName }, (r) => r.yDocLoadResultSchema)),
    loadYDocs: async (projectId, docNames) => (await call('ydoc_load_many', { projectId, docNames }, (r) => r.yDocLoadResultsSchema)).map(yDocBytes),
    loadYDocHeads: async (projectId, docNames) =>
      (await call('ydoc_load_heads', { projectId, docNames }, (r) => r.yDocHeadResultsSchema)).map((head) =>
        head === null ? null : { vector: new Map(head.vector), deletions: base64ToBytes(head.deletions), imageIds: new Set(head.imageIds) },
      ),
    appendYUpdate: async (projectId, docName, update) => {
      const input = { projectId, docName, update: await bytesToBase64InTasks(update) };
      const appended = await call('ydoc_append', { input }, (r) => r.yAppendResultSchema);
      return appended.seq;
    },
    compactYDoc: async (projectId, docName, state, throughSeq) =>
      nothing('ydoc_compact', { input: { projectId, docName, state: await bytesToBase64InTasks(state), throughSeq } }),
  };
}
