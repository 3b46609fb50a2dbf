import { beforeAll, describe, expect, it } from 'vitest';
import { tableToCsv } from '../../export/csv';
import { run, writeTemp } from '../../export/testing/pdfTools';
import { exportReportPdf } from '../../export/printed';
import { createTextService } from '../../i18n/textService';
import type { Gender } from '../../material/roles';
import { resolveProfile } from '../../screenplay/profiles';
import type { CharacterEntry, SceneEntry } from '../../screenplay/sceneIndex';
import { python } from '../../screenplay/testing/tools';
import type { BoardLabels } from '../schedule/board';
import { catalogLookup, type CatalogElement } from '../breakdown/catalog';
import { buildReport, mergeEpisodeIndexes, reportKinds, type ReportOptions, type ReportSource } from './reportTables';

const element = (id: string, category: CatalogElement['category'], name: string, description = ''): CatalogElement => ({
  id,
  category,
  name,
  aliases: [],
  description,
  notes: '',
  photos: [],
  mergedInto: null,
});
const lookup = catalogLookup([element('e1', 'cast', 'Carla'), element('e2', 'props', 'Koffer', ' Alt und schwer '), element('e3', 'cast', 'Anna')]);

type SceneSpec = { number: string; prefix?: string; location: string; time: string; eighths: number; characters: string[]; tags?: string[]; synopsis?: string; listed?: Record<string, string[]> };
const scene = (spec: SceneSpec): SceneEntry =>
  ({
    id: `s${spec.number}`,
    number: spec.number,
    heading: { prefix: spec.prefix, setting: undefined, location: spec.location, time: spec.time, timeCategory: spec.time === 'NACHT' ? 'night' : 'day' },
    page: Number.parseInt(spec.number, 10),
    eighths: spec.eighths,
    characters: spec.characters,
    tags: spec.tags ?? [],
    meta: { synopsis: spec.synopsis, breakdown: spec.listed },
  }) as unknown as SceneEntry;
const character = (name: string, cueCount: number, sceneCount: number, dialogueWords: number): CharacterEntry => ({ name, cueCount, sceneCount, dialogueWords, firstSceneId: undefined, lastSceneId: undefined });

const source: ReportSource = {
  scenes: [
    scene({ number: '1', prefix: 'INT.', location: 'Küche', time: 'TAG', eighths: 12, characters: ['ANNA', 'BEN'], tags: ['e1', 'e2'], synopsis: ' Frühstück ', listed: { vehicles: ['Oldtimer'] } }),
    scene({ number: '2', prefix: 'EXT.', location: 'KÜCHE', time: 'NACHT', eighths: 5, characters: ['ANNA'], tags: ['e3'] }),
    scene({ number: '3', location: ' ', time: '', eighths: 8, characters: [], listed: { props: ['Koffer', 'Hut'] } }),
  ],
  characters: [character('ANNA', 3, 2, 30), character('BEN', 1, 1, 10)],
};

let t: BoardLabels['t'];
let english: BoardLabels['t'];
beforeAll(async () => {
  const german = await createTextService('de');
  t = (key, values) => german.t(key, values);
  const other = await createTextService('en');
  english = (key, values) => other.t(key, values);
});

const options = (patch: Partial<ReportOptions> = {}): ReportOptions => ({
  labels: t,
  subtitle: 'Film',
  locale: 'de-DE',
  actors: new Map([['ANNA', ' Jana Kühn ']]),
  lookup,
  genders: new Map<string, Gender>(),
  ...patch,
});
const table = (kind: (typeof reportKinds)[number], patch: Partial<ReportOptions> = {}) => buildReport(kind, source, options(patch));

