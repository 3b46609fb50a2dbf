/**
 * Project kinds, title rules and the pure builders that turn screenplay content into the inputs
 * of `project_create` and `project_add_episode`. Every document carries its content as compact
 * JSON and the summary of its scene index.
 */
import { createContent, serializeContent } from '../screenplay/content';
import type { FormatProfile, ScreenplayContent, ScriptFormat, ScriptLanguage } from '../screenplay/contentSchema';
import { documentSummary, indexContent } from '../screenplay/sceneIndex';
import type { CreateProjectInput, NewDocument, NewSeason, ProjectKind } from '../shell/records';

export const projectKinds = ['feature', 'short', 'series', 'miniseries'] as const satisfies readonly ProjectKind[];
export const filmKinds = ['feature', 'short'] as const satisfies readonly ProjectKind[];
export const seriesKinds = ['series', 'miniseries'] as const satisfies readonly ProjectKind[];
export const titleMaxLength = 200;
export const filmDocumentKey = 'main';
export const episodeDocumentKey = 'episode';

export function isSeriesKind(kind: ProjectKind): boolean {
  return kind === 'series' || kind === 'miniseries';
}

/** Runs of white space become one blank; blanks at both ends go. */
export function normalizeTitle(text: string): string {
  return text.replace(/[\p{White_Space}]+/gu, ' ').trim();
}

/** At least 1 and at most 200 UTF-16 code units after normalizing. */
export function isValidTitle(text: string): boolean {
  const length = normalizeTitle(text).length;
  return length >= 1 && length <= titleMaxLength;
}

export function pageFormatFor(language: string): FormatProfile {
  return language === 'de' ? 'screenplay-a4' : 'screenplay-us-letter';
}

export const episodeKey = (season: number, episode: number) => `s${season}e${episode}`;

export function newDocumentFromContent(key: string, title: string, content: ScreenplayContent): NewDocument {
  return {
    key,
    title,
    contentJson: serializeContent(content),
    contentVersion: 1,
    summary: documentSummary(indexContent(content)),
  };
}

function newScreenplay(title: string, language: ScriptLanguage, format: FormatProfile, scriptFormat?: ScriptFormat) {
  return scriptFormat === undefined ? createContent(title, language, format) : createContent(title, language, format, scriptFormat);
}

export function importedFilmInput(title: string, kind: ProjectKind, content: ScreenplayContent): CreateProjectInput {
  const normalized = normalizeTitle(title);
  return {
    title: normalized,
    kind,
    logline: '',
    documents: [newDocumentFromContent(filmDocumentKey, normalized, content)],
    structure: { type: 'film', documentKey: filmDocumentKey },
  };
}

export function filmProjectInput(
  title: string,
  kind: ProjectKind,
  language: ScriptLanguage,
  format: FormatProfile,
  scriptFormat?: ScriptFormat,
): CreateProjectInput {
  return importedFilmInput(title, kind, newScreenplay(normalizeTitle(title), language, format, scriptFormat));
}

export type SeriesEpisodeSource = { number: number; title: string; content: ScreenplayContent };
export type SeriesSeasonSource = { number: number; title: string; episodes: SeriesEpisodeSource[] };

export function seriesProjectInput(
  title: string,
  kind: ProjectKind,
  logline: string,
  seasons: readonly SeriesSeasonSource[],
): CreateProjectInput {
  const documents: NewDocument[] = [];
  const structureSeasons: NewSeason[] = seasons.map((season) => ({
    number: season.number,
    title: season.title,
    episodes: season.episodes.map((episode) => {
      const documentKey = episodeKey(season.number, episode.number);
      documents.push(newDocumentFromContent(documentKey, episode.title, episode.content));
      return { number: episode.number, title: episode.title, documentKey };
    }),
  }));
  return { title, kind, logline, documents, structure: { type: 'series', seasons: structureSeasons } };
}

export function newEpisodeScreenplay(
  seriesTitle: string,
  episodeTitle: string,
  language: ScriptLanguage,
  format: FormatProfile,
  scriptFormat?: ScriptFormat,
): ScreenplayContent {
  const episode = episodeTitle.trim();
  const title = episode === '' ? seriesTitle : `${seriesTitle} – ${episode}`;
  return newScreenplay(title, language, format, scriptFormat);
}

export function newSeriesInput(
  title: string,
  kind: ProjectKind,
  language: ScriptLanguage,
  format: FormatProfile,
  firstEpisodeTitle: string,
  scriptFormat?: ScriptFormat,
): CreateProjectInput {
  const normalized = normalizeTitle(title);
  const episodeTitle = firstEpisodeTitle.trim();
  const content = newEpisodeScreenplay(normalized, episodeTitle, language, format, scriptFormat);
  return seriesProjectInput(normalized, kind, '', [{ number: 1, title: '', episodes: [{ number: 1, title: episodeTitle, content }] }]);
}

export function importedSeriesInput(
  title: string,
  kind: ProjectKind,
  episodes: readonly { title: string; content: ScreenplayContent }[],
): CreateProjectInput {
  return seriesProjectInput(normalizeTitle(title), kind, '', [
    { number: 1, title: '', episodes: episodes.map((episode, index) => ({ number: index + 1, ...episode })) },
  ]);
}

/** The content with an empty title page title filled in and the language and format replaced. */
export function fitImportedDocument(
  content: ScreenplayContent,
  title: string,
  language: ScriptLanguage,
  format: FormatProfile,
): ScreenplayContent {
  const titlePage = content.meta.titlePage;
  return {
    ...content,
    meta: {
      ...content.meta,
      titlePage: titlePage.title === '' ? { ...titlePage, title } : titlePage,
      language,
      formatProfile: format,
    },
  };
}
