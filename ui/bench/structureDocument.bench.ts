/**
 * The structure document of a 200-episode series with drafts: writing an unchanged structure,
 * writing one renamed episode, and reading the structure back, beside the floor of turning the
 * same document into plain JSON with `doc.toJSON()`.
 * Run with `npx vitest bench --run bench/structureDocument.bench.ts`; it prints figures only.
 */
import { bench, describe } from 'vitest';
import * as Y from 'yjs';
import { cloudStructureFromProject, readCloudStructure, writeCloudStructure } from '../cloud/structureDocument';
import type { ProjectStructure } from '../shell/records';
import { documentEntry, documentSummary, projectStructure } from '../shell/testing/records';

const id = (prefix: string, n: number) => `${prefix}-${String(n).padStart(8, '0')}-0000-4000-8000-000000000000`;

function series(seasons: number, perSeason: number): ProjectStructure {
  const documents = [];
  const drafts = [];
  const list = [];
  for (let s = 0; s < seasons; s += 1) {
    const episodes = [];
    for (let e = 0; e < perSeason; e += 1) {
      const n = s * perSeason + e;
      documents.push(documentEntry(id('d', n), { title: `Folge ${n + 1}` }));
      episodes.push({ id: id('e', n), number: e + 1, title: `Folge ${n + 1}`, documentId: id('d', n) });
      // Every fourth episode has a second draft beside it.
      if (n % 4 === 0) {
        for (const [k, documentId] of [id('d', n), id('x', n)].entries()) {
          const name = `Fassung ${k + 1}`;
          drafts.push({ documentId, anchorId: id('d', n), name, title: `Folge ${n + 1}`, createdAt: 1, revision: 1, updatedAt: 1, summary: documentSummary });
        }
      }
    }
    list.push({ id: id('s', s), number: s + 1, title: `Staffel ${s + 1}`, episodes });
  }
  const trash = [{ id: id('t', 0), seasonId: id('s', 0), title: 'Verworfen', documentId: id('y', 0), trashedAt: 1_700_000_000_000 }];
  return projectStructure('p', { kind: 'series', primaryDocumentId: null, documents, seasons: list, trash, drafts });
}

const structure = cloudStructureFromProject(series(10, 20));
const renamed = [0, 1].map((k) => ({
  ...structure,
  episodes: structure.episodes.map((episode, i) => (i === 100 ? { ...episode, title: `Umbenannt ${k}` } : episode)),
}));
const doc = new Y.Doc();
writeCloudStructure(doc, structure, { base: null }, 'bench');
const renaming = new Y.Doc();
writeCloudStructure(renaming, renamed[0]!, { base: null }, 'bench');
let turn = 0;
console.log(`structure: ${structure.episodes.length} episodes, ${structure.documents.length} documents, ${structure.drafts?.length ?? 0} drafts`);

describe('structure document of a 200-episode series', () => {
  bench('floor: doc.toJSON()', () => {
    doc.toJSON();
  });

  bench('writeCloudStructure, unchanged', () => {
    writeCloudStructure(doc, structure, { base: structure }, 'bench');
  });

  bench('writeCloudStructure, one episode renamed', () => {
    const before = renamed[turn]!;
    turn = 1 - turn;
    writeCloudStructure(renaming, renamed[turn]!, { base: before }, 'bench');
  });

  bench('readCloudStructure', () => {
    readCloudStructure(doc);
  });
});
