import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { exportPrintDocument, type PrintBlock, type PrintDocument } from '../../export/printed';
import { pdfInfo, run, writeTemp } from '../../export/testing/pdfTools';
import { createTextService } from '../../i18n/textService';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { Contact } from '../contacts/contacts';
import { applyGreenEdits, readGreenData, type GreenEdit } from './greenData';
import { estimateEmissions, projectFactsOf } from './greenEstimate';
import { estimatePaper, printable, responsibleOptions, saveGreenPaper, standardsPaper, type GreenPart, type GreenPaperInputs } from './greenPaper';
import { checkStandards } from './greenStandards';

const services = { de: await createTextService('de'), en: await createTextService('en') };
const t = (language: 'de' | 'en') => (key: string, values?: Record<string, unknown>) => services[language].t(key, values ?? {});

const contact = (id: string, name: string): Contact => ({ id, name, department: 'production', job: '', phone: '', email: '', notes: '', roles: [] });
const contacts = [contact('k1', '  Mira Sommer '), contact('k2', '')];

function paperOf(edits: GreenEdit[], language: 'de' | 'en' = 'de') {
  const doc = new Y.Doc();
  applyGreenEdits(doc, edits);
  const data = readGreenData(doc);
  return standardsPaper(data, checkStandards(data.standards, data.settings.funded), contacts, 'Hafenstadt · Stand 17.12.2026', t(language), language);
}

function estimateOf(edits: GreenEdit[], days: { date: string | null; locations: string[] }[] = [], language: 'de' | 'en' = 'de') {
  const doc = new Y.Doc();
  applyGreenEdits(doc, edits);
  const data = readGreenData(doc).estimate;
  const board = {
    days: days.map((day, index) => ({
      day: index + 1,
      breakId: `day:${index}`,
      date: day.date,
      strips: day.locations.map((location, n) => ({
        kind: 'scene' as const,
        id: `s:doc:${index}-${n}`,
        scene: {
          key: `s:doc:${index}-${n}`,
          documentId: 'doc',
          sceneId: `${index}-${n}`,
          number: String(n + 1),
          heading: { prefix: 'AUSSEN', setting: 'exterior' as const, location, time: 'TAG', timeCategory: 'day' as const },
          eighths: 8,
          cast: [],
          synopsis: '',
        },
        color: 'yellow' as const,
        cast: [],
        day: index + 1,
      })),
    })),
  };
  const facts = projectFactsOf(board, { places: new Map(), sites: [] }, contacts);
  return estimatePaper(data, estimateEmissions(data, facts), facts.places, 'Hafenstadt · Stand 17.12.2026', t(language), language);
}

const requirement = (id: string, fields: Omit<Extract<GreenEdit, { kind: 'requirement' }>, 'kind' | 'id'>): GreenEdit => ({ kind: 'requirement', id, ...fields });
const headings = (document: PrintDocument) => document.blocks.filter((block) => block.kind === 'heading').map((block) => (block as { text: string }).text);
const tableRow = (document: PrintDocument, id: string) =>
  document.blocks.flatMap((block) => (block.kind === 'table' ? block.rows : [])).find((row) => row[0] === id);

