/**
 * The screenplays of the open structure with their parsed content and scene index, for the views
 * that need scene indexes of the whole project. Every screenplay of `documents` is loaded in
 * parallel (side drafts, listed only under `drafts`, are not); a new document revision changes
 * the key and loads all of them again. While a new key loads, the previous map stays. A document
 * whose content does not parse is left out; any failed load makes the answer "error". A view
 * that shows the open screenplay from its editor names it as `skip`: it is not loaded again.
 */
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { HeaderFooter } from '../screenplay/headerFooter';
import { loadHeaderFooter } from './headerFooterDoc';
import type { FormatProfile, ScreenplayContent, ScriptFormat, ScriptLanguage } from '../screenplay/contentSchema';
import { parseContent } from '../screenplay/content';
import { indexContent, type ScriptIndex } from '../screenplay/sceneIndex';
import type { ProjectStructure } from '../shell/records';
import type { StorageAdapter } from '../shell/storageAdapter';
import { useServices } from '../shell/services';
import { isSeriesKind, pageFormatFor } from './projectInputs';
import { lastEditedDocumentOf } from './lastEdited';

export type ProjectScript = {
  documentId: string;
  document: ScreenplayContent;
  index: ScriptIndex;
  /** Reads the screenplay's header and footer setting from its shared document. */
  headerFooter: () => Promise<HeaderFooter | null>;
};
export type ScriptsStatus = 'loading' | 'ready' | 'error';
export type ProjectScripts = { status: ScriptsStatus; scripts: ReadonlyMap<string, ProjectScript> };
export type NamedScript = ProjectScript & { mark: string; name: string };
export type NamedScripts = { status: ScriptsStatus; scripts: NamedScript[] };

type ScriptStorage = Pick<StorageAdapter, 'loadDocument' | 'loadYDoc' | 'appendYUpdate' | 'compactYDoc'>;

/** Document id ":" revision of every document, joined by ",". */
export function scriptsKey(structure: ProjectStructure): string {
  return structure.documents.map((document) => `${document.id}:${document.revision}`).join(',');
}

/** Loads and indexes every screenplay of the structure but `skip`; rejects when any load fails. */
export async function loadProjectScripts(storage: ScriptStorage, structure: ProjectStructure, skip: string | null = null): Promise<Map<string, ProjectScript>> {
  const projectId = structure.id;
  const wanted = structure.documents.filter((entry) => entry.id !== skip);
  const loaded = await Promise.all(wanted.map((entry) => storage.loadDocument(projectId, entry.id)));
  const scripts = new Map<string, ProjectScript>();
  for (const stored of loaded) {
    const parsed = parseContent(stored.contentJson);
    if (!parsed.ok) continue;
    const documentId = stored.id;
    scripts.set(documentId, {
      documentId,
      document: parsed.document,
      index: indexContent(parsed.document),
      headerFooter: () => loadHeaderFooter(storage, projectId, documentId),
    });
  }
  return scripts;
}

const noScripts: ReadonlyMap<string, ProjectScript> = new Map();

