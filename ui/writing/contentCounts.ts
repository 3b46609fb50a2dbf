// Counts and fingerprints read from a script's content. Apart from the stamp and record
// bookkeeping, whose normalisers the settings load at start, because reading content brings the
// content records.
import { elementText, parseContent } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { countWords } from '../screenplay/conventions';
import type { CreateProjectInput, ProjectStructure } from '../shell/records';
import type { SettingsStore } from '../shell/settingsStore';
import { countCharacters, sha256Hex, type Fingerprint } from './stampTracking';
import { recordImported } from './writingRecord';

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

/** The hash of the text exactly as given and the counts of the document it reads as; null when it does not read. */
export async function fingerprintVersion(contentJson: string): Promise<Fingerprint | null> {
  const parsed = parseContent(contentJson);
  if (!parsed.ok) return null;
  return { hash: await sha256Hex(contentJson), ...countTextStats(parsed.document) };
}

const importedCharacters = (contentJson: string | undefined): number => {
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

/** Records the imported characters of every script of a project made from an imported file. */
export function recordProjectImport(settings: SettingsStore, input: CreateProjectInput, structure: ProjectStructure, instant = Date.now()): void {
  for (const [documentId, characters] of importedCounts(input, structure)) {
    recordImported(settings, `${structure.id}/${documentId}`, characters, instant);
  }
}

/** Records the imported characters of the episode just added as the season's last. */
export function recordEpisodeImport(
  settings: SettingsStore,
  structure: ProjectStructure,
  seasonId: string,
  document: { contentJson: string },
  instant = Date.now(),
): void {
  const added = structure.seasons.find((season) => season.id === seasonId)?.episodes.at(-1);
  if (added === undefined) return;
  recordImported(settings, `${structure.id}/${added.documentId}`, importedCharacters(document.contentJson), instant);
}
