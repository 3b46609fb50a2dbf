// What the writing aids keep of a script's content: the fingerprint of a version for its stamp
// and the imported characters in the writing record. Apart from the stamp and record
// bookkeeping, whose normalisers the settings load at start, because reading content brings the
// content records.
import { parseContent } from '../screenplay/content';
import { countTextStats, importedCharacters, importedCounts } from '../screenplay/contentCounts';
import type { CreateProjectInput, ProjectStructure } from '../shell/records';
import type { SettingsStore } from '../shell/settingsStore';
import { sha256Hex, type Fingerprint } from './stampTracking';
import { recordImported } from './writingRecord';

/** The hash of the text exactly as given and the counts of the document it reads as; null when it does not read. */
export async function fingerprintVersion(contentJson: string): Promise<Fingerprint | null> {
  const parsed = parseContent(contentJson);
  if (!parsed.ok) return null;
  return { hash: await sha256Hex(contentJson), ...countTextStats(parsed.document) };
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
