import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { cloudStructureSchema, type CloudStructure } from '../shell/cloudStructure';
import type { DraftEntry, ProjectStructure } from '../shell/records';
import { documentEntry, documentSummary, projectStructure } from '../shell/testing/records';
import { yMapOf } from '../shell/testing/yMaps';
import {
  cloudStructureFromProject,
  markPurged,
  pendingPurges,
  projectDocumentIds,
  readCloudStructure,
  writeCloudStructure,
  type WriteCloudStructureOptions,
} from './structureDocument';

const draft = (documentId: string, anchorId: string, name: string, title: string): DraftEntry => ({
  documentId,
  anchorId,
  name,
  title,
  createdAt: 1,
  revision: 1,
  updatedAt: 1,
  summary: documentSummary,
});

const film = projectStructure('p1', {
  title: 'Nachtzug',
  logline: 'Ein Zug, eine Nacht.',
  documents: [documentEntry('d1', { title: 'Drehbuch' }), documentEntry('d2', { title: 'Notizen' })],
});

const series: ProjectStructure = projectStructure('p2', {
  title: 'Hafenstadt',
  kind: 'series',
  primaryDocumentId: null,
  documents: [documentEntry('d1', { title: 'Pilot' }), documentEntry('d2', { title: 'Ebbe' }), documentEntry('d3', { title: 'Flut' })],
  seasons: [
    {
      id: 's1',
      number: 1,
      title: 'Erste',
      episodes: [
        { id: 'e1', number: 1, title: 'Pilot', documentId: 'd1' },
        { id: 'e2', number: 2, title: 'Ebbe', documentId: 'd2' },
      ],
    },
    { id: 's2', number: 2, title: 'Zweite', episodes: [{ id: 'e3', number: 1, title: 'Flut', documentId: 'd3' }] },
  ],
  trash: [{ id: 'e4', seasonId: 's1', title: 'Sturm', documentId: 'd4', trashedAt: 5000 }],
});

// d1's group: d1 was the first draft, d5 was promoted and is what episode e1 and the primary use.
const seriesWithDrafts: ProjectStructure = {
  ...series,
  primaryDocumentId: 'd5',
  documents: [documentEntry('d5', { title: 'Pilot neu' }), ...series.documents.slice(1)],
  seasons: [
    { ...series.seasons[0]!, episodes: [{ ...series.seasons[0]!.episodes[0]!, documentId: 'd5' }, series.seasons[0]!.episodes[1]!] },
    series.seasons[1]!,
  ],
  drafts: [draft('d1', 'd1', 'Erste Fassung', 'Pilot'), draft('d5', 'd1', 'Zweite Fassung', 'Pilot neu'), draft('d6', 'd6', 'Lose', 'Skizze')],
};

const episode = (id: string, extra: Partial<CloudStructure['episodes'][number]> = {}) => ({
  id,
  seasonId: 's1',
  number: 1,
  title: id,
  documentId: `doc-${id}`,
  position: 0,
  trashedAt: null,
  deleted: false,
  ...extra,
});

/** A small series structure: one season, one episode, one document; `change` edits a copy. */
function cloud(change: (structure: CloudStructure) => void = () => undefined): CloudStructure {
  const structure: CloudStructure = {
    title: 'Hafenstadt',
    logline: '',
    kind: 'series',
    primaryDocumentId: 'd1',
    documents: [{ id: 'd1', title: 'Pilot', deleted: false }],
    seasons: [{ id: 's1', number: 1, title: 'Erste', position: 0 }],
    episodes: [episode('e1', { documentId: 'd1', title: 'Pilot' })],
    drafts: [{ documentId: 'd1', anchorId: 'd1', name: 'Erste Fassung' }],
    mainDrafts: [{ anchorId: 'd1', documentId: 'd1' }],
  };
  change(structure);
  return structure;
}

const write = (doc: Y.Doc, structure: CloudStructure, options: WriteCloudStructureOptions = { base: null }, origin: unknown = 'test') =>
  writeCloudStructure(doc, structure, options, origin);

function written(structure: CloudStructure): Y.Doc {
  const doc = new Y.Doc();
  write(doc, structure);
  return doc;
}

function updateOrigins(doc: Y.Doc): unknown[] {
  const origins: unknown[] = [];
  doc.on('update', (_update: Uint8Array, origin: unknown) => origins.push(origin));
  return origins;
}

