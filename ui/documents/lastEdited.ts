import type { ProjectStructure } from '../shell/records';

/** The entry of `documents` edited last (the first among equals), or null. */
export function lastEditedDocumentOf(structure: ProjectStructure): string | null {
  let latest: ProjectStructure['documents'][number] | null = null;
  for (const document of structure.documents) if (!latest || document.updatedAt > latest.updatedAt) latest = document;
  return latest?.id ?? null;
}
