/**
 * What a new project, or new episodes, are made of an import's result: the inputs of
 * `project_create` and `project_add_episode`, the project's with the file's material as its shared
 * document. Nothing here needs the page or its translations (the dialogs hand over the texts):
 * the import's worker builds them, so a long script never holds up the page after its preview.
 */
import * as Y from 'yjs';
import type { ImportCatalog, ImportResult } from './frame';
import { partsOf } from './importSummary';
import { addRoleProfile, roleKey, setRoleField } from '../material/roles';
import { addShape, createSketch } from '../material/sketchStore';
import { findOrCreateElement, setElementDescription } from '../production/breakdown/catalog';
import type { FormatProfile, ScriptLanguage } from '../screenplay/contentSchema';
import { newElementId } from '../screenplay/ids';
import { bytesToBase64 } from '../shell/base64';
import type { CreateProjectInput, NewDocument, ProjectKind } from '../shell/records';
import { episodeDocumentKey, fitImportedDocument, importedFilmInput, importedSeriesInput, newDocumentFromContent } from '../documents/projectInputs';

export type CatalogLabels = { fullName: string; function: string; keywords: string };

export const isEmptyCatalog = (catalog: ImportCatalog | undefined): catalog is undefined =>
  catalog === undefined || (catalog.roles.length === 0 && catalog.elements.length === 0 && (catalog.sketches ?? []).length === 0);

/** Writes the catalog into `doc` (one transaction). */
export function writeImportCatalog(doc: Y.Doc, catalog: ImportCatalog, locale: string, labels: CatalogLabels, now: Date = new Date()): void {
  doc.transact(() => {
    for (const role of catalog.roles) {
      const name = roleKey(role.name, locale);
      if (name === '') continue;
      addRoleProfile(doc, name);
      if (role.description !== '') setRoleField(doc, name, 'description', role.description);
      const notes = (
        [
          [labels.fullName, role.fullName],
          [labels.function, role.function],
          [labels.keywords, role.keywords],
        ] as const
      )
        .filter(([, value]) => value !== '')
        .map(([label, value]) => `${label}: ${value}`)
        .join('\n');
      if (notes !== '') setRoleField(doc, name, 'notes', notes);
    }
    for (const element of catalog.elements) {
      const id = findOrCreateElement(doc, element.category, element.name);
      if (id !== null && element.description !== '') setElementDescription(doc, id, element.description);
    }
    for (const sketch of catalog.sketches ?? []) {
      const id = newElementId();
      createSketch(doc, id, sketch.name, now.toISOString());
      for (const shape of sketch.shapes) addShape(doc, id, shape);
    }
  });
}

/**
 * A shared document holding the catalog, encoded for a new project's creation or as an update
 * an existing project's document merges, so the scripts and their material are stored as one;
 * undefined for an empty catalog.
 */
export function importedProjectDoc(catalog: ImportCatalog | undefined, locale: string, labels: CatalogLabels): string | undefined {
  if (isEmptyCatalog(catalog)) return undefined;
  const doc = new Y.Doc();
  writeImportCatalog(doc, catalog, locale, labels);
  return bytesToBase64(Y.encodeStateAsUpdate(doc));
}

export type ImportChoices = {
  title: string;
  kind: ProjectKind;
  language: ScriptLanguage;
  format: FormatProfile;
  /** The title of an untitled episode, by its place in the file (the first at 0). */
  episodeLabels: readonly string[];
};

/** The new project of a result: a series with one episode per script, or a film. */
export function importProjectInput(result: ImportResult, choices: ImportChoices): CreateProjectInput {
  const fit = (document: ImportResult['document'], title: string) => fitImportedDocument(document, title, choices.language, choices.format);
  if (choices.kind === 'series' || choices.kind === 'miniseries') {
    const episodes = partsOf(result).map((part, i) => {
      const title = part.title.trim() !== '' ? part.title : (choices.episodeLabels[i] ?? '');
      return { title, content: fit(part.document, title) };
    });
    return importedSeriesInput(choices.title, choices.kind, episodes);
  }
  return importedFilmInput(choices.title, choices.kind, fit(result.document, choices.title));
}

export type ImportedEpisode = { title: string; document: NewDocument };

export type EpisodeChoices = { seriesTitle: string; episodeTitle: string; language: ScriptLanguage; format: FormatProfile };

/**
 * The episodes of a result, in order: each script of a file with several keeps its own title
 * (possibly empty), a single one takes the title field's. Each screenplay is titled "series –
 * episode", or with the series title alone when the episode has none.
 */
export function importedEpisodes(result: ImportResult, choices: EpisodeChoices): ImportedEpisode[] {
  const parts = partsOf(result);
  return parts.map((part) => {
    const title = parts.length > 1 ? part.title : choices.episodeTitle.trim();
    const scriptTitle = title === '' ? choices.seriesTitle : `${choices.seriesTitle} – ${title}`;
    const content = fitImportedDocument(part.document, scriptTitle, choices.language, choices.format);
    return { title, document: newDocumentFromContent(episodeDocumentKey, title, content) };
  });
}

/** What a dialog asks to be made of a read: a project with its material, or episodes. */
export type ImportBuild =
  | { kind: 'project'; choices: ImportChoices; catalog: { locale: string; labels: CatalogLabels } }
  | { kind: 'episodes'; choices: EpisodeChoices; catalog: { locale: string; labels: CatalogLabels } };

/** `projectDoc` of episodes: the material as an update the project's shared document merges. */
export type ImportBuilt = { kind: 'project'; input: CreateProjectInput } | { kind: 'episodes'; episodes: ImportedEpisode[]; projectDoc?: string };

export function buildImported(result: ImportResult, build: ImportBuild): ImportBuilt {
  // The material travels with the project's creation, or its first new episode: neither exists without it.
  const projectDoc = importedProjectDoc(result.catalog, build.catalog.locale, build.catalog.labels);
  if (build.kind === 'episodes') {
    const episodes = importedEpisodes(result, build.choices);
    return projectDoc === undefined ? { kind: 'episodes', episodes } : { kind: 'episodes', episodes, projectDoc };
  }
  const input = importProjectInput(result, build.choices);
  return { kind: 'project', input: projectDoc === undefined ? input : { ...input, projectDoc } };
}