describe('standardsPaper', () => {
  it('has no notes heading without problems, and lists both kinds by area with the full requirements after', () => {
    const document = paperOf([]);
    expect(document.title).toBe('Ökologische Standards – Stand');
    expect(headings(document)).toEqual(['Muss-Vorgaben', 'Soll-Vorgaben', 'Die Vorgaben im Wortlaut']);
    const fields = document.blocks.find((block) => block.kind === 'fields') as Extract<PrintBlock, { kind: 'fields' }>;
    expect(fields.entries).toEqual([
      ['Fassung', 'September 2025, gilt ab 1. 11. 2025'],
      ['Mit Filmförderung', 'ja'],
      ['Fortschritt', '0 von 25 erfüllt'],
      ['Ausnahmen', '0 von höchstens 6 Ausnahmen'],
      ['Offen', '25'],
      ['Soll-Vorgaben', '0 von 13'],
    ]);
    const tables = document.blocks.filter((block) => block.kind === 'table') as Extract<PrintBlock, { kind: 'table' }>[];
    // Mandatory by area, then target requirements, which have none in the general area.
    expect(tables.map((table) => table.rows.length)).toEqual([5, 5, 3, 5, 7, 4, 4, 1, 4]);
    // Titles are printed without subscripts.
    expect(tableRow(document, 'I.3')).toEqual(['I.3', 'Vorlaufende CO2-Bilanz', 'Offen', '', '']);
    const italic = document.blocks.filter((block) => block.kind === 'text' && block.runs[0]!.marks?.includes('italic'));
    expect(italic).toHaveLength(38);
    expect((italic[0] as Extract<PrintBlock, { kind: 'text' }>).runs[0]!.text).toBe('Muss-Vorgabe · Nicht im Rahmen der 6-von-25-Regelung streichbar · S. 4');
    expect((italic[5] as Extract<PrintBlock, { kind: 'text' }>).runs[0]!.text).toBe('Muss-Vorgabe · S. 6');
  });

  it('prints the problems, responsible contacts and notes, and keeps an old reason out once met', () => {
    const document = paperOf(
      [
        requirement('I.1', { status: 'exception', contact: 'k1', note: ' im Gespräch ' }),
        requirement('I.2', { status: 'met', reason: 'alt', note: 'erledigt', contact: 'k2' }),
        requirement('II.1', { status: 'notApplicable', reason: 'kein Büro', contact: 'gelöscht' }),
        requirement('II.2', { status: 'met' }),
      ],
      'en',
    );
    expect(headings(document)).toEqual(['Notes', 'Mandatory requirements', 'Target requirements', 'The requirements in full']);
    const bullets = document.blocks.filter((block) => block.kind === 'text' && block.marker === '•') as Extract<PrintBlock, { kind: 'text' }>[];
    expect(bullets.map((block) => [block.runs[0]!.text, block.indent, block.gapAfter])).toEqual([
      ['I.1: No exception is possible here; it is not discardable under the 6-of-25 rule.', 2, 0],
      ['I.1: The reason is missing.', 2, 0],
    ]);
    expect(tableRow(document, 'I.1')).toEqual(['I.1', 'Responsibility Statement of the Management and Line Producer(s)', 'Exception', 'Mira Sommer', 'Note: im Gespräch']);
    expect(tableRow(document, 'I.2')).toEqual(['I.2', 'Green Consultant', 'Met', 'Unnamed', 'Note: erledigt']);
    expect(tableRow(document, 'II.1')![2]).toBe('Not applicable');
    expect(tableRow(document, 'II.1')!.slice(3)).toEqual(['Unknown', 'Reason: kein Büro']);
    expect(tableRow(document, 'II.2')![2]).toBe('Done');
    const fields = document.blocks.find((block) => block.kind === 'fields') as Extract<PrintBlock, { kind: 'fields' }>;
    expect(fields.entries[2]).toEqual(['Progress', '2 of 25 met, 1 of them not applicable']);
  });

  it('replaces every subscript two except in markers', () => {
    const document = printable({
      title: 'CO₂',
      subtitle: 'CO₂',
      blocks: [
        { kind: 'heading', text: 'CO₂' },
        { kind: 'paragraph', text: 'CO₂ CO₂' },
        { kind: 'fields', entries: [['CO₂', 'CO₂']] },
        { kind: 'table', columns: [{ title: 't CO₂e' }], rows: [['CO₂']] },
        { kind: 'text', runs: [{ text: 'CO₂', marks: ['bold'] }], marker: '₂' },
      ],
    });
    expect(JSON.stringify(document).replace('"marker":"₂"', '')).not.toContain('₂');
    expect(document.blocks[4]).toMatchObject({ marker: '₂', runs: [{ text: 'CO2', marks: ['bold'] }] });
  });

  it('prints as a valid landscape PDF with CO2 and no subscript', async () => {
    const document = paperOf([requirement('I.3', { status: 'exception', reason: 'Begründet' })]);
    const text = await printed(document);
    expect(text).toContain('Vorlaufende CO2-Bilanz');
    expect(text).not.toContain('₂');
    expect(text).toContain('I.3: Mit Filmförderung ist hier keine Ausnahme möglich.');
    expect(text).toMatch(/I\.3 +Vorlaufende CO2-Bilanz +Ausnahme +Begründung: Begründet/u);
  });
});

