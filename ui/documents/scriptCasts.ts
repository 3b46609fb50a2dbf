/**
 * The speaking characters and meta of a project's screenplays, by document id and revision, for
 * the project folder's roles. Whoever reads a screenplay's content for another reason (the cloud
 * sync filling its shared document) leaves its cast here, so that the roles do not load and
 * parse that content once more. Only one project's casts are kept.
 */
import { scriptCharacters } from '../screenplay/cast';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import type { ScriptIndex } from '../screenplay/sceneIndex';

export type ScriptCast = {
  documentId: string;
  index: Pick<ScriptIndex, 'characters'>;
  document: Pick<ScreenplayContent, 'meta'>;
};

/** Casts by "document id:revision", of one project at a time. */
export type CastCache = { projectId: string | null; entries: Map<string, ScriptCast> };

export function createCastCache(): CastCache {
  return { projectId: null, entries: new Map() };
}

/** The page's cache, shared by the folder's roles and the sync. */
export const sharedCastCache = createCastCache();

export const castKey = (documentId: string, revision: number) => `${documentId}:${revision}`;

/** The cache's entries for `projectId`: those of another project are dropped. */
export function castEntriesOf(cache: CastCache, projectId: string): Map<string, ScriptCast> {
  if (cache.projectId !== projectId) {
    cache.projectId = projectId;
    cache.entries.clear();
  }
  return cache.entries;
}

export function castOf(documentId: string, document: Pick<ScreenplayContent, 'meta' | 'elements'>): ScriptCast {
  return { documentId, index: { characters: scriptCharacters(document) }, document: { meta: document.meta } };
}

/** Keeps the cast of a screenplay's parsed content at `revision`. */
export function rememberCast(projectId: string, documentId: string, revision: number, document: Pick<ScreenplayContent, 'meta' | 'elements'>, cache = sharedCastCache): void {
  castEntriesOf(cache, projectId).set(castKey(documentId, revision), castOf(documentId, document));
}