describe('report tables', () => {
  it('lists the scenes, a missing location named', () => {
    const report = table('scenes');
    expect([report.kind, report.title, report.subtitle]).toEqual(['scenes', 'Szenenliste', 'Film']);
    expect(report.columns.map((column) => column.title)).toEqual(['Nr.', 'I/A', 'Motiv', 'Zeit', 'Seite', 'Länge', 'Figuren', 'Synopsis']);
    expect(report.rows).toEqual([
      ['1', 'INT.', 'Küche', 'TAG', '1', '1 4/8', 'ANNA, BEN', 'Frühstück'],
      ['2', 'EXT.', 'KÜCHE', 'NACHT', '2', '5/8', 'ANNA', ''],
      ['3', '', '(ohne Ort)', '', '3', '1', '', ''],
    ]);
  });

  it('counts tagged cast in their scenes, silent names after the speaking ones', () => {
    expect(table('cast').rows).toEqual([
      ['ANNA', 'Jana Kühn', '2', '3', '30', '1, 2'],
      ['BEN', '', '1', '1', '10', '1'],
      ['CARLA', '', '1', '0', '0', '1'],
    ]);
  });

  it('gives each character its share of the words, with a gender column only when genders are known', () => {
    const plain = table('characterStats');
    expect(plain.rows).toEqual([
      ['ANNA', '2', '3', '30', '75,0\u00a0%', '1', '2'],
      ['BEN', '1', '1', '10', '25,0\u00a0%', '1', '1'],
    ]);
    expect(plain.footnote).toBe('Zusammen 4 Einsätze und 40 gesprochene Wörter.');
    const gendered = table('characterStats', { genders: new Map([['ANNA', 'female']]) });
    expect(gendered.columns[1]?.title).toBe('Geschlecht');
    expect(gendered.rows.map((row) => row[1])).toEqual(['weiblich', 'nicht angegeben']);
    const silent = buildReport('characterStats', { scenes: source.scenes, characters: [character('ANNA', 2, 1, 0)] }, options({ labels: english, locale: 'en-US' }));
    expect(silent.rows).toEqual([['ANNA', '1', '2', '0', '', '1', '2']]);
    expect(buildReport('characterStats', { scenes: [], characters: [] }, options()).footnote).toBeUndefined();
  });

  it('groups locations regardless of case, named by the first spelling', () => {
    expect(table('locations').rows).toEqual([
      ['(ohne Ort)', '', '', '3', '1'],
      ['Küche', 'INT., EXT.', 'TAG, NACHT', '1, 2', '2 1/8'],
    ]);
  });

  it('lists the breakdown by department and name, and per scene without the cast', () => {
    expect(table('breakdown').rows).toEqual([
      ['Besetzung', 'Anna', '', '2'],
      ['Besetzung', 'Carla', '', '1'],
      ['Fahrzeuge', 'Oldtimer', '', '1'],
      ['Requisiten', 'Hut', '', '3'],
      ['Requisiten', 'Koffer', 'Alt und schwer', '1, 3'],
    ]);
    expect(table('sceneBreakdown').rows.map((row) => [row[5], row[6]])).toEqual([
      ['ANNA, BEN, CARLA', 'Fahrzeuge: Oldtimer · Requisiten: Koffer'],
      ['ANNA', ''],
      ['', 'Requisiten: Hut, Koffer'],
    ]);
  });

  it('sums characters, scenes, cues and words per gender, all four listed', () => {
    const report = table('genders', { genders: new Map([['BEN', 'diverse']]), labels: english, locale: 'en-US' });
    expect(report.title).toBe('By gender');
    expect(report.rows).toEqual([
      ['female', '0', '0', '0', '0', '0.0%'],
      ['male', '0', '0', '0', '0', '0.0%'],
      ['diverse', '1', '1', '1', '10', '25.0%'],
      ['not stated', '1', '2', '3', '30', '75.0%'],
    ]);
    expect(buildReport('genders', { scenes: [], characters: [] }, options()).rows).toEqual([]);
  });

  it('merges episodes: marked scene numbers and summed characters', () => {
    const merged = mergeEpisodeIndexes([
      { mark: '1', index: { scenes: [source.scenes[0]!], characters: [character('BEN', 2, 1, 5)] } },
      { mark: '2.3', index: { scenes: [scene({ number: '5', location: 'Hafen', time: 'TAG', eighths: 1, characters: ['ANNA'] })], characters: [character('ANNA', 2, 1, 9), character('BEN', 1, 1, 4)] } },
    ]);
    expect(merged.scenes.map((entry) => entry.number)).toEqual(['1.1', '2.3.5']);
    expect(merged.characters.map((entry) => [entry.name, entry.cueCount, entry.sceneCount, entry.dialogueWords])).toEqual([
      ['BEN', 3, 2, 9],
      ['ANNA', 2, 1, 9],
    ]);
  });

  it('every report reads back from CSV and prints as a valid PDF', async () => {
    for (const kind of reportKinds) {
      const report = table(kind, { genders: new Map([['ANNA', 'female']]) });
      const path = writeTemp(new TextEncoder().encode(tableToCsv(report)), 'csv');
      const read = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", [path]));
      const expected = [report.columns.map((column) => column.title), ...report.rows, ...(report.footnote === undefined ? [] : [[], [report.footnote]])];
      expect(read, kind).toEqual(expected);
    }
    const pdf = writeTemp(await exportReportPdf(table('locations'), resolveProfile('screenplay-a4'), { title: 'Motive', author: '', creator: 'Quillhaven', language: 'de-DE' }, (page, pages) => `Seite ${page} von ${pages}`));
    expect(run('qpdf', ['--check', pdf]).status).toBe(0);
    expect(run('pdftotext', ['-layout', '-enc', 'UTF-8', pdf, '-']).stdout).toMatch(/Küche +INT\., EXT\. +TAG, NACHT +1, 2 +2 1\/8/u);
  });
});
