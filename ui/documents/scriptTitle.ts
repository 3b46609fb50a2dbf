/**
 * The title a script goes by in its project as the project is now: what the writing record, the
 * proofs, the send-outs and the exports' file names name it by. A title page keeps only the
 * title it was made with, which a later rename leaves behind, so the project's names decide:
 * - an episode's script (or a draft of it, or a trashed one) is named after the episode, in the
 *   shape its title page has: "Series – Episode" where the page carries the series before the
 *   episode, the episode alone otherwise, the series alone for an episode without a title;
 * - any other script keeps a title of the writer's own on its title page; while the page reads a
 *   title its document (or a draft of its group) was made with, or nothing, the project's title
 *   stands for it.
 */
import { currentScriptTitle } from '../screenplay/content';
import type { ProjectStructure } from '../shell/records';
import { draftGroup } from './drafts';

/** What `newEpisodeScreenplay` puts between the series and the episode title. */
const seriesSeparator = ' – ';

// A picture of the project from before its seasons, trash or drafts were read may lack them.
function episodeTitleOf(structure: ProjectStructure, documentId: string): string | null {
  for (const season of structure.seasons ?? []) for (const episode of season.episodes) if (episode.documentId === documentId) return episode.title;
  return (structure.trash ?? []).find((entry) => entry.documentId === documentId)?.title ?? null;
}

export function scriptTitleNow(structure: ProjectStructure | null | undefined, documentId: string | null | undefined, titlePageTitle: string): string {
  const page = titlePageTitle.trim();
  if (!structure || !documentId) return page;
  const group = draftGroup(structure, documentId);
  const mainId = group?.mainId ?? documentId;
  const series = structure.title.trim();

  const episodeTitle = episodeTitleOf(structure, mainId);
  if (episodeTitle !== null) {
    const episode = episodeTitle.trim();
    if (episode === '') return series || page;
    if (series === '') return episode;
    return page === '' || page.includes(seriesSeparator) ? `${series}${seriesSeparator}${episode}` : episode;
  }

  const memberIds = new Set([documentId, mainId, ...(group?.members.map((member) => member.documentId) ?? [])]);
  const madeWith = [
    ...(structure.documents ?? []).filter((entry) => memberIds.has(entry.id)).map((entry) => entry.title),
    ...(group?.members.map((member) => member.title) ?? []),
  ];
  const matching = madeWith.find((title) => title.trim() === page);
  return currentScriptTitle(page, matching ?? madeWith[0], structure.title);
}