const entry = (doc: Y.Doc, map: string, id: string) => (doc.getMap(map).get(id) as Y.Map<unknown> | undefined)?.toJSON();

describe('cloudStructureFromProject', () => {
  it('builds a film: documents in order, no seasons, no draft keys', () => {
    expect(cloudStructureFromProject(film)).toEqual({
      title: 'Nachtzug',
      logline: 'Ein Zug, eine Nacht.',
      kind: 'feature',
      primaryDocumentId: 'd1',
      documents: [
        { id: 'd1', title: 'Drehbuch', deleted: false },
        { id: 'd2', title: 'Notizen', deleted: false },
      ],
      seasons: [],
      episodes: [],
    });
    expect(Object.keys(cloudStructureFromProject(film))).not.toContain('drafts');
  });

  it('builds a series: positions within each season, trashed episodes after the live ones with number and position 0', () => {
    const built = cloudStructureFromProject(series);
    expect(built.documents.map((document) => document.id)).toEqual(['d1', 'd2', 'd3', 'd4']);
    expect(built.seasons).toEqual([
      { id: 's1', number: 1, title: 'Erste', position: 0 },
      { id: 's2', number: 2, title: 'Zweite', position: 1 },
    ]);
    expect(built.episodes).toEqual([
      episode('e1', { number: 1, title: 'Pilot', documentId: 'd1', position: 0 }),
      episode('e2', { number: 2, title: 'Ebbe', documentId: 'd2', position: 1 }),
      episode('e3', { seasonId: 's2', number: 1, title: 'Flut', documentId: 'd3', position: 0 }),
      episode('e4', { number: 0, title: 'Sturm', documentId: 'd4', position: 0, trashedAt: 5000 }),
    ]);
    expect(built).not.toHaveProperty('drafts');
    expect(built).not.toHaveProperty('mainDrafts');
  });

  it('names draft groups by their anchor and records the used member as the main draft', () => {
    const built = cloudStructureFromProject(seriesWithDrafts);
    expect(built.primaryDocumentId).toBe('d1');
    expect(built.episodes.map((e) => [e.id, e.documentId])).toEqual([
      ['e1', 'd1'],
      ['e2', 'd2'],
      ['e3', 'd3'],
      ['e4', 'd4'],
    ]);
    // Side drafts that the structure's documents leave out follow the listed documents.
    expect(built.documents.map((document) => [document.id, document.title])).toEqual([
      ['d5', 'Pilot neu'],
      ['d2', 'Ebbe'],
      ['d3', 'Flut'],
      ['d4', 'Sturm'],
      ['d1', 'Pilot'],
      ['d6', 'Skizze'],
    ]);
    expect(built.drafts).toEqual([
      { documentId: 'd1', anchorId: 'd1', name: 'Erste Fassung' },
      { documentId: 'd5', anchorId: 'd1', name: 'Zweite Fassung' },
      { documentId: 'd6', anchorId: 'd6', name: 'Lose' },
    ]);
    // d6's group is used by nothing and has no main draft.
    expect(built.mainDrafts).toEqual([{ anchorId: 'd1', documentId: 'd5' }]);
  });

  it('has the key order of the checked record, so a loaded base has the same JSON text', () => {
    for (const project of [film, series, seriesWithDrafts]) {
      const built = cloudStructureFromProject(project);
      expect(JSON.stringify(cloudStructureSchema.parse(built))).toBe(JSON.stringify(built));
      const read = readCloudStructure(written(built));
      expect(JSON.stringify(cloudStructureSchema.parse(read))).toBe(JSON.stringify(read));
    }
  });
});

describe('projectDocumentIds', () => {
  it('lists documents, trashed episodes and drafts, each once at its first place', () => {
    expect(projectDocumentIds(seriesWithDrafts)).toEqual(['d5', 'd2', 'd3', 'd4', 'd1', 'd6']);
    expect(projectDocumentIds(film)).toEqual(['d1', 'd2']);
  });
});

