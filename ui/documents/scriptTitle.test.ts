import { describe, expect, it } from 'vitest';
import type { DraftEntry, ProjectStructure } from '../shell/records';
import { scriptTitleNow } from './scriptTitle';

const summary = { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 };
const document = (id: string, title: string) => ({ id, kind: 'screenplay' as const, title, revision: 1, updatedAt: 1, summary });
const draft = (documentId: string, anchorId: string, title: string): DraftEntry => ({ documentId, anchorId, name: documentId, title, createdAt: 1, revision: 1, updatedAt: 1, summary });

/** A film "Nachtzug" (script f1, a side draft f2) as it is made. */
const film = (): ProjectStructure => ({
  id: 'p1',
  title: 'Nachtzug',
  kind: 'feature',
  logline: '',
  createdAt: 1,
  updatedAt: 1,
  primaryDocumentId: 'f1',
  documents: [document('f1', 'Nachtzug')],
  seasons: [],
  trash: [],
  drafts: [draft('f1', 'f1', 'Nachtzug'), draft('f2', 'f1', 'Nachtzug')],
});

/** A series "Die Fähre": episode "Pilot" (script e1, a side draft e3), episode "Tunnel" in the trash (script e2). */
const series = (): ProjectStructure => ({
  id: 'p2',
  title: 'Die Fähre',
  kind: 'series',
  logline: '',
  createdAt: 1,
  updatedAt: 1,
  primaryDocumentId: null,
  documents: [document('e1', 'Pilot'), document('e2', 'Tunnel')],
  seasons: [{ id: 's1', number: 1, title: '', episodes: [{ id: 'ep1', number: 1, title: 'Pilot', documentId: 'e1' }] }],
  trash: [{ id: 'ep2', seasonId: 's1', title: 'Tunnel', documentId: 'e2', trashedAt: 1 }],
  drafts: [draft('e1', 'e1', 'Pilot'), draft('e3', 'e1', 'Pilot')],
});

// As the back end renames: the project's title alone; an episode with its main draft's document, not its side drafts'.
const renameProject = (structure: ProjectStructure, title: string): ProjectStructure => ({ ...structure, title });
function renameEpisode(structure: ProjectStructure, documentId: string, title: string): ProjectStructure {
  const renamed = structuredClone(structure);
  for (const season of renamed.seasons) for (const episode of season.episodes) if (episode.documentId === documentId) episode.title = title;
  for (const entry of renamed.trash) if (entry.documentId === documentId) entry.title = title;
  for (const entry of renamed.documents) if (entry.id === documentId) entry.title = title;
  for (const entry of renamed.drafts ?? []) if (entry.documentId === documentId) entry.title = title;
  return renamed;
}

describe('scriptTitleNow', () => {
  it.each([
    // script, its title page, the structure, the title before the rename, the rename, the title after it
    ['film, page as made', 'f1', 'Nachtzug', film(), 'Nachtzug', (s: ProjectStructure) => renameProject(s, 'Nachtzug nach Triest'), 'Nachtzug nach Triest'],
    ['film, empty page', 'f1', ' ', film(), 'Nachtzug', (s: ProjectStructure) => renameProject(s, 'Nachtzug nach Triest'), 'Nachtzug nach Triest'],
    ['film, a title of its own', 'f1', ' Der Fährmann ', film(), 'Der Fährmann', (s: ProjectStructure) => renameProject(s, 'Nachtzug nach Triest'), 'Der Fährmann'],
    ['film, side draft', 'f2', 'Nachtzug', film(), 'Nachtzug', (s: ProjectStructure) => renameProject(s, 'Nachtzug nach Triest'), 'Nachtzug nach Triest'],
    ['episode, page with the episode alone', 'e1', 'Pilot', series(), 'Pilot', (s: ProjectStructure) => renameEpisode(s, 'e1', 'Pilot Night'), 'Pilot Night'],
    ['episode, page with series and episode', 'e1', 'Die Fähre – Pilot', series(), 'Die Fähre – Pilot', (s: ProjectStructure) => renameEpisode(s, 'e1', 'Pilot Night'), 'Die Fähre – Pilot Night'],
    ['episode, series renamed', 'e1', 'Die Fähre – Pilot', series(), 'Die Fähre – Pilot', (s: ProjectStructure) => renameProject(s, 'Die neue Fähre'), 'Die neue Fähre – Pilot'],
    ['episode, empty page', 'e1', '', series(), 'Die Fähre – Pilot', (s: ProjectStructure) => renameEpisode(s, 'e1', 'Pilot Night'), 'Die Fähre – Pilot Night'],
    ['episode renamed to no title', 'e1', 'Pilot', series(), 'Pilot', (s: ProjectStructure) => renameEpisode(s, 'e1', ''), 'Die Fähre'],
    ['episode, side draft', 'e3', 'Pilot', series(), 'Pilot', (s: ProjectStructure) => renameEpisode(s, 'e1', 'Pilot Night'), 'Pilot Night'],
    ['episode in the trash', 'e2', 'Tunnel', series(), 'Tunnel', (s: ProjectStructure) => renameEpisode(s, 'e2', 'Der Tunnel'), 'Der Tunnel'],
  ])('%s', (_name, documentId, page, structure, before, rename, after) => {
    expect([scriptTitleNow(structure, documentId, page), scriptTitleNow(rename(structure), documentId, page)]).toEqual([before, after]);
  });

  it('without a structure or a script, the title page alone', () => {
    expect([scriptTitleNow(null, 'f1', ' Nachtzug '), scriptTitleNow(film(), null, 'Nachtzug'), scriptTitleNow(film(), 'unknown', 'Nachtzug')]).toEqual(['Nachtzug', 'Nachtzug', 'Nachtzug']);
  });
});