export function useProjectScripts(structure: ProjectStructure | null, skip: string | null = null): ProjectScripts {
  const { storage } = useServices();
  const key = structure ? `${structure.id}|${skip ?? ''}|${scriptsKey(structure)}` : null;
  const [state, setState] = useState<{ key: string | null; status: ScriptsStatus; scripts: ReadonlyMap<string, ProjectScript> }>({
    key: null,
    status: 'loading',
    scripts: noScripts,
  });

  useEffect(() => {
    if (!structure || key === null) return;
    let mounted = true;
    loadProjectScripts(storage, structure, skip).then(
      (scripts) => {
        if (mounted) setState({ key, status: 'ready', scripts });
      },
      (failure: unknown) => {
        console.warn('Scripts of the project could not be read.', failure);
        if (mounted) setState({ key, status: 'error', scripts: noScripts });
      },
    );
    return () => {
      mounted = false;
    };
    // The structure is read only through its key: a new object with the same documents loads nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storage, key]);

  if (key === null) return { status: 'loading', scripts: noScripts };
  return state.key === key ? { status: state.status, scripts: state.scripts } : { status: 'loading', scripts: state.scripts };
}

type Season = ProjectStructure['seasons'][number];
type Episode = Season['episodes'][number];
export type ScriptName = { documentId: string; mark: string; name: string };

/** An episode's mark ("2", or "1.2" when the series has several seasons) and name. */
export function episodeScriptName(
  structure: ProjectStructure,
  season: Season,
  episode: Episode,
  episodeLabel: (number: number) => string,
): ScriptName {
  return {
    documentId: episode.documentId,
    mark: structure.seasons.length > 1 ? `${season.number}.${episode.number}` : String(episode.number),
    name: `${episodeLabel(episode.number)}${episode.title ? ` · ${episode.title}` : ''}`,
  };
}

/** The screenplays of a structure in reading order with their mark and name, loaded or not. */
export function scriptNames(structure: ProjectStructure, episodeLabel: (number: number) => string): ScriptName[] {
  if (!isSeriesKind(structure.kind)) {
    return structure.documents.map((document) => ({ documentId: document.id, mark: '', name: document.title || structure.title }));
  }
  return structure.seasons.flatMap((season) => season.episodes.map((episode) => episodeScriptName(structure, season, episode, episodeLabel)));
}

export { lastEditedDocumentOf };

export type ScriptSettings = { language: ScriptLanguage; pageFormat: FormatProfile; scriptFormat?: ScriptFormat };

/**
 * Language, page format and script format for a new screenplay of the project: those of the last
 * edited screenplay when its content is loaded, else the interface language with its page format.
 */
export function projectScriptSettings(
  structure: ProjectStructure,
  scripts: ReadonlyMap<string, { document: Pick<ScreenplayContent, 'meta'> }>,
  interfaceLanguage: string,
): ScriptSettings {
  const lastEdited = lastEditedDocumentOf(structure);
  return settingsOf(lastEdited === null ? undefined : scripts.get(lastEdited)?.document.meta, interfaceLanguage);
}

/**
 * The same settings, reading only the last edited screenplay's content; one that cannot be
 * loaded or parsed counts as absent.
 */
export async function loadScriptSettings(
  storage: Pick<StorageAdapter, 'loadDocument'>,
  structure: ProjectStructure,
  interfaceLanguage: string,
): Promise<ScriptSettings> {
  return settingsOf(await loadLatestMeta(storage, structure), interfaceLanguage);
}

/** The meta of the screenplay edited last; none without one or when it cannot be read. */
export async function loadLatestMeta(
  storage: Pick<StorageAdapter, 'loadDocument'>,
  structure: ProjectStructure,
): Promise<ScreenplayContent['meta'] | undefined> {
  const lastEdited = lastEditedDocumentOf(structure);
  if (lastEdited === null) return undefined;
  try {
    const parsed = parseContent((await storage.loadDocument(structure.id, lastEdited)).contentJson);
    return parsed.ok ? parsed.document.meta : undefined;
  } catch (failure) {
    console.warn('The last edited screenplay could not be read.', failure);
    return undefined;
  }
}

function settingsOf(meta: ScreenplayContent['meta'] | undefined, interfaceLanguage: string): ScriptSettings {
  const language: ScriptLanguage = meta?.language ?? (interfaceLanguage === 'en' ? 'en' : 'de');
  const pageFormat = meta?.formatProfile ?? pageFormatFor(language);
  return meta?.scriptFormat === undefined ? { language, pageFormat } : { language, pageFormat, scriptFormat: meta.scriptFormat };
}

/** The named list over loaded scripts: entries without loaded content are left out. */
export function namedScripts<S extends { documentId: string } = ProjectScript>(
  structure: ProjectStructure,
  scripts: ReadonlyMap<string, S>,
  episodeLabel: (number: number) => string,
): (S & { mark: string; name: string })[] {
  return scriptNames(structure, episodeLabel).flatMap((named) => {
    const script = scripts.get(named.documentId);
    return script ? [{ ...script, ...named }] : [];
  });
}

export function useNamedScripts(structure: ProjectStructure | null): NamedScripts {
  const { t } = useTranslation();
  const { status, scripts } = useProjectScripts(structure);
  const named = useMemo(
    () => (structure ? namedScripts(structure, scripts, (number) => t('workspace.structure.episode', { number })) : []),
    [structure, scripts, t],
  );
  return { status, scripts: named };
}