// One value in five places, each with its own reference: the record's for the project title,
// the entry's for an episode title, the draft's for its name and the group's for its main draft.
const places: [string, (structure: CloudStructure, value: string) => void, (doc: Y.Doc) => unknown][] = [
  ['project title', (s, v) => void (s.title = v), (doc) => doc.getMap('project').get('title')],
  ['episode title', (s, v) => void (s.episodes[0]!.title = v), (doc) => entry(doc, 'episodes', 'e1')?.title],
  ['document title', (s, v) => void (s.documents[0]!.title = v), (doc) => entry(doc, 'documents', 'd1')?.title],
  ['draft name', (s, v) => void (s.drafts![0]!.name = v), (doc) => doc.getMap('draftNames').get('d1')],
  ['main draft', (s, v) => void (s.mainDrafts![0]!.documentId = v), (doc) => doc.getMap('mainDrafts').get('d1')],
];

type Decision = [name: string, base: string | null, applied: string | null, stored: string, local: string, only: boolean, result: string];

const decisions: Decision[] = [
  ['no reference: the local value is written', null, null, 'D', 'L', false, 'L'],
  ['no reference, only where unchanged: still written', null, null, 'D', 'L', true, 'L'],
  ['local equals base: the document keeps its value', 'B', null, 'D', 'B', false, 'D'],
  ['three titles: the local one is written over the document', 'B', null, 'D', 'L', false, 'L'],
  ['three titles, only where unchanged: the document keeps its own', 'B', null, 'D', 'L', true, 'D'],
  ['document still at base, only where unchanged: the local one is written', 'B', null, 'B', 'L', true, 'L'],
  ['local equals applied: the document keeps its value although base differs', 'B', 'A', 'D', 'A', false, 'D'],
  ['applied, not base, is the reference: a local value equal to base is written', 'B', 'A', 'D', 'B', false, 'B'],
  ['document changed since applied, only where unchanged: it stays, though it equals base', 'D', 'A', 'D', 'L', true, 'D'],
  ['document still at applied, only where unchanged: the local one is written', 'B', 'A', 'A', 'L', true, 'L'],
];

describe('writeCloudStructure: the three-way decision', () => {
  describe.each(places)('%s', (_place, set, get) => {
    it.each(decisions)('%s', (_name, base, applied, stored, local, only, result) => {
      const doc = written(cloud((s) => set(s, stored)));
      const options: WriteCloudStructureOptions = {
        base: base === null ? null : cloud((s) => set(s, base)),
        applied: applied === null ? null : cloud((s) => set(s, applied)),
        onlyWhereSyncUnchanged: only,
      };
      write(doc, cloud((s) => set(s, local)), options);
      expect(get(doc)).toBe(result);
    });
  });

  it('takes the reference per entry: applied where it holds the entry, else base', () => {
    const doc = written(cloud((s) => s.episodes.push(episode('e2', { title: 'D2' }))));
    const local = cloud((s) => {
      s.episodes[0]!.title = 'B';
      s.episodes.push(episode('e2', { title: 'B2' }));
    });
    // applied holds only e1 (at 'B'); e2's reference is base's 'B2'.
    const applied = cloud((s) => (s.episodes[0]!.title = 'B'));
    write(doc, local, { base: cloud((s) => s.episodes.push(episode('e2', { title: 'B2' }))), applied });
    expect(entry(doc, 'episodes', 'e1')?.title).toBe('Pilot');
    expect(entry(doc, 'episodes', 'e2')?.title).toBe('D2');
  });
});

