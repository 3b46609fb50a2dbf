/**
 * The project structure as the shared Yjs document "structure" holds it: seven top-level maps whose
 * entries are nested maps of plain values, so that changes made on several devices merge key by key.
 *
 * Nothing is ever removed from these maps. A document or an episode that leaves the structure keeps
 * its entry with `deleted` true (a tombstone), which no later write touches again; only
 * `markPurged` still adds `purged` to a tombstoned document. Seasons are never tombstoned. The
 * document's other content (the table read's `tableReads`, presence) is not ours to touch.
 *
 * What the document holds was written by peers: the reader takes any content without throwing and
 * hands on only values that the back end's structure apply accepts.
 */
import * as Y from 'yjs';
import type { CloudStructure } from '../shell/cloudStructure';
import type { ProjectStructure } from '../shell/records';
import { draftAnchorOf, draftEntries } from '../documents/drafts';

type CloudDocumentEntry = CloudStructure['documents'][number];
type CloudSeason = CloudStructure['seasons'][number];
type CloudEpisode = CloudStructure['episodes'][number];
type CloudDraft = NonNullable<CloudStructure['drafts']>[number];
type CloudMainDraft = NonNullable<CloudStructure['mainDrafts']>[number];
type Value = string | number | boolean | null;

export type WriteCloudStructureOptions = {
  /** The structure last agreed between the project file and the service. */
  base: CloudStructure | null;
  /** The structure just applied to the project file, when the written one is its result. */
  applied?: CloudStructure | null;
  /** Write a value only where the document still holds the reference value. */
  onlyWhereSyncUnchanged?: boolean;
};

const PROJECT_KINDS: readonly string[] = ['feature', 'short', 'series', 'miniseries'];
const PROJECT_KEYS = ['title', 'logline', 'kind', 'primaryDocumentId'] as const;

// What the back end's apply accepts: numbers are unsigned 32-bit, positions safe integers, and a
// trimmed title or logline within these code point counts.
const NUMBER_MAX = 4294967295;
const POSITION_MAX = Number.MAX_SAFE_INTEGER;
const TITLE_LIMIT = 200;
const LOGLINE_LIMIT = 2000;
// The back end's white space set (Unicode White_Space, U+0085 included, unlike `trim`).
const edgeWhiteSpace = /^\p{White_Space}+|\p{White_Space}+$/gu;

const maps = (doc: Y.Doc) => ({
  project: doc.getMap<unknown>('project'),
  documents: doc.getMap<unknown>('documents'),
  seasons: doc.getMap<unknown>('seasons'),
  episodes: doc.getMap<unknown>('episodes'),
  drafts: doc.getMap<unknown>('drafts'),
  draftNames: doc.getMap<unknown>('draftNames'),
  mainDrafts: doc.getMap<unknown>('mainDrafts'),
});

// ---- From the project file's structure ----

/** The slot documents: those of the episodes of all seasons, of trashed episodes, and the primary one. */
function slotDocumentIds(project: ProjectStructure): Set<string> {
  const ids = new Set<string>();
  for (const season of project.seasons) for (const episode of season.episodes) ids.add(episode.documentId);
  for (const trashed of project.trash) ids.add(trashed.documentId);
  if (project.primaryDocumentId !== null) ids.add(project.primaryDocumentId);
  return ids;
}

/** Episodes and the primary document name draft groups by their anchor; `mainDrafts` says which member is used. */
function addDraftGroups(project: ProjectStructure, structure: CloudStructure): CloudStructure {
  const drafts = draftEntries(project);
  const slots = slotDocumentIds(project);
  const main = new Map<string, string>();
  for (const draft of drafts) if (slots.has(draft.documentId)) main.set(draft.anchorId, draft.documentId);
  const listed = new Set(structure.documents.map((document) => document.id));
  const anchor = (id: string) => draftAnchorOf(project, id);
  return {
    title: structure.title,
    logline: structure.logline,
    kind: structure.kind,
    primaryDocumentId: structure.primaryDocumentId === null ? null : anchor(structure.primaryDocumentId),
    documents: [
      ...structure.documents,
      ...drafts
        .filter((draft) => !listed.has(draft.documentId))
        .map((draft) => ({ id: draft.documentId, title: draft.title, deleted: false })),
    ],
    seasons: structure.seasons,
    episodes: structure.episodes.map((episode) => ({ ...episode, documentId: anchor(episode.documentId) })),
    drafts: drafts.map((draft) => ({ documentId: draft.documentId, anchorId: draft.anchorId, name: draft.name })),
    mainDrafts: [...main].map(([anchorId, documentId]) => ({ anchorId, documentId })),
  };
}

