import { describe, expect, it, vi } from 'vitest';
import { resolveProfile } from '../screenplay/profiles';
import type { SaveFileOutcome, SaveFileRequest } from '../shell/platformAdapter';
import { layoutText } from './layoutText';
import type { ReportTable } from './csv';
import { columnWidths, exportPrintDocument, exportTable, landscapePageSize, layoutPrintDocument, layoutTable, type PrintDocument } from './printed';
import { pdfFonts, pdfInfo, run, writeTemp } from './testing/pdfTools';

const letter = resolveProfile('screenplay-us-letter');
const a4 = resolveProfile('screenplay-a4');
const label = (page: number, pages: number) => `Seite ${page} von ${pages}`;
const textAt = (layout: ReturnType<typeof layoutTable>, page: number) =>
  layout.pages[page]!.lines.map((line) => ({ row: line.row, column: line.column, text: line.runs.map((run) => run.text).join(''), bold: line.runs[0]?.marks?.includes('bold') === true }));

describe('printed tables', () => {
  it('shares the free width by flex after the fixed columns and gaps', () => {
    expect(columnWidths([{ title: 'a', width: 10 }, { title: 'b', flex: 1 }, { title: 'c', flex: 3 }], 98)).toEqual([10, 21, 63]);
    expect(columnWidths([{ title: 'a', width: 95 }, { title: 'b' }], 98)).toEqual([95, 4]);
  });

  it('lays a table out in landscape with title, headers, rule and a blank row between rows', () => {
    const table: ReportTable = {
      kind: 'scenes',
      title: 'Szenen',
      subtitle: 'Stand 16.12.2026',
      columns: [{ title: 'Nr.', width: 4, align: 'right' }, { title: 'Überschrift' }],
      rows: [['1', 'INNEN. KÜCHE – TAG'], ['12A', 'AUSSEN. HOF – NACHT']],
      strongRows: [1],
      footnote: 'Zwei Szenen',
    };
    const layout = layoutTable(table, letter, label);
    expect([layout.columns, layout.rows, layout.profile.widthInches, layout.profile.heightInches]).toEqual([110, 51, 11, 8.5]);
    expect(textAt(layout, 0)).toEqual([
      { row: 3, column: 6, text: 'SZENEN', bold: true },
      { row: 4, column: 6, text: 'Stand 16.12.2026', bold: false },
      { row: 6, column: 7, text: 'Nr.', bold: true },
      { row: 7, column: 6, text: '----', bold: false },
      { row: 6, column: 12, text: 'Überschrift', bold: true },
      { row: 7, column: 12, text: '-'.repeat(92), bold: false },
      { row: 9, column: 9, text: '1', bold: false },
      { row: 9, column: 12, text: 'INNEN. KÜCHE – TAG', bold: false },
      { row: 11, column: 7, text: '12A', bold: true },
      { row: 11, column: 12, text: 'AUSSEN. HOF – NACHT', bold: true },
      { row: 13, column: 6, text: 'Zwei Szenen', bold: false },
      { row: 48, column: 91, text: 'Seite 1 von 1', bold: false },
    ]);
    const turned = layoutTable(table, a4, label);
    expect([turned.columns, turned.rows]).toEqual([116, 49]);
  });

  it('starts a new page with the headers for a row that does not fit, never moving a first row', () => {
    const tall = Array.from({ length: 60 }, (_, i) => `line ${i}`).join('\n');
    const table: ReportTable = {
      kind: 'scenes',
      title: 'Lang',
      subtitle: '',
      columns: [{ title: 'Text' }],
      rows: [['eins'], ['zwei\ndrei\nvier'], ...Array.from({ length: 9 }, () => ['x\nx']), [tall], ['danach']],
    };
    const layout = layoutTable(table, letter, label);
    const rowsOf = (page: number) => textAt(layout, page).filter((line) => line.row >= 9 && line.column === 6 && !line.text.startsWith('Seite'));
    // 9 + 2 + 4 + 9 × 3 = 42; the next two-line row still fits (ends on row 43 < 46), the tall one does not.
    expect(layout.pages).toHaveLength(3);
    expect(rowsOf(1)[0]).toEqual({ row: 9, column: 6, text: 'line 0', bold: false });
    expect(textAt(layout, 1).slice(0, 3).map((line) => line.text)).toEqual(['LANG', 'Text', '-'.repeat(98)]);
    // The tall row runs past the page: it stays whole on its own page.
    expect(Math.max(...rowsOf(1).map((line) => line.row))).toBe(68);
    expect(rowsOf(2)[0]!.text).toBe('danach');
    expect(layout.pages.map((page) => page.lines.find((line) => line.role === 'pageNumber')!.runs[0]!.text)).toEqual([
      'Seite 1 von 3',
      'Seite 2 von 3',
      'Seite 3 von 3',
    ]);
  });
});