describe('writeCloudStructure: tombstones', () => {
  it('tombstones a document and an episode that base held and the structure dropped, and never revives them', () => {
    const base = cloud((s) => s.episodes.push(episode('e2')));
    const doc = written(base);
    const dropped = cloud((s) => {
      s.documents = [];
      s.episodes = [];
    });
    write(doc, dropped, { base });
    expect(entry(doc, 'documents', 'd1')).toEqual({ title: 'Pilot', deleted: true });
    expect(entry(doc, 'episodes', 'e2')).toMatchObject({ deleted: true, title: 'e2' });

    const origins = updateOrigins(doc);
    const back = cloud((s) => {
      s.documents[0]!.title = 'Wieder da';
      s.episodes = [episode('e1', { title: 'Neu', number: 7 }), episode('e2', { title: 'Neu', position: 3 })];
    });
    write(doc, back, { base: dropped });
    write(doc, back, { base: null });
    expect(origins).toEqual([]);
    expect(entry(doc, 'documents', 'd1')).toEqual({ title: 'Pilot', deleted: true });
    expect(entry(doc, 'episodes', 'e1')).toMatchObject({ title: 'Pilot', number: 1, deleted: true });
    expect(readCloudStructure(doc)!.episodes.map((e) => [e.id, e.deleted])).toEqual([
      ['e1', true],
      ['e2', true],
    ]);
  });

  it('never tombstones a season: a dropped season stays and is read back', () => {
    const base = cloud((s) => s.seasons.push({ id: 's2', number: 2, title: 'Zweite', position: 1 }));
    const doc = written(base);
    write(doc, cloud(), { base });
    expect(entry(doc, 'seasons', 's2')).toEqual({ number: 2, title: 'Zweite', position: 1 });
    expect(readCloudStructure(doc)!.seasons.map((season) => season.id)).toEqual(['s1', 's2']);
  });

  it.each([
    ['without base', { base: null }, cloud((s) => (s.documents = []))],
    ['for an entry only applied holds', { base: cloud(), applied: cloud((s) => s.episodes.push(episode('e2'))) }, cloud()],
  ])('tombstones nothing %s', (_name, options, local) => {
    const doc = written(cloud((s) => s.episodes.push(episode('e2'))));
    write(doc, local, options);
    expect(entry(doc, 'episodes', 'e2')).not.toHaveProperty('deleted');
    expect(entry(doc, 'documents', 'd1')).not.toHaveProperty('deleted');
  });

  it('replaces a value that is no entry map by a tombstone or by a new entry', () => {
    const doc = new Y.Doc();
    doc.getMap('documents').set('d1', 'kaputt');
    doc.getMap('documents').set('d9', 12);
    doc.getMap('episodes').set('e1', new Y.Array());
    const base = cloud((s) => s.documents.push({ id: 'd9', title: 'Alt', deleted: false }));
    write(doc, cloud(), { base });
    expect(entry(doc, 'documents', 'd1')).toEqual({ title: 'Pilot' });
    expect(entry(doc, 'documents', 'd9')).toEqual({ deleted: true });
    expect(entry(doc, 'episodes', 'e1')).toMatchObject({ title: 'Pilot', documentId: 'd1' });
  });

  it('puts a bare tombstone for a base entry the document never held', () => {
    const doc = new Y.Doc();
    write(doc, cloud((s) => (s.documents = [])), { base: cloud() });
    expect(entry(doc, 'documents', 'd1')).toEqual({ deleted: true });
  });
});

describe('writeCloudStructure: trashed episodes', () => {
  it('leaves number and position of an existing entry alone while it is trashed, and writes them once it is back', () => {
    const live = cloud((s) => (s.episodes[0] = { ...s.episodes[0]!, number: 3, position: 2 }));
    const doc = written(live);
    const trashed = cloud((s) => (s.episodes[0] = { ...s.episodes[0]!, number: 0, position: 0, title: 'Papierkorb', trashedAt: 900 }));
    write(doc, trashed, { base: live });
    expect(entry(doc, 'episodes', 'e1')).toMatchObject({ number: 3, position: 2, title: 'Papierkorb', trashedAt: 900 });
    expect(readCloudStructure(doc)!.episodes[0]).toMatchObject({ number: 3, position: 2, trashedAt: 900 });

    write(doc, cloud((s) => (s.episodes[0] = { ...s.episodes[0]!, number: 4, position: 1 })), { base: trashed });
    expect(entry(doc, 'episodes', 'e1')).toMatchObject({ number: 4, position: 1, trashedAt: null });
  });

  it('creates an entry first seen trashed without number and position; they read back as 0', () => {
    const doc = written(cloud((s) => (s.episodes[0] = { ...s.episodes[0]!, number: 5, position: 4, trashedAt: 900 })));
    expect(entry(doc, 'episodes', 'e1')).toEqual({ seasonId: 's1', title: 'Pilot', documentId: 'd1', trashedAt: 900 });
    expect(readCloudStructure(doc)!.episodes[0]).toMatchObject({ number: 0, position: 0, trashedAt: 900 });
  });
});