/** The `CloudStructure` of the project file's structure; keys in the schema's order. */
export function cloudStructureFromProject(project: ProjectStructure): CloudStructure {
  const structure: CloudStructure = {
    title: project.title,
    logline: project.logline,
    kind: project.kind,
    primaryDocumentId: project.primaryDocumentId,
    documents: [
      ...project.documents.map((document) => ({ id: document.id, title: document.title, deleted: false })),
      ...project.trash.map((trashed) => ({ id: trashed.documentId, title: trashed.title, deleted: false })),
    ],
    seasons: project.seasons.map((season, position) => ({ id: season.id, number: season.number, title: season.title, position })),
    episodes: [
      ...project.seasons.flatMap((season) =>
        season.episodes.map((episode, position) => ({
          id: episode.id,
          seasonId: season.id,
          number: episode.number,
          title: episode.title,
          documentId: episode.documentId,
          position,
          trashedAt: null,
          deleted: false,
        })),
      ),
      ...project.trash.map((trashed) => ({
        id: trashed.id,
        seasonId: trashed.seasonId,
        number: 0,
        title: trashed.title,
        documentId: trashed.documentId,
        position: 0,
        trashedAt: trashed.trashedAt,
        deleted: false,
      })),
    ],
  };
  return draftEntries(project).length === 0 ? structure : addDraftGroups(project, structure);
}

/** The project's documents, drafts included, each once at its first occurrence. */
export function projectDocumentIds(project: ProjectStructure): string[] {
  const ids = new Set<string>();
  for (const document of project.documents) ids.add(document.id);
  for (const trashed of project.trash) ids.add(trashed.documentId);
  for (const draft of draftEntries(project)) ids.add(draft.documentId);
  return [...ids];
}

// ---- Writing ----

function setIfChanged(map: Y.Map<unknown>, key: string, value: Value): void {
  if (map.get(key) !== value) map.set(key, value);
}

function markDeleted(map: Y.Map<unknown>, id: string): void {
  const entry = map.get(id);
  if (entry instanceof Y.Map) {
    setIfChanged(entry, 'deleted', true);
    return;
  }
  const tombstone = new Y.Map<unknown>();
  tombstone.set('deleted', true);
  map.set(id, tombstone);
}

type ListName = 'documents' | 'seasons' | 'episodes';
type ListEntry = CloudDocumentEntry | CloudSeason | CloudEpisode;

const DOCUMENT_KEYS = ['title'] as const;
const SEASON_KEYS = ['number', 'title', 'position'] as const;
const EPISODE_KEYS = ['seasonId', 'number', 'title', 'documentId', 'position', 'trashedAt'] as const;
// A trashed episode keeps the place it had in its season.
const TRASHED_EPISODE_KEYS = ['seasonId', 'title', 'documentId', 'trashedAt'] as const;

function entryKeys(list: ListName, entry: ListEntry): readonly string[] {
  if (list === 'documents') return DOCUMENT_KEYS;
  if (list === 'seasons') return SEASON_KEYS;
  return (entry as CloudEpisode).trashedAt === null ? EPISODE_KEYS : TRASHED_EPISODE_KEYS;
}

type Decide = (map: Y.Map<unknown>, key: string, value: Value, reference: { value: Value } | null) => void;

/** The three-way rule of one key: the reference (when there is one) against the new and the stored value. */
function decider(onlyWhereSyncUnchanged: boolean): Decide {
  return (map, key, value, reference) => {
    if (reference !== null && reference.value === value) return;
    if (onlyWhereSyncUnchanged && reference !== null && map.get(key) !== reference.value) return;
    setIfChanged(map, key, value);
  };
}

const byId = <T extends { id: string }>(list: readonly T[] | undefined) => new Map((list ?? []).map((entry) => [entry.id, entry]));

