/**
 * Records of the storage and file commands, as zod schemas. Replies are validated against them by
 * the host adapters: a reply that breaks any rule is refused as a whole, and the validated value
 * keeps only the fields a record names. Input records describe what feature code sends under
 * "input"; the adapters pass inputs on without validating them.
 */
import './zodConfig';
import { z } from 'zod';
import { cloudStructureSchema } from './cloudStructure';

/** The agreed cloud structure of a project; null before the first agreement. */
export const cloudBaseSchema = cloudStructureSchema.nullable();

export const idSchema = z.string().min(1);
const text = z.string();
const instant = z.number().int();
const count = z.number().int().nonnegative();
const integer = z.number().int();
const positive = z.number().int().positive();
const nonNegativeNumber = z.number().nonnegative();

export const projectKindSchema = z.enum(['feature', 'short', 'series', 'miniseries']);
export const documentKindSchema = z.literal('screenplay');
export const snapshotKindSchema = z.enum(['auto', 'manual', 'before_restore', 'before_migration', 'import']);
export const imageTypeSchema = z.enum(['image/jpeg', 'image/png']);
export const imageIdSchema = z.string().regex(/^[0-9a-f]{64}$/);

// Replies.

export const documentSummarySchema = z.object({
  sceneCount: count,
  wordCount: count,
  pageEstimate: nonNegativeNumber,
  characterCount: count,
});

export const projectStatsSchema = z.object({
  documentCount: count,
  sceneCount: count,
  wordCount: count,
  pageEstimate: nonNegativeNumber,
  lastEditedDocumentId: idSchema.nullable(),
  lastEditedDocumentTitle: text.nullable(),
});

export const libraryEntrySchema = z.object({
  id: idSchema,
  title: text,
  kind: projectKindSchema,
  createdAt: instant,
  updatedAt: instant,
  lastOpenedAt: instant.nullable(),
  stats: projectStatsSchema,
  missing: z.boolean(),
  cloudOwnerId: idSchema.nullish(),
});

export const libraryEntriesSchema = z.array(libraryEntrySchema);

export const documentEntrySchema = z.object({
  id: idSchema,
  kind: documentKindSchema,
  title: text,
  revision: integer,
  updatedAt: instant,
  summary: documentSummarySchema,
});

export const episodeEntrySchema = z.object({
  id: idSchema,
  number: count,
  title: text,
  documentId: idSchema,
});

export const seasonEntrySchema = z.object({
  id: idSchema,
  number: count,
  title: text,
  episodes: z.array(episodeEntrySchema),
});

export const trashEntrySchema = z.object({
  id: idSchema,
  seasonId: idSchema,
  title: text,
  documentId: idSchema,
  trashedAt: instant,
});

export const draftEntrySchema = z.object({
  documentId: idSchema,
  anchorId: idSchema,
  name: text,
  title: text,
  createdAt: instant,
  revision: integer,
  updatedAt: instant,
  summary: documentSummarySchema,
});

export const projectStructureSchema = z.object({
  id: idSchema,
  title: text,
  kind: projectKindSchema,
  logline: text,
  createdAt: instant,
  updatedAt: instant,
  primaryDocumentId: idSchema.nullable(),
  documents: z.array(documentEntrySchema),
  seasons: z.array(seasonEntrySchema),
  trash: z.array(trashEntrySchema),
  cloudOwnerId: idSchema.nullish(),
  drafts: z.array(draftEntrySchema).optional(),
});

export const documentContentSchema = z.object({
  id: idSchema,
  kind: documentKindSchema,
  title: text,
  revision: integer,
  contentJson: text,
  contentVersion: positive,
  updatedAt: instant,
});

export const documentSaveResultSchema = z.object({
  revision: integer,
  savedAt: instant,
  snapshotCreated: z.boolean(),
});

export const snapshotInfoSchema = z.object({
  id: idSchema,
  documentId: idSchema,
  kind: snapshotKindSchema,
  label: text,
  revision: integer,
  createdAt: instant,
  byteSize: count,
});

export const snapshotInfosSchema = z.array(snapshotInfoSchema);

export const snapshotContentSchema = z.object({
  info: snapshotInfoSchema,
  contentJson: text,
  contentVersion: positive,
});

export const assetRefSchema = z.object({ id: imageIdSchema });

export const assetDataSchema = z.object({
  mime: imageTypeSchema,
  data: z.string().min(1),
});