describe('writeCloudStructure: draft maps', () => {
  it('keeps the first anchor of a draft, replaces a non-text one and leaves an empty text', () => {
    const doc = new Y.Doc();
    doc.getMap('drafts').set('d2', 7);
    doc.getMap('drafts').set('d3', '');
    write(doc, cloud());
    write(
      doc,
      cloud((s) => {
        s.drafts = [
          { documentId: 'd1', anchorId: 'anders', name: 'Erste Fassung' },
          { documentId: 'd2', anchorId: 'd1', name: 'Zwei' },
          { documentId: 'd3', anchorId: 'd1', name: 'Drei' },
        ];
      }),
    );
    expect(doc.getMap('drafts').toJSON()).toEqual({ d1: 'd1', d2: 'd1', d3: '' });
    expect(doc.getMap('draftNames').toJSON()).toEqual({ d1: 'Erste Fassung', d2: 'Zwei', d3: 'Drei' });
    // d3's empty anchor is passed over by the reader.
    expect(readCloudStructure(doc)!.drafts!.map((d) => d.documentId)).toEqual(['d1', 'd2']);
  });
});

describe('writeCloudStructure: updates', () => {
  it('makes one update per write, stamped with the origin, and none for an unchanged structure', () => {
    const doc = new Y.Doc();
    const origins = updateOrigins(doc);
    const origin = { mirror: true };
    const first = cloudStructureFromProject(seriesWithDrafts);
    write(doc, first, { base: null }, origin);
    expect(origins).toEqual([origin]);
    write(doc, first, { base: null }, origin);
    write(doc, first, { base: first }, origin);
    const read = readCloudStructure(doc)!;
    write(doc, read, { base: null });
    write(doc, read, { base: read, onlyWhereSyncUnchanged: true });
    expect(origins).toEqual([origin]);

    const renamed = { ...first, episodes: first.episodes.map((e) => (e.id === 'e2' ? { ...e, title: 'Springflut' } : e)) };
    write(doc, renamed, { base: first }, 'rename');
    expect(origins).toEqual([origin, 'rename']);
  });

  it('merges changes of two devices to different fields of one episode', () => {
    const base = cloud();
    const one = written(base);
    const two = new Y.Doc();
    Y.applyUpdate(two, Y.encodeStateAsUpdate(one));
    const fromOne: Uint8Array[] = [];
    const fromTwo: Uint8Array[] = [];
    one.on('update', (update: Uint8Array) => fromOne.push(update));
    two.on('update', (update: Uint8Array) => fromTwo.push(update));

    write(one, cloud((s) => (s.episodes[0]!.title = 'Neuer Titel')), { base, onlyWhereSyncUnchanged: true });
    write(two, cloud((s) => (s.episodes[0]!.number = 9)), { base, onlyWhereSyncUnchanged: true });
    for (const update of fromOne.splice(0)) Y.applyUpdate(two, update);
    for (const update of fromTwo.splice(0)) Y.applyUpdate(one, update);

    expect(readCloudStructure(one)!.episodes[0]).toMatchObject({ title: 'Neuer Titel', number: 9 });
    expect(JSON.stringify(readCloudStructure(two))).toBe(JSON.stringify(readCloudStructure(one)));
  });
});

/** A document holding a valid project and whatever `fill` puts in. */
function hostile(fill: (doc: Y.Doc) => void): Y.Doc {
  const doc = new Y.Doc();
  doc.getMap('project').set('title', 'Hafenstadt');
  doc.getMap('project').set('kind', 'series');
  fill(doc);
  return doc;
}

function entryWith(map: Y.Map<unknown>, id: string, fields: Record<string, unknown>): void {
  map.set(id, yMapOf(fields));
}

