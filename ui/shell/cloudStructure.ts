/**
 * The interface's schema of the structure a cloud project agreed on with the service. The storage
 * adapter checks `project_cloud_base` replies against it; keys not named here are dropped, and a
 * missing key, a wrong type or a value outside its rule refuses the whole record. Keys stand in the
 * order in which the structure document's reader and writer build them, so that a checked record
 * and an equal built one have the same JSON text.
 */
import './zodConfig';
import { z } from 'zod';

const id = z.string().min(1);
const kind = z.enum(['feature', 'short', 'series', 'miniseries']);

export const cloudDocumentEntrySchema = z.object({
  id,
  title: z.string(),
  deleted: z.boolean(),
});

export const cloudSeasonSchema = z.object({
  id,
  number: z.number().int().nonnegative(),
  title: z.string(),
  position: z.number().int(),
});

export const cloudEpisodeSchema = z.object({
  id,
  seasonId: id,
  number: z.number().int().nonnegative(),
  title: z.string(),
  documentId: id,
  position: z.number().int(),
  trashedAt: z.number().int().nullable(),
  deleted: z.boolean(),
});

export const cloudDraftSchema = z.object({
  documentId: id,
  anchorId: id,
  name: z.string(),
});

export const cloudMainDraftSchema = z.object({
  anchorId: id,
  documentId: id,
});

export const cloudStructureSchema = z.object({
  title: z.string(),
  logline: z.string(),
  kind,
  primaryDocumentId: id.nullable(),
  documents: z.array(cloudDocumentEntrySchema),
  seasons: z.array(cloudSeasonSchema),
  episodes: z.array(cloudEpisodeSchema),
  drafts: z.array(cloudDraftSchema).optional(),
  mainDrafts: z.array(cloudMainDraftSchema).optional(),
});

export type CloudStructure = z.infer<typeof cloudStructureSchema>;