function writeList(
  map: Y.Map<unknown>,
  list: ListName,
  entries: readonly ListEntry[],
  options: WriteCloudStructureOptions,
  decide: Decide,
): void {
  const applied = byId<ListEntry>(options.applied?.[list]);
  const base = byId<ListEntry>(options.base?.[list]);
  for (const entry of entries) {
    const stored = map.get(entry.id);
    const fields = entry as unknown as Record<string, Value>;
    if (!(stored instanceof Y.Map)) {
      const created = new Y.Map<unknown>();
      for (const key of entryKeys(list, entry)) created.set(key, fields[key] ?? null);
      map.set(entry.id, created);
      continue;
    }
    if (stored.get('deleted') === true) continue;
    const reference = (applied.get(entry.id) ?? base.get(entry.id)) as unknown as Record<string, Value> | undefined;
    for (const key of entryKeys(list, entry)) {
      decide(stored, key, fields[key] ?? null, reference === undefined ? null : { value: reference[key] ?? null });
    }
  }
  if (list === 'seasons' || !options.base) return;
  const kept = new Set(entries.map((entry) => entry.id));
  for (const entry of options.base[list]) if (!kept.has(entry.id)) markDeleted(map, entry.id);
}

function writeDraftMaps(
  doc: Y.Doc,
  drafts: readonly CloudDraft[],
  mainDrafts: readonly CloudMainDraft[],
  options: WriteCloudStructureOptions,
  decide: Decide,
): void {
  const { drafts: anchors, draftNames, mainDrafts: mains } = maps(doc);
  const names = (structure: CloudStructure | null | undefined) =>
    new Map((structure?.drafts ?? []).map((draft) => [draft.documentId, draft.name]));
  const mainsOf = (structure: CloudStructure | null | undefined) =>
    new Map((structure?.mainDrafts ?? []).map((main) => [main.anchorId, main.documentId]));
  const [appliedNames, baseNames] = [names(options.applied), names(options.base)];
  const [appliedMains, baseMains] = [mainsOf(options.applied), mainsOf(options.base)];
  const referenceOf = (value: string | undefined) => (value === undefined ? null : { value });
  for (const draft of drafts) {
    // The first anchor recorded for a draft stays: it names the group on every device.
    if (typeof anchors.get(draft.documentId) !== 'string') anchors.set(draft.documentId, draft.anchorId);
    const reference = appliedNames.get(draft.documentId) ?? baseNames.get(draft.documentId);
    decide(draftNames, draft.documentId, draft.name, referenceOf(reference));
  }
  for (const main of mainDrafts) {
    const reference = appliedMains.get(main.anchorId) ?? baseMains.get(main.anchorId);
    decide(mains, main.anchorId, main.documentId, referenceOf(reference));
  }
}

/**
 * Writes the structure into the document in one transaction stamped with `origin`, key by key
 * against the reference (`applied`, else `base`): a key the structure did not change since the
 * reference is left as the document has it. Unchanged values are never written again.
 */
export function writeCloudStructure(doc: Y.Doc, structure: CloudStructure, options: WriteCloudStructureOptions, origin: unknown): void {
  const decide = decider(options.onlyWhereSyncUnchanged ?? false);
  const target = maps(doc);
  doc.transact(() => {
    const reference = options.applied ?? options.base ?? null;
    for (const key of PROJECT_KEYS) {
      decide(target.project, key, structure[key] ?? null, reference === null ? null : { value: reference[key] ?? null });
    }
    writeList(target.documents, 'documents', structure.documents, options, decide);
    writeList(target.seasons, 'seasons', structure.seasons, options, decide);
    writeList(target.episodes, 'episodes', structure.episodes, options, decide);
    writeDraftMaps(doc, structure.drafts ?? [], structure.mainDrafts ?? [], options, decide);
  }, origin);
}

// ---- Reading ----

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const count = (value: unknown, max: number): number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 ? Math.min(value, max) : 0;
const instant = (value: unknown): number | null => (typeof value === 'number' && Number.isSafeInteger(value) ? value : null);
const byUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const trimmed = (value: string) => value.replace(edgeWhiteSpace, '');
// Every White_Space character is a single UTF-16 unit.
const whiteSpace = /^\p{White_Space}$/u;

/**
 * Where the trimmed form of a text over `limit` units lies, and the end of its first `limit` code
 * points, or null when the trimmed form has at most `limit` code points. Reads only the edges and
 * the first `limit` code points, so a peer's text of megabytes costs no more than a short one.
 */
function overLimit(value: string, limit: number): { start: number; cut: number } | null {
  let start = 0;
  let end = value.length;
  while (start < end && whiteSpace.test(value[start]!)) start += 1;
  while (end > start && whiteSpace.test(value[end - 1]!)) end -= 1;
  let cut = start;
  for (let points = 0; points < limit; points += 1) {
    if (cut >= end) return null;
    cut += value.codePointAt(cut)! > 0xffff ? 2 : 1;
  }
  return cut < end ? { start, cut } : null;
}