describe('readCloudStructure', () => {
  it.each([
    ['an empty document', (doc: Y.Doc) => doc.getMap('project').clear()],
    ['an empty title', (doc: Y.Doc) => doc.getMap('project').set('title', '')],
    ['a title of three blanks', (doc: Y.Doc) => doc.getMap('project').set('title', '   ')],
    ['a title of U+0085 alone', (doc: Y.Doc) => doc.getMap('project').set('title', '\u0085')],
    ['a title of other white space', (doc: Y.Doc) => doc.getMap('project').set('title', '\u2028\u00a0\u3000')],
    ['a title that is a number', (doc: Y.Doc) => doc.getMap('project').set('title', 42)],
    ['a title that is a shared text', (doc: Y.Doc) => doc.getMap('project').set('title', new Y.Text('Hafen'))],
    ['the kind "film"', (doc: Y.Doc) => doc.getMap('project').set('kind', 'film')],
    ['the kind "Series"', (doc: Y.Doc) => doc.getMap('project').set('kind', 'Series')],
    ['no kind', (doc: Y.Doc) => doc.getMap('project').delete('kind')],
  ])('answers null for %s', (_name, fill) => {
    expect(readCloudStructure(hostile(fill))).toBeNull();
  });

  type NumberCase = [stored: unknown, number: number, position: number, trashedAt: number | null];
  it.each<NumberCase>([
    [3, 3, 3, 3],
    [0, 0, 0, 0],
    [-1, 0, 0, -1],
    [2.5, 0, 0, null],
    ['3', 0, 0, null],
    [2 ** 32, 4294967295, 2 ** 32, 2 ** 32],
    [2 ** 60, 4294967295, Number.MAX_SAFE_INTEGER, null],
    [1e300, 4294967295, Number.MAX_SAFE_INTEGER, null],
    [Number.NaN, 0, 0, null],
    [Number.POSITIVE_INFINITY, 0, 0, null],
    [null, 0, 0, null],
    [true, 0, 0, null],
    [BigInt(5), 0, 0, null],
  ])('reads a stored %s as number %s, position %s, trashedAt %s', (stored, number, position, trashedAt) => {
    const doc = hostile((d) => {
      entryWith(d.getMap('seasons'), 's1', { number: stored, title: 'Erste', position: stored });
      entryWith(d.getMap('episodes'), 'e1', { seasonId: 's1', documentId: 'd1', number: stored, position: stored, trashedAt: stored });
    });
    const read = readCloudStructure(doc)!;
    expect(read.seasons[0]).toEqual({ id: 's1', number, title: 'Erste', position });
    expect(read.episodes[0]).toMatchObject({ number, position, trashedAt });
    expect(cloudStructureSchema.safeParse(read).success).toBe(true);
  });

  it('reads fields of the wrong type as empty text, null or false, and passes over values that are no entry maps', () => {
    const doc = hostile((d) => {
      d.getMap('project').set('logline', ['nicht', 'text']);
      d.getMap('project').set('primaryDocumentId', '');
      entryWith(d.getMap('documents'), 'd1', { title: new Y.Text('Pilot'), deleted: 'true', purged: 1 });
      d.getMap('documents').set('d2', { title: 'kein Eintrag' });
      d.getMap('seasons').set('s9', 'kaputt');
      entryWith(d.getMap('episodes'), 'e1', { seasonId: 5, documentId: null, title: new Uint8Array([1]), deleted: 1 });
      d.getMap('drafts').set('d1', 3);
      d.getMap('drafts').set('d2', '');
      d.getMap('mainDrafts').set('a1', false);
    });
    expect(readCloudStructure(doc)).toEqual({
      title: 'Hafenstadt',
      logline: '',
      kind: 'series',
      primaryDocumentId: null,
      documents: [{ id: 'd1', title: '', deleted: false }],
      seasons: [],
      episodes: [
        { id: 'e1', seasonId: '', number: 0, title: '', documentId: '', position: 0, trashedAt: null, deleted: false },
      ],
    });
  });

  it('sorts every list by UTF-16 code units, whatever order the entries arrived in', () => {
    const ids = ['\uffff', 'b', '\u{1f600}', 'Z', 'a', 'ä'];
    const doc = hostile((d) => {
      for (const id of ids) {
        entryWith(d.getMap('documents'), id, { title: id });
        entryWith(d.getMap('seasons'), id, { number: 1, title: id, position: 0 });
        entryWith(d.getMap('episodes'), id, { title: id });
        d.getMap('drafts').set(id, 'anchor');
        d.getMap('mainDrafts').set(id, 'main');
      }
    });
    const sorted = ['Z', 'a', 'b', 'ä', '\u{1f600}', '\uffff'];
    const read = readCloudStructure(doc)!;
    expect(read.documents.map((e) => e.id)).toEqual(sorted);
    expect(read.seasons.map((e) => e.id)).toEqual(sorted);
    expect(read.episodes.map((e) => e.id)).toEqual(sorted);
    expect(read.drafts!.map((e) => e.documentId)).toEqual(sorted);
    expect(read.mainDrafts!.map((e) => e.anchorId)).toEqual(sorted);
  });

  it('leaves out drafts and mainDrafts when they hold no usable entry', () => {
    const read = readCloudStructure(hostile((d) => d.getMap('drafts').set('d1', '')))!;
    expect(Object.keys(read)).toEqual(['title', 'logline', 'kind', 'primaryDocumentId', 'documents', 'seasons', 'episodes']);
  });

  const smile = '\u{1f600}';
  it.each([
    ['a title of 250 letters', 'title', 'x'.repeat(250), 'x'.repeat(200)],
    ['a title of 201 astral characters, cut at a code point', 'title', smile.repeat(201), smile.repeat(200)],
    ['a title of 200 letters between blanks, kept as stored', 'title', `  ${'x'.repeat(200)}\u0085`, `  ${'x'.repeat(200)}\u0085`],
    ['a title over the limit with blanks around, trimmed then cut', 'title', `\u0085 ${'y'.repeat(210)} `, 'y'.repeat(200)],
    ['a logline of 2001 astral characters', 'logline', smile.repeat(2001), smile.repeat(2000)],
    ['a logline of 2000 letters', 'logline', 'z'.repeat(2000), 'z'.repeat(2000)],
  ])('cuts %s', (_name, key, stored, read) => {
    const doc = hostile((d) => d.getMap('project').set(key, stored));
    expect(readCloudStructure(doc)![key as 'title' | 'logline']).toBe(read);
    expect(doc.getMap('project').get(key)).toBe(stored);
  });

  // The apply refuses an entry whose trimmed title is over 200 code points; the reader hands such a
  // title on short and still over the limit, and a title within it as stored.
  it.each([
    ['of 5 MB', 'x'.repeat(5_000_000), `${'x'.repeat(200)}…`],
    ['of 201 astral characters', smile.repeat(201), `${smile.repeat(200)}…`],
    ['of 200 letters between blanks', ` ${'x'.repeat(200)}\u0085`, ` ${'x'.repeat(200)}\u0085`],
    ['over the limit with blanks around', `\u0085 ${'y'.repeat(210)}\u3000`, `${'y'.repeat(200)}…`],
    ['of 201 letters with a blank at the cut', `${'z'.repeat(200)} z`, `${'z'.repeat(200)}…`],
  ])('hands on a title %s short, and still over the limit, for documents, seasons, episodes and drafts', (_name, stored, read) => {
    const doc = hostile((d) => {
      entryWith(d.getMap('documents'), 'd1', { title: stored });
      entryWith(d.getMap('seasons'), 's1', { title: stored, number: 1, position: 0 });
      entryWith(d.getMap('episodes'), 'e1', { title: stored, seasonId: 's1', documentId: 'd1', number: 1, position: 0 });
      d.getMap('drafts').set('d1', 'd0');
      d.getMap('draftNames').set('d1', stored);
    });
    const structure = readCloudStructure(doc)!;
    const titles = [structure.documents[0]!.title, structure.seasons[0]!.title, structure.episodes[0]!.title, structure.drafts![0]!.name];
    expect(titles).toEqual([read, read, read, read]);
    expect(doc.getMap('draftNames').get('d1')).toBe(stored);
  });
});

