/**
 * Draft groups read out of a project structure. The rows of `drafts` with one anchor form a
 * group; its main draft is the first member (in list order) that an episode, live or trashed, or
 * the project's primary document refers to. Every other member, and every member of a group
 * without such a reference, is a side draft. The structure's `documents` leave side drafts out.
 */
import type { DraftEntry, ProjectStructure } from '../shell/records';

export type DraftGroup = { anchorId: string; members: DraftEntry[]; mainId: string | null };

type Season = ProjectStructure['seasons'][number];
type Episode = Season['episodes'][number];

export function draftEntries(structure: ProjectStructure): DraftEntry[] {
  return structure.drafts ?? [];
}

/** Every document an episode (in its season or in the trash) or the primary document refers to. */
export function anchoredDocumentIds(structure: ProjectStructure): Set<string> {
  const ids = new Set<string>();
  for (const season of structure.seasons) for (const episode of season.episodes) ids.add(episode.documentId);
  for (const trashed of structure.trash) ids.add(trashed.documentId);
  if (structure.primaryDocumentId !== null) ids.add(structure.primaryDocumentId);
  return ids;
}

export function draftGroup(structure: ProjectStructure, documentId: string): DraftGroup | null {
  const entries = draftEntries(structure);
  const own = entries.find((entry) => entry.documentId === documentId);
  if (!own) return null;
  const members = entries.filter((entry) => entry.anchorId === own.anchorId);
  const anchored = anchoredDocumentIds(structure);
  const main = members.find((member) => anchored.has(member.documentId));
  return { anchorId: own.anchorId, members, mainId: main?.documentId ?? null };
}

export function mainDraftOf(structure: ProjectStructure, documentId: string): string {
  return draftGroup(structure, documentId)?.mainId ?? documentId;
}

export function isSideDraft(structure: ProjectStructure, documentId: string): boolean {
  const group = draftGroup(structure, documentId);
  return group !== null && group.mainId !== documentId;
}

export function draftAnchorOf(structure: ProjectStructure, documentId: string): string {
  return draftEntries(structure).find((entry) => entry.documentId === documentId)?.anchorId ?? documentId;
}

export function hasDocumentOrDraft(structure: ProjectStructure, id: string): boolean {
  return structure.documents.some((document) => document.id === id) || draftEntries(structure).some((entry) => entry.documentId === id);
}

/**
 * The structure as seen from an open side draft D: every reference to its main draft M names D,
 * and M's entry of `documents` carries D's id, title, revision, time and summary. `drafts` stays.
 */
export function structureWithDraftAsMain(structure: ProjectStructure, documentId: string): ProjectStructure {
  const group = draftGroup(structure, documentId);
  if (group === null || group.mainId === null || group.mainId === documentId) return structure;
  const mainId = group.mainId;
  const draft = group.members.find((member) => member.documentId === documentId)!;
  const swap = (id: string) => (id === mainId ? documentId : id);
  return {
    ...structure,
    primaryDocumentId: structure.primaryDocumentId === null ? null : swap(structure.primaryDocumentId),
    documents: structure.documents.map((document) =>
      document.id === mainId
        ? { ...document, id: documentId, title: draft.title, revision: draft.revision, updatedAt: draft.updatedAt, summary: draft.summary }
        : document,
    ),
    seasons: structure.seasons.map((season) => ({
      ...season,
      episodes: season.episodes.map((episode) => ({ ...episode, documentId: swap(episode.documentId) })),
    })),
    trash: structure.trash.map((trashed) => ({ ...trashed, documentId: swap(trashed.documentId) })),
  };
}

/** The first season and episode (in their order) whose episode refers to the document. */
export function episodeOfDocument(structure: ProjectStructure, documentId: string): { season: Season | null; episode: Episode | null } {
  for (const season of structure.seasons) {
    const episode = season.episodes.find((candidate) => candidate.documentId === documentId);
    if (episode) return { season, episode };
  }
  return { season: null, episode: null };
}

/** A draft's label: its trimmed name, or the unnamed text when that is empty. */
export function draftLabel(name: string, unnamed: string): string {
  const trimmed = name.trim();
  return trimmed === '' ? unnamed : trimmed;
}

/** The suggested name of a new draft: the first free "Draft n" from the member count plus one (2 alone). */
export function nextDraftName(group: DraftGroup | null, format: (number: number) => string): string {
  const taken = new Set((group?.members ?? []).map((member) => member.name.trim()));
  let number = group === null ? 2 : group.members.length + 1;
  while (taken.has(format(number))) number += 1;
  return format(number);
}
