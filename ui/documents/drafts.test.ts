import { describe, expect, it } from 'vitest';
import type { DraftEntry, ProjectStructure } from '../shell/records';
import { documentEntry, documentSummary, projectStructure } from '../shell/testing/records';
import {
  anchoredDocumentIds,
  draftAnchorOf,
  draftGroup,
  draftLabel,
  episodeOfDocument,
  hasDocumentOrDraft,
  isSideDraft,
  mainDraftOf,
  nextDraftName,
  structureWithDraftAsMain,
} from './drafts';

const draft = (documentId: string, anchorId: string, name = '', extra: Partial<DraftEntry> = {}): DraftEntry => ({
  documentId,
  anchorId,
  name,
  title: `title ${documentId}`,
  createdAt: 1,
  revision: 1,
  updatedAt: 1,
  summary: documentSummary,
  ...extra,
});

/**
 * A series: season 1 holds e1 (document a) and e2 (b), season 2 holds e3 (c); the trash holds
 * e4 (t). a has the side drafts a2 and a3; t has the side draft t2; the group "gone" has lost its
 * main draft; c has no drafts.
 */
const series: ProjectStructure = projectStructure('p', {
  kind: 'series',
  primaryDocumentId: null,
  documents: ['a', 'b', 'c'].map((id) => documentEntry(id, { title: `title ${id}` })),
  seasons: [
    {
      id: 's1',
      number: 1,
      title: '',
      episodes: [
        { id: 'e1', number: 1, title: 'Pilot', documentId: 'a' },
        { id: 'e2', number: 2, title: '', documentId: 'b' },
      ],
    },
    { id: 's2', number: 2, title: '', episodes: [{ id: 'e3', number: 1, title: '', documentId: 'c' }] },
  ],
  trash: [{ id: 'e4', seasonId: 's1', title: '', documentId: 't', trashedAt: 5 }],
  drafts: [
    draft('a', 'a', 'Draft 1'),
    draft('a2', 'a', 'Second', { revision: 7, updatedAt: 9, summary: { ...documentSummary, sceneCount: 4 } }),
    draft('t', 't', 'Draft 1'),
    draft('t2', 't', ''),
    draft('a3', 'a', '  '),
    draft('g1', 'gone', 'Old'),
    draft('g2', 'gone', 'Older'),
  ],
});

describe('draft groups', () => {
  it('anchor every episode, trashed ones and the primary document', () => {
    expect([...anchoredDocumentIds(series)].sort()).toEqual(['a', 'b', 'c', 't']);
    const film = projectStructure('f', { documents: [documentEntry('m')] });
    expect([...anchoredDocumentIds(film)]).toEqual(['m']);
    expect([...anchoredDocumentIds({ ...film, primaryDocumentId: null })]).toEqual([]);
  });

  it.each([
    // document, members in list order, main, side draft, anchor
    ['a', ['a', 'a2', 'a3'], 'a', false, 'a'],
    ['a2', ['a', 'a2', 'a3'], 'a', true, 'a'],
    ['a3', ['a', 'a2', 'a3'], 'a', true, 'a'],
    ['t2', ['t', 't2'], 't', true, 't'],
    ['g1', ['g1', 'g2'], null, true, 'gone'],
  ] as const)('of %s: members %j, main %s, side %s', (documentId, members, mainId, side, anchor) => {
    const group = draftGroup(series, documentId);
    expect(group?.members.map((member) => member.documentId)).toEqual(members);
    expect(group?.mainId).toBe(mainId);
    expect(group?.anchorId).toBe(anchor);
    expect(isSideDraft(series, documentId)).toBe(side);
    expect(draftAnchorOf(series, documentId)).toBe(anchor);
    expect(mainDraftOf(series, documentId)).toBe(mainId ?? documentId);
  });

  it('answer no group for a document without drafts, and the document itself as main and anchor', () => {
    expect(draftGroup(series, 'c')).toBeNull();
    expect(isSideDraft(series, 'c')).toBe(false);
    expect(mainDraftOf(series, 'c')).toBe('c');
    expect(draftAnchorOf(series, 'c')).toBe('c');
    const { drafts: _none, ...bare } = series;
    expect(draftGroup(bare, 'a')).toBeNull();
  });

  it('take the first anchored member as main when two are anchored', () => {
    const swapped: ProjectStructure = {
      ...series,
      seasons: [{ ...series.seasons[0]!, episodes: [{ id: 'e1', number: 1, title: '', documentId: 'a2' }, ...series.seasons[0]!.episodes] }],
    };
    expect(draftGroup(swapped, 'a2')?.mainId).toBe('a');
  });

  it('find documents and side drafts alike', () => {
    expect(['a', 'a2', 'g1', 'x'].map((id) => hasDocumentOrDraft(series, id))).toEqual([true, true, true, false]);
  });

  it('find the episode of a document in season order', () => {
    expect(episodeOfDocument(series, 'c')).toMatchObject({ season: { id: 's2' }, episode: { id: 'e3' } });
    expect(episodeOfDocument(series, 'a2')).toEqual({ season: null, episode: null });
  });
});

describe('the structure seen from a side draft', () => {
  it('puts the side draft in the place of its main draft and leaves the drafts list alone', () => {
    const seen = structureWithDraftAsMain(series, 'a2');
    expect(seen.seasons[0]!.episodes.map((episode) => episode.documentId)).toEqual(['a2', 'b']);
    expect(seen.documents[0]).toEqual({ ...documentEntry('a2'), title: 'title a2', revision: 7, updatedAt: 9, summary: { ...documentSummary, sceneCount: 4 } });
    expect(seen.documents.slice(1)).toEqual(series.documents.slice(1));
    expect(seen.drafts).toBe(series.drafts);
    expect(series.seasons[0]!.episodes[0]!.documentId).toBe('a');
  });

  it('swaps a trashed episode and the primary document', () => {
    expect(structureWithDraftAsMain(series, 't2').trash[0]!.documentId).toBe('t2');
    const film = projectStructure('f', { documents: [documentEntry('m')], drafts: [draft('m', 'm'), draft('m2', 'm')] });
    const seen = structureWithDraftAsMain(film, 'm2');
    expect(seen.primaryDocumentId).toBe('m2');
    expect(seen.documents.map((document) => document.id)).toEqual(['m2']);
  });

  it.each(['a', 'c', 'g1'])('is the structure itself from %s (main draft, no group, no main)', (documentId) => {
    expect(structureWithDraftAsMain(series, documentId)).toBe(series);
  });
});

describe('draft names', () => {
  const format = (number: number) => `Draft ${number}`;
  const group = (...names: string[]) => ({ anchorId: 'x', mainId: 'x0', members: names.map((name, i) => draft(`x${i}`, 'x', name)) });

  it.each([
    ['no group', null, 'Draft 2'],
    ['a fresh pair', group('Draft 1', 'Draft 2'), 'Draft 3'],
    ['taken ones are skipped', group('Draft 1', 'Draft 4', 'Draft 3'), 'Draft 5'],
    ['names are compared trimmed', group('Draft 1', ' Draft 3 '), 'Draft 4'],
    ['other names do not count', group('Draft 1', 'Rewrite'), 'Draft 3'],
  ])('%s', (_case, of, expected) => {
    expect(nextDraftName(of, format)).toBe(expected);
  });

  it.each([
    ['Second', 'Second'],
    ['  Second  ', 'Second'],
    ['', 'Untitled draft'],
    ['\u00a0 \t', 'Untitled draft'],
  ])('label of %j is %j', (name, label) => {
    expect(draftLabel(name, 'Untitled draft')).toBe(label);
  });
});