export const yDocLoadResultSchema = z.object({
  state: text.nullable(),
  updates: z.array(text),
  lastSeq: count,
});

export const yDocLoadResultsSchema = z.array(yDocLoadResultSchema);

/** What the sync compares of a stored document without its bytes; null where it must load them. */
export const yDocHeadResultSchema = z
  .object({
    vector: z.array(z.tuple([count, count])),
    deletions: text,
    imageIds: z.array(text),
  })
  .nullable();

export const yDocHeadResultsSchema = z.array(yDocHeadResultSchema);

export const yAppendResultSchema = z.object({ seq: positive });
/** Where `document_keep_aside` put its copy of the project file, below the backups folder. */
export const keptAsideCopySchema = z.object({ file: z.string().min(1) });

export const savedFileResultSchema = z.object({
  saved: z.boolean(),
  fileName: text.nullable(),
});

export const openedFileSchema = z.object({
  fileName: text,
  data: text,
});

/** The reply of the open dialog: null when nothing was chosen. */
export const openFileReplySchema = openedFileSchema.nullable();

export const appInfoSchema = z.object({
  version: text,
  libraryDir: text,
  projectsDir: text,
  legacyLibraryPending: z.boolean(),
  /** Whether the library was opened on a full disk: readable, every write refused. */
  diskFullAtStart: z.boolean().optional(),
});

export const nullReplySchema = z.null();

// Inputs.

export const newDocumentSchema = z.object({
  key: z.string().min(1),
  title: text,
  contentJson: text,
  contentVersion: positive,
  summary: documentSummarySchema,
});

export const newEpisodeSchema = z.object({
  number: count,
  title: text,
  documentKey: z.string().min(1),
});

export const newSeasonSchema = z.object({
  number: count,
  title: text,
  episodes: z.array(newEpisodeSchema),
});

export const projectStructureInputSchema = z.discriminatedUnion('type', [
  z.object({ type: z.literal('film'), documentKey: z.string().min(1) }),
  z.object({ type: z.literal('series'), seasons: z.array(newSeasonSchema) }),
]);

export const createProjectInputSchema = z.object({
  title: text,
  kind: projectKindSchema,
  logline: text,
  documents: z.array(newDocumentSchema),
  structure: projectStructureInputSchema,
  /** The project's shared document as a Yjs update in base64, stored with the project's rows. */
  projectDoc: z.string().optional(),
});

export const addEpisodeInputSchema = z.object({
  projectId: idSchema,
  seasonId: idSchema,
  title: text,
  document: newDocumentSchema,
  /** An update of the project's shared document as a Yjs update in base64, logged with the episode. */
  projectDoc: z.string().optional(),
});

export const addSeasonInputSchema = z.object({
  projectId: idSchema,
  title: text,
  episodeTitle: text,
  document: newDocumentSchema,
});

export const renameTargetSchema = z.discriminatedUnion('kind', [
  z.object({ kind: z.literal('project') }),
  z.object({ kind: z.literal('season'), id: idSchema }),
  z.object({ kind: z.literal('episode'), id: idSchema }),
]);

export const renameInputSchema = z.object({
  projectId: idSchema,
  target: renameTargetSchema,
  title: text,
});

export const episodeInputSchema = z.object({ projectId: idSchema, episodeId: idSchema });

export const moveEpisodeInputSchema = z.object({
  projectId: idSchema,
  episodeId: idSchema,
  seasonId: idSchema,
  index: count,
});

export const createDraftInputSchema = z.object({
  projectId: idSchema,
  sourceDocumentId: idSchema,
  name: text,
  sourceName: text,
  document: newDocumentSchema,
  state: z.string().min(1),
});

export const draftInputSchema = z.object({ projectId: idSchema, documentId: idSchema });

export const renameDraftInputSchema = z.object({
  projectId: idSchema,
  documentId: idSchema,
  name: text,
});

export const saveDocumentInputSchema = z.object({
  projectId: idSchema,
  documentId: idSchema,
  baseRevision: integer,
  contentJson: text,
  contentVersion: positive,
  summary: documentSummarySchema,
  autoSnapshotIntervalMs: count,
});

export const createSnapshotInputSchema = z.object({
  projectId: idSchema,
  documentId: idSchema,
  kind: snapshotKindSchema,
  label: text,
});