describe('estimatePaper', () => {
  it('prints the three empty texts and every section without trips, groups and generators', () => {
    const document = estimateOf([]);
    expect(document.title).toBe('CO2-Schätzung vor dem Dreh');
    expect(headings(document)).toEqual([
      'Je Bereich',
      'Reisen',
      'Tägliche Fahrten zu den Motiven',
      'Übernachtungen',
      'Strom aus dem Netz',
      'Generatoren',
      'Verpflegung',
      'Je Drehtag',
      'Faktoren und Quellen',
      'Quellen',
    ]);
    const paragraphs = document.blocks.filter((block) => block.kind === 'paragraph').map((block) => (block as { text: string }).text);
    for (const empty of ['Noch keine Reisen.', 'Im Drehplan sind noch keine Szenen auf Drehtage verteilt.', 'Keine Generatoren.', 'Ohne Drehtage im Drehplan gibt es keine Aufteilung je Tag.'])
      expect(paragraphs).toContain(empty);
    const fields = document.blocks.find((block) => block.kind === 'fields') as Extract<PrintBlock, { kind: 'fields' }>;
    expect(fields.entries).toEqual([
      ['Gesamt (vertragsbezogen)', '0,00 t'],
      ['Gesamt (standortbezogen)', '0,00 t'],
      ['Je Drehtag', '–'],
      ['Drehtage', '0'],
      ['Personen', '2'],
    ]);
    const areas = document.blocks.find((block) => block.kind === 'table') as Extract<PrintBlock, { kind: 'table' }>;
    expect(areas.columns.map((column) => column.title)).toEqual(['Bereich', 't CO2e', 'Anteil']);
    expect(areas.rows.at(-1)).toEqual(['Gesamt', '0,00 t', '0 %']);
    expect(areas.strongRows).toEqual([6]);
    const markers = document.blocks.filter((block) => block.kind === 'text').map((block) => (block as { marker?: string }).marker);
    expect(markers).toEqual(['U1', 'U3', 'U4', 'D1', 'O1', 'I1']);
  });

  it('writes counts as persons or vehicles, the stored runs of each group and the days that differ', () => {
    const document = estimateOf(
      [
        { kind: 'addTrip', id: 't1', createdAt: 1, fields: { mode: 'coach', km: 300, count: 1, label: 'Anreise' } },
        { kind: 'addTrip', id: 't2', createdAt: 2, fields: { mode: 'van', km: 50, count: 3 } },
        { kind: 'location', key: 'place:HAFEN', km: 10, vehicles: 2, vehicle: 'carDiesel' },
        { kind: 'estimate', days: 3 },
      ],
      [
        { date: '2027-03-01', locations: ['Hafen', 'Kiosk'] },
        { date: null, locations: ['Hafen'] },
      ],
      'en',
    );
    const rows = document.blocks.filter((block) => block.kind === 'table').map((block) => (block as Extract<PrintBlock, { kind: 'table' }>).rows);
    expect(rows[1]).toEqual([
      ['Coach', 'Anreise', '300', '1 person', '2', '0.02 t'],
      ['Van up to 3.5 t', '', '50', '3 vehicles', '2', '0.10 t'],
    ]);
    expect(rows[2]).toEqual([
      ['Hafen', '2', '10', '2', 'Car, diesel', '0.02 t'],
      ['Kiosk', '1', '', '', '', '0.00 t'],
    ]);
    expect(rows[3]!.map((row) => row.slice(0, 3))).toEqual([
      ['Day 1', 'Mon, 03/01/2027', 'Hafen, Kiosk'],
      ['Day 2', '', 'Hafen'],
    ]);
    const paragraphs = document.blocks.filter((block) => block.kind === 'paragraph').map((block) => (block as { text: string }).text);
    expect(paragraphs).toContain('Runs to the locations per day, everything else in equal parts. The schedule has 2 shooting days, the estimate counts 3.');
  });

  it('prints as a valid landscape PDF with CO2, the area total and the factor table', async () => {
    const text = await printed(estimateOf([{ kind: 'addGenerator', id: 'g1', fields: { fuel: 'hvo', input: 'hours', hours: 10, perHour: 5 } }]));
    expect(text).toContain('CO2-SCHÄTZUNG VOR DEM DREH');
    expect(text).not.toContain('₂');
    expect(text).toMatch(/Gesamt +0,03 t +100 %/u);
    expect(text).toMatch(/Mahlzeit, vegan +1,59628 kg je Mahlzeit +2021 +O1, I1/u);
    expect(text).toMatch(/^ *U1 +Umweltbundesamt: Vergleich/mu);
    expect(text).not.toContain('Depco');
  });
});

describe('responsibleOptions', () => {
  const listed = [contact('k1', '  Mira Sommer '), { ...contact('k2', ''), department: 'sound' as const }];
  it.each<['de' | 'en', string | null, string[]]>([
    ['de', null, ['Niemand', 'Mira Sommer · Produktion', 'Ohne Namen · Ton']],
    ['de', 'k2', ['Niemand', 'Mira Sommer · Produktion', 'Ohne Namen · Ton']],
    ['de', 'gone', ['Niemand', 'Mira Sommer · Produktion', 'Ohne Namen · Ton', 'Unbekannt']],
    ['en', 'gone', ['Nobody', 'Mira Sommer · Production', 'Unnamed · Sound', 'Unknown']],
  ])('in %s with %j stored', (language, stored, labels) => {
    const options = responsibleOptions(t(language), listed, stored);
    expect(options.map((option) => option.label)).toEqual(labels);
    expect(options.map((option) => option.value)).toEqual(['', 'k1', 'k2', ...(labels.length === 4 ? [stored] : [])]);
  });
});

