import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { exportPrintDocument, type PrintBlock, type PrintDocument } from '../../export/printed';
import { pdfInfo, run, writeTemp } from '../../export/testing/pdfTools';
import { createTextService } from '../../i18n/textService';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { Contact } from '../contacts';
import { applyGreenEdits, readGreenData, type GreenEdit } from './greenData';
import { printable, standardsPaper } from './greenPaper';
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
    const saved: SaveFileRequest[] = [];
    const document = paperOf([requirement('I.3', { status: 'exception', reason: 'Begründet' })]);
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
    const path = writeTemp(saved[0]!.data);
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    const [width, height] = pdfInfo(path)['Page size']!.split(/\s+/u).filter((part) => /^[\d.]+$/u.test(part)).map(Number);
    expect(width!).toBeGreaterThan(height!);
    const text = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
    expect(text).toContain('Vorlaufende CO2-Bilanz');
    expect(text).not.toContain('₂');
    expect(text).toContain('I.3: Mit Filmförderung ist hier keine Ausnahme möglich.');
    expect(text).toMatch(/I\.3 +Vorlaufende CO2-Bilanz +Ausnahme +Begründung: Begründet/u);
  });
});
