/**
 * Counts read from a script's content: words and characters summed per element, and the
 * characters of each screenplay of an imported project.
 */
import { elementText, parseContent } from './content';
import type { ScreenplayContent } from './contentSchema';
import { countWords } from './conventions';
import type { CreateProjectInput, ProjectStructure } from '../shell/records';

/** UTF-16 code units, a high surrogate directly followed by a low one counted with it as one. */
export function countCharacters(text: string): number {
  let count = text.length;
  for (let i = 0; i < text.length - 1; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        count -= 1;
        i += 1;
      }
    }
  }
  return count;
}

/** Words and characters summed per element, so no word spans two elements. */
export function countTextStats(content: ScreenplayContent): { words: number; characters: number } {
  let words = 0;
  let characters = 0;
  for (const element of content.elements) {
    const text = elementText(element);
    words += countWords(text);
    characters += countCharacters(text);
  }
  return { words, characters };
}

/** The characters of a script's content JSON; 0 for none or one that does not read. */
export const importedCharacters = (contentJson: string | undefined): number => {
  const parsed = contentJson === undefined ? null : parseContent(contentJson);
  return parsed?.ok ? countTextStats(parsed.document).characters : 0;
};

/** The characters of each created screenplay of an imported project, by document id. */
export function importedCounts(input: CreateProjectInput, structure: ProjectStructure): Map<string, number> {
  const counts = new Map<string, number>();
  const charactersOf = (key: string) => importedCharacters(input.documents.find((candidate) => candidate.key === key)?.contentJson);
  if (input.structure.type === 'film') {
    if (structure.primaryDocumentId !== null) counts.set(structure.primaryDocumentId, charactersOf(input.structure.documentKey));
    return counts;
  }
  for (const season of input.structure.seasons) {
    const created = structure.seasons.find((candidate) => candidate.number === season.number);
    for (const episode of season.episodes) {
      const match = created?.episodes.find((candidate) => candidate.number === episode.number);
      if (match !== undefined) counts.set(match.documentId, charactersOf(episode.documentKey));
    }
  }
  return counts;
}