describe('saveGreenPaper', () => {
  const inputsOf = (edits: GreenEdit[]): GreenPaperInputs => {
    const doc = new Y.Doc();
    applyGreenEdits(doc, edits);
    const data = readGreenData(doc);
    const facts = projectFactsOf({ days: [] }, { places: new Map(), sites: [] }, contacts);
    return { data, check: checkStandards(data.standards, data.settings.funded), result: estimateEmissions(data.estimate, facts), facts, contacts };
  };
  const saving = (language: 'de' | 'en', saveFile: (request: SaveFileRequest) => Promise<{ saved: true; fileName: string } | { saved: false }>) => {
    const outcomes: unknown[] = [];
    return {
      outcomes,
      context: {
        t: t(language),
        language,
        projectTitle: 'Hafenstadt',
        scriptLanguage: 'de' as const,
        formatProfile: 'screenplay-a4' as const,
        platform: { saveFile },
        run: async (save: () => Promise<unknown>) => {
          outcomes.push(await save().catch((failure: Error) => failure.message));
        },
        now: new Date(2026, 11, 17, 12),
      },
    };
  };

  it.each<[GreenPart, 'de' | 'en', string, string, RegExp]>([
    ['standards', 'de', 'Hafenstadt – Ökologische Standards.pdf', 'Ökologische Standards', /Hafenstadt · Stand 17\.12\.2026[\s\S]*I\.3: Die Begründung fehlt\.[\s\S]*Seite 1 von \d/u],
    ['estimate', 'de', 'Hafenstadt – CO₂-Schätzung.pdf', 'CO₂-Schätzung', /CO2-SCHÄTZUNG VOR DEM DREH[\s\S]*Hafenstadt · Stand 17\.12\.2026[\s\S]*Noch keine Reisen\./u],
    ['standards', 'en', 'Hafenstadt – Ecological standards.pdf', 'Ecological standards', /Hafenstadt · as of Dec 17, 2026[\s\S]*I\.3: The reason is missing\.[\s\S]*Page 1 of \d/u],
    ['estimate', 'en', 'Hafenstadt – CO₂ estimate.pdf', 'CO₂ estimate', /CO2 ESTIMATE BEFORE THE SHOOT[\s\S]*No trips yet\./u],
  ])('saves the %s paper in %s in landscape under the project and the label', async (part, language, name, title, content) => {
    const requests: SaveFileRequest[] = [];
    const { outcomes, context } = saving(language, async (request) => {
      requests.push(request);
      return { saved: true, fileName: request.suggestedName };
    });
    await saveGreenPaper(part, inputsOf([requirement('I.3', { status: 'exception' })]), context);
    expect(requests.map((request) => [request.suggestedName, request.title, request.type])).toEqual([
      [name, title, { name: language === 'de' ? 'PDF-Dokument' : 'PDF document', extensions: ['pdf'] }],
    ]);
    expect(outcomes).toEqual([{ saved: true, fileName: name }]);
    expect(landscapeText(requests[0]!.data)).toMatch(content);
  });

  it('does nothing while an input is missing, and hands a failed save to the status line', async () => {
    const saveFile = vi.fn(async () => {
      throw new Error('Datenträger voll');
    });
    const { outcomes, context } = saving('de', saveFile);
    const inputs = inputsOf([]);
    for (const missing of ['data', 'check', 'result', 'facts'] as const) await saveGreenPaper('estimate', { ...inputs, [missing]: null }, context);
    expect([saveFile.mock.calls.length, outcomes]).toEqual([0, []]);
    await saveGreenPaper('estimate', inputs, context);
    expect(outcomes).toEqual(['Datenträger voll']);
  });
});

async function printed(document: PrintDocument): Promise<string> {
  const saved: SaveFileRequest[] = [];
  await exportPrintDocument(document, 'landscape', {
    formatProfile: 'screenplay-a4',
    name: 'Hafenstadt – Ökologische Standards',
    language: 'de',
    pageLabel: (page, pages) => t('de')('reports.page', { page, pages }),
    platform: {
      saveFile: async (request) => {
        saved.push(request);
        return { saved: true, fileName: request.suggestedName };
      },
    },
    dialogTitle: 'Ökologische Standards',
    typeName: 'PDF-Dokument',
  });
  return landscapeText(saved[0]!.data);
}

/** The text of a PDF that qpdf finds sound and whose pages are landscape. */
function landscapeText(data: Uint8Array): string {
  const path = writeTemp(data);
  expect(run('qpdf', ['--check', path]).status).toBe(0);
  const [width, height] = pdfInfo(path)['Page size']!.split(/\s+/u).filter((part) => /^[\d.]+$/u.test(part)).map(Number);
  expect(width!).toBeGreaterThan(height!);
  return run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
}