/** The text as stored; trimmed and cut at a code point when its trimmed form is over the limit. */
function withinLimit(value: string, limit: number): string {
  if (value.length <= limit) return value;
  const over = overLimit(value, limit);
  return over === null ? value : value.slice(over.start, over.cut);
}

/**
 * A title or name the back end's apply refuses when its trimmed form is over the limit: such a
 * text is handed on as its first `limit` code points and an ellipsis, which the apply refuses the
 * same way, so that a peer's title of megabytes does not cross the command boundary on every pass.
 */
function refusedAsLong(value: unknown): string {
  const stored = text(value);
  if (stored.length <= TITLE_LIMIT) return stored;
  const over = overLimit(stored, TITLE_LIMIT);
  return over === null ? stored : `${stored.slice(over.start, over.cut)}…`;
}

function entriesOf(map: Y.Map<unknown>): [string, Y.Map<unknown>][] {
  const entries: [string, Y.Map<unknown>][] = [];
  map.forEach((value, key) => {
    if (value instanceof Y.Map) entries.push([key, value]);
  });
  return entries.sort(([a], [b]) => byUnits(a, b));
}

function nonEmptyTexts(map: Y.Map<unknown>): [string, string][] {
  const entries: [string, string][] = [];
  map.forEach((value, key) => {
    if (typeof value === 'string' && value !== '') entries.push([key, value]);
  });
  return entries.sort(([a], [b]) => byUnits(a, b));
}

function readDraftMaps(doc: Y.Doc): { drafts: CloudDraft[]; mainDrafts: CloudMainDraft[] } {
  const { drafts, draftNames, mainDrafts } = maps(doc);
  return {
    drafts: nonEmptyTexts(drafts).map(([documentId, anchorId]) => ({ documentId, anchorId, name: refusedAsLong(draftNames.get(documentId)) })),
    mainDrafts: nonEmptyTexts(mainDrafts).map(([anchorId, documentId]) => ({ anchorId, documentId })),
  };
}

/**
 * The structure the document holds, or null while it holds none (no usable title or kind). Lists
 * are sorted by id so that the result, and its JSON text, depends on the content alone.
 */
export function readCloudStructure(doc: Y.Doc): CloudStructure | null {
  const source = maps(doc);
  const title = source.project.get('title');
  const kind = source.project.get('kind');
  if (typeof title !== 'string' || trimmed(title) === '') return null;
  if (typeof kind !== 'string' || !PROJECT_KINDS.includes(kind)) return null;
  const primary = source.project.get('primaryDocumentId');
  const structure: CloudStructure = {
    title: withinLimit(title, TITLE_LIMIT),
    logline: withinLimit(text(source.project.get('logline')), LOGLINE_LIMIT),
    kind: kind as CloudStructure['kind'],
    primaryDocumentId: typeof primary === 'string' && primary !== '' ? primary : null,
    documents: entriesOf(source.documents).map(([id, entry]) => ({
      id,
      title: refusedAsLong(entry.get('title')),
      deleted: entry.get('deleted') === true,
    })),
    seasons: entriesOf(source.seasons).map(([id, entry]) => ({
      id,
      number: count(entry.get('number'), NUMBER_MAX),
      title: refusedAsLong(entry.get('title')),
      position: count(entry.get('position'), POSITION_MAX),
    })),
    episodes: entriesOf(source.episodes).map(([id, entry]) => ({
      id,
      seasonId: text(entry.get('seasonId')),
      number: count(entry.get('number'), NUMBER_MAX),
      title: refusedAsLong(entry.get('title')),
      documentId: text(entry.get('documentId')),
      position: count(entry.get('position'), POSITION_MAX),
      trashedAt: instant(entry.get('trashedAt')),
      deleted: entry.get('deleted') === true,
    })),
  };
  const { drafts, mainDrafts } = readDraftMaps(doc);
  if (drafts.length > 0) structure.drafts = drafts;
  if (mainDrafts.length > 0) structure.mainDrafts = mainDrafts;
  return structure;
}

// ---- Deleted documents on the service ----

/** Documents tombstoned here whose copies on the service are not yet removed, sorted by id. */
export function pendingPurges(doc: Y.Doc): string[] {
  return entriesOf(maps(doc).documents)
    .filter(([, entry]) => entry.get('deleted') === true && entry.get('purged') !== true)
    .map(([id]) => id);
}

export function markPurged(doc: Y.Doc, documentId: string, origin: unknown): void {
  const entry = maps(doc).documents.get(documentId);
  if (!(entry instanceof Y.Map)) return;
  doc.transact(() => setIfChanged(entry, 'purged', true), origin);
}