export const putAssetInputSchema = z.object({
  projectId: idSchema,
  mime: imageTypeSchema,
  data: z.string().min(1),
});

export const appendYUpdateInputSchema = z.object({
  projectId: idSchema,
  docName: z.string().min(1),
  update: z.string().min(1),
});

export const compactYDocInputSchema = z.object({
  projectId: idSchema,
  docName: z.string().min(1),
  state: z.string().min(1),
  throughSeq: count,
});

export const fileFilterSchema = z.object({
  name: z.string().min(1),
  extensions: z.array(z.string().min(1)).min(1),
});

export const saveFileInputSchema = z.object({
  title: text,
  suggestedName: text,
  filter: fileFilterSchema,
  data: text,
});

export const openFileInputSchema = z.object({
  title: text,
  filters: z.array(fileFilterSchema).min(1),
});

export const cloudBaseInputSchema = z.object({
  projectId: idSchema,
  structure: cloudStructureSchema,
});

export type ProjectKind = z.infer<typeof projectKindSchema>;
export type SnapshotKind = z.infer<typeof snapshotKindSchema>;
export type ImageType = z.infer<typeof imageTypeSchema>;
export type DocumentSummary = z.infer<typeof documentSummarySchema>;
export type ProjectStats = z.infer<typeof projectStatsSchema>;
export type LibraryEntry = z.infer<typeof libraryEntrySchema>;
export type DocumentEntry = z.infer<typeof documentEntrySchema>;
export type EpisodeEntry = z.infer<typeof episodeEntrySchema>;
export type SeasonEntry = z.infer<typeof seasonEntrySchema>;
export type TrashEntry = z.infer<typeof trashEntrySchema>;
export type DraftEntry = z.infer<typeof draftEntrySchema>;
export type ProjectStructure = z.infer<typeof projectStructureSchema>;
export type DocumentContent = z.infer<typeof documentContentSchema>;
export type DocumentSaveResult = z.infer<typeof documentSaveResultSchema>;
export type SnapshotInfo = z.infer<typeof snapshotInfoSchema>;
export type SnapshotContent = z.infer<typeof snapshotContentSchema>;
export type AssetRef = z.infer<typeof assetRefSchema>;
export type AssetData = z.infer<typeof assetDataSchema>;
export type YDocLoadResult = z.infer<typeof yDocLoadResultSchema>;
export type YAppendResult = z.infer<typeof yAppendResultSchema>;
export type SavedFileResult = z.infer<typeof savedFileResultSchema>;
export type OpenedFile = z.infer<typeof openedFileSchema>;
export type AppInfo = z.infer<typeof appInfoSchema>;
export type NewDocument = z.infer<typeof newDocumentSchema>;
export type NewEpisode = z.infer<typeof newEpisodeSchema>;
export type NewSeason = z.infer<typeof newSeasonSchema>;
export type ProjectStructureInput = z.infer<typeof projectStructureInputSchema>;
export type CreateProjectInput = z.infer<typeof createProjectInputSchema>;
export type AddEpisodeInput = z.infer<typeof addEpisodeInputSchema>;
export type AddSeasonInput = z.infer<typeof addSeasonInputSchema>;
export type RenameTarget = z.infer<typeof renameTargetSchema>;
export type RenameInput = z.infer<typeof renameInputSchema>;
export type EpisodeInput = z.infer<typeof episodeInputSchema>;
export type MoveEpisodeInput = z.infer<typeof moveEpisodeInputSchema>;
export type CreateDraftInput = z.infer<typeof createDraftInputSchema>;
export type DraftInput = z.infer<typeof draftInputSchema>;
export type RenameDraftInput = z.infer<typeof renameDraftInputSchema>;
export type SaveDocumentInput = z.infer<typeof saveDocumentInputSchema>;
export type CreateSnapshotInput = z.infer<typeof createSnapshotInputSchema>;
export type PutAssetInput = z.infer<typeof putAssetInputSchema>;
export type AppendYUpdateInput = z.infer<typeof appendYUpdateInputSchema>;
export type CompactYDocInput = z.infer<typeof compactYDocInputSchema>;
export type FileFilter = z.infer<typeof fileFilterSchema>;
export type SaveFileInput = z.infer<typeof saveFileInputSchema>;
export type OpenFileInput = z.infer<typeof openFileInputSchema>;
export type CloudBaseInput = z.infer<typeof cloudBaseInputSchema>;
