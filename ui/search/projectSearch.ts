/**
 * Search over the saved content of every screenplay of a project: the pattern built from the
 * query, the walk over each script's elements with its scene, and the snippets around a match.
 * Pure functions; the dialog runs them on the loaded scripts.
 */
import type { ElementType, ScreenplayContent } from '../screenplay/contentSchema';
import type { SceneEntry } from '../screenplay/sceneIndex';

export type SearchedScene = Pick<SceneEntry, 'id' | 'number' | 'headingText' | 'elementIndex' | 'elementCount'>;

export type SearchedScript = {
  documentId: string;
  name: string;
  document: Pick<ScreenplayContent, 'elements'>;
  index: { scenes: readonly SearchedScene[] };
};

export type ProjectSearchHit = {
  documentId: string;
  scriptName: string;
  sceneId: string | null;
  sceneNumber: string;
  sceneHeading: string;
  elementType: ElementType;
  before: string;
  match: string;
  after: string;
};

export type ProjectSearchResult = { hits: ProjectSearchHit[]; total: number; scripts: number };

export type ProjectSearchOptions = { caseSensitive?: boolean; wholeWord?: boolean; limit?: number };

export const defaultSearchLimit = 500;
export const dialogSearchLimit = 300;
export const minimumQueryLength = 2;
export const snippetContext = 40;
/** A blank this close to the start of the text before a match starts the snippet after it. */
export const snippetLeadBlank = 12;
/** A blank before this position is too early to end the text after a match. */
export const snippetTailCutMin = 28;

const ellipsis = '…';
const regexSyntax = /[\\^$.*+?()[\]{}|/]/g;
const letterOrDigit = '[\\p{L}\\p{N}]';

export const emptyResult = (): ProjectSearchResult => ({ hits: [], total: 0, scripts: 0 });

/** The trimmed query, counted in characters rather than UTF-16 units. */
export function searchableQuery(query: string): string | null {
  const trimmed = query.trim();
  return [...trimmed].length < minimumQueryLength ? null : trimmed;
}

/** The pattern of a query, or null when the trimmed query is too short to search. */
export function searchPattern(query: string, options: Pick<ProjectSearchOptions, 'caseSensitive' | 'wholeWord'> = {}): RegExp | null {
  const trimmed = searchableQuery(query);
  if (trimmed === null) return null;
  let source = trimmed.replace(regexSyntax, '\\$&').replace(/\s+/gu, '\\s+');
  if (options.wholeWord) source = `(?<!${letterOrDigit})(?:${source})(?!${letterOrDigit})`;
  return new RegExp(source, options.caseSensitive ? 'gu' : 'giu');
}

/** The text before a match, cut to its last characters, starting at a word where one is near. */
export function shortenBefore(text: string): string {
  const chars = [...text];
  if (chars.length <= snippetContext) return text;
  let tail = chars.slice(chars.length - snippetContext);
  const blank = tail.indexOf(' ');
  if (blank !== -1 && blank < snippetLeadBlank) tail = tail.slice(blank + 1);
  return ellipsis + tail.join('');
}

/** The text after a match, cut at a blank where that leaves enough of it. */
export function shortenAfter(text: string): string {
  const chars = [...text];
  if (chars.length <= snippetContext) return text;
  const head = chars.slice(0, snippetContext);
  const blank = head.lastIndexOf(' ');
  const cut = blank < snippetTailCutMin ? snippetContext : blank;
  return head.slice(0, cut).join('') + ellipsis;
}

function elementText(element: ScreenplayContent['elements'][number]): string | null {
  return 'content' in element ? element.content.map((run) => run.text).join('') : null;
}

export function searchProject(scripts: readonly SearchedScript[], query: string, options: ProjectSearchOptions = {}): ProjectSearchResult {
  const pattern = searchPattern(query, options);
  return pattern === null ? emptyResult() : searchWith(scripts, pattern, options.limit ?? defaultSearchLimit);
}

/** The search with a pattern built once: every match counts, at most `limit` are kept as hits. */
export function searchWith(scripts: readonly SearchedScript[], pattern: RegExp, limit: number): ProjectSearchResult {
  const result = emptyResult();
  for (const script of scripts) {
    const before = result.total;
    const scenes = script.index.scenes;
    let pointer = -1;
    script.document.elements.forEach((element, position) => {
      while (pointer + 1 < scenes.length && (scenes[pointer + 1] as SearchedScene).elementIndex <= position) pointer += 1;
      const text = elementText(element);
      if (text === null || text === '') return;
      const candidate = pointer >= 0 ? (scenes[pointer] as SearchedScene) : null;
      const scene = candidate !== null && position < candidate.elementIndex + candidate.elementCount ? candidate : null;
      pattern.lastIndex = 0;
      for (let found = pattern.exec(text); found !== null; found = pattern.exec(text)) {
        const match = found[0];
        result.total += 1;
        if (result.hits.length < limit) {
          result.hits.push({
            documentId: script.documentId,
            scriptName: script.name,
            sceneId: scene?.id ?? null,
            sceneNumber: scene?.number ?? '',
            sceneHeading: scene?.headingText ?? '',
            elementType: element.type,
            before: shortenBefore(text.slice(0, found.index)),
            match,
            after: shortenAfter(text.slice(found.index + match.length)),
          });
        }
      }
    });
    if (result.total > before) result.scripts += 1;
  }
  return result;
}

export type HitSection = { documentId: string; scriptName: string; hits: ProjectSearchHit[] };

/** The hits by script, the scripts in the order of their first hit. */
export function hitSections(hits: readonly ProjectSearchHit[]): HitSection[] {
  const sections = new Map<string, HitSection>();
  for (const hit of hits) {
    let section = sections.get(hit.documentId);
    if (section === undefined) {
      section = { documentId: hit.documentId, scriptName: hit.scriptName, hits: [] };
      sections.set(hit.documentId, section);
    }
    section.hits.push(hit);
  }
  return [...sections.values()];
}

/** The workspace address of a hit: its script, its scene when it has one, and the query to find. */
export function hitAddress(projectId: string, hit: Pick<ProjectSearchHit, 'documentId' | 'sceneId'>, query: string): string {
  const search = new URLSearchParams();
  if (hit.sceneId !== null) search.set('scene', hit.sceneId);
  search.set('find', query.trim());
  return `/project/${encodeURIComponent(projectId)}/${encodeURIComponent(hit.documentId)}?${search.toString()}`;
}