describe('pendingPurges and markPurged', () => {
  it('lists tombstoned documents until they are purged', () => {
    const base = cloud((s) => s.documents.push({ id: 'd3', title: 'C', deleted: false }, { id: 'd2', title: 'B', deleted: false }));
    const doc = written(base);
    write(doc, cloud(), { base });
    expect(pendingPurges(doc)).toEqual(['d2', 'd3']);

    const origins = updateOrigins(doc);
    markPurged(doc, 'd3', 'purge');
    expect(origins).toEqual(['purge']);
    expect(pendingPurges(doc)).toEqual(['d2']);
    markPurged(doc, 'd3', 'purge');
    markPurged(doc, 'd2', 'purge');
    expect(origins).toEqual(['purge', 'purge']);
    expect(pendingPurges(doc)).toEqual([]);
    expect(entry(doc, 'documents', 'd2')).toEqual({ title: 'B', deleted: true, purged: true });
  });

  it('opens no transaction for an id the document does not hold as an entry', () => {
    const doc = written(cloud());
    doc.getMap('documents').set('d7', 'kaputt');
    let transactions = 0;
    doc.on('afterTransaction', () => (transactions += 1));
    markPurged(doc, 'unbekannt', 'purge');
    markPurged(doc, 'd7', 'purge');
    expect(transactions).toBe(0);
  });
});
