/** What the import dialogs show of a result: its scripts, and their scenes, speakers and pages. */
import { indexContent } from '../screenplay/sceneIndex';
import type { ImportResult } from './frame';

export interface ImportSummary {
  scenes: number;
  characters: number;
  pages: number;
}

/** The scripts of a result: its parts, or the one document. */
export function partsOf(result: ImportResult): { title: string; document: ImportResult['document'] }[] {
  return result.parts ?? [{ title: '', document: result.document }];
}

/** Scenes and pages summed over the parts, character names counted once. */
export function importSummary(result: ImportResult): ImportSummary {
  let scenes = 0;
  let pages = 0;
  const names = new Set<string>();
  for (const part of partsOf(result)) {
    const index = indexContent(part.document);
    scenes += index.scenes.length;
    pages += index.totals.pages;
    for (const character of index.characters) names.add(character.name);
  }
  return { scenes, characters: names.size, pages: Math.max(1, Math.floor(pages + 0.5)) };
}