describe('printed documents', () => {
  it.each([
    ['A4 portrait', a4, 'portrait', 82, 70],
    ['A4 landscape', a4, 'landscape', 116, 49],
    ['US Letter portrait', letter, 'portrait', 85, 66],
  ] as const)('%s grid', (_name, profile, orientation, columns, rows) => {
    const layout = layoutPrintDocument({ title: 'T', subtitle: '', blocks: [] }, profile, orientation, label);
    expect([layout.columns, layout.rows]).toEqual([columns, rows]);
  });

  it('prints headings, fields, tables, paragraphs, marked text and rules', () => {
    const document: PrintDocument = {
      title: 'Drehplan',
      subtitle: 'Tag 1',
      blocks: [
        { kind: 'heading', text: 'Team' },
        { kind: 'fields', entries: [['Regie', 'Ada Brandt'], ['Kamera', ''], ['Ton', 'Jon Ree']], columns: 2 },
        { kind: 'table', columns: [{ title: 'Zeit', width: 5 }, { title: 'Was' }], rows: [['08:00', 'Aufbau']] },
        { kind: 'paragraph', text: 'Treffpunkt am Hafen.' },
        { kind: 'text', runs: [{ text: 'Wichtig', marks: ['bold'] }, { text: ' ist das.' }], indent: 4, marker: '•', gapAfter: 0 },
        { kind: 'rule' },
      ],
    };
    const layout = layoutPrintDocument(document, a4, 'portrait', label);
    expect(layoutText({ ...layout, profile: { ...layout.profile, marginLeft: 6 } })).toBe(
      [
        'DREHPLAN',
        'Tag 1',
        '',
        'TEAM',
        '',
        // Labels take the longest label plus two; the second entry starts 4 columns after the first column.
        `Regie:  Ada Brandt${' '.repeat(19)}Kamera: –`,
        'Ton:    Jon Ree',
        'Zeit   Was',
        '-----  ' + '-'.repeat(63),
        '08:00  Aufbau',
        '',
        'Treffpunkt am Hafen.',
        '  • Wichtig ist das.',
        '-'.repeat(70),
        ...Array(50).fill(''),
        `${' '.repeat(70 - 13)}Seite 1 von 1`,
        '',
      ].join('\n'),
    );
    const marked = layout.pages[0]!.lines.find((line) => line.runs.some((run) => run.text === 'Wichtig'))!;
    expect(marked.runs[0]).toEqual({ text: 'Wichtig', marks: ['bold'] });
  });
});

describe('printed exports', () => {
  type Save = (request: SaveFileRequest) => Promise<SaveFileOutcome>;
  const options = (saveFile: Save) => ({
    formatProfile: 'screenplay-us-letter' as const,
    name: 'Szenen: Übersicht',
    language: 'de' as const,
    pageLabel: label,
    platform: { saveFile },
    dialogTitle: 'Bericht speichern',
    typeName: 'PDF-Dokument',
  });

  it('saves a table as a landscape PDF and as CSV, and a document as PDF', async () => {
    const table: ReportTable = { kind: 'scenes', title: 'Szenen', subtitle: '', columns: [{ title: 'Nr.' }, { title: 'Ort' }], rows: [['1', 'Hafen']] };
    const pdfSave = vi.fn<Save>(async () => ({ saved: true, fileName: 'x' }));
    expect(await exportTable(table, 'pdf', options(pdfSave))).toEqual({ saved: true, fileName: 'x' });
    const [request] = pdfSave.mock.calls[0]!;
    expect(request).toMatchObject({ suggestedName: 'Szenen Übersicht.pdf', type: { name: 'PDF-Dokument', extensions: ['pdf'] } });
    const path = writeTemp(request.data);
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    expect(pdfInfo(path)).toMatchObject({ Title: 'Szenen: Übersicht', Creator: 'Quillhaven', 'Page size': '792 x 612 pts (letter)' });
    expect(pdfFonts(path).map((font) => font.name.replace(/^[A-Z]{6}\+/u, '')).sort()).toEqual(['CourierPrime-Bold', 'CourierPrime-Regular']);
    const size = landscapePageSize('screenplay-a4');
    expect(size.width).toBeCloseTo(841.68, 6);
    expect(size.height).toBeCloseTo(595.44, 6);

    const csvSave = vi.fn<Save>(async () => ({ saved: false }));
    await exportTable(table, 'csv', options(csvSave));
    const [csvRequest] = csvSave.mock.calls[0]!;
    expect(csvRequest.suggestedName).toBe('Szenen Übersicht.csv');
    expect(new TextDecoder().decode(csvRequest.data)).toBe('Nr.;Ort\r\n1;Hafen\r\n');
    expect(csvRequest.data.slice(0, 3)).toEqual(Uint8Array.of(0xef, 0xbb, 0xbf));

    const docSave = vi.fn<Save>(async () => ({ saved: true, fileName: 'y' }));
    await exportPrintDocument({ title: 'Plan', subtitle: '', blocks: [{ kind: 'paragraph', text: 'Hallo' }] }, 'portrait', options(docSave));
    const [docRequest] = docSave.mock.calls[0]!;
    const docPath = writeTemp(docRequest.data);
    expect(run('qpdf', ['--check', docPath]).status).toBe(0);
    expect(pdfInfo(docPath)['Page size']).toBe('612 x 792 pts (letter)');
  });
});
