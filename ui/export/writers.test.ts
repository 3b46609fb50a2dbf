import { describe, expect, it } from 'vitest';
import { element, imageScript, script, titledScript } from '../screenplay/layout/fixtures';
import { layoutDocument } from '../screenplay/layout/layoutDocument';
import { indexContent } from '../screenplay/sceneIndex';
import { exportNameStem, tableToCsv, toCsv, type ReportTable } from './csv';
import { layoutText } from './layoutText';
import { parseSceneSelection, selectScenes } from './sceneSelection';
import { python } from '../screenplay/testing/tools';
import { writeTemp } from './testing/pdfTools';

describe('CSV', () => {
  it.each<[string, string[][], string, string]>([
    ['a separator in a cell', [['Tag; Nacht', 'x']], ';', '\uFEFF"Tag; Nacht";x\r\n'],
    ['another separator', [['Tag; Nacht', 'x']], ',', '\uFEFFTag; Nacht,x\r\n'],
    ['quotes are doubled', [['Er sagt "Hallo"']], ';', '\uFEFF"Er sagt ""Hallo"""\r\n'],
    ['line breaks are enclosed', [['a\nb', 'c\rd'], ['e']], ';', '\uFEFF"a\nb";"c\rd"\r\ne\r\n'],
  ])('%s', (_name, rows, separator, expected) => {
    expect(toCsv(rows, separator)).toBe(expected);
  });

  it('writes an empty table with its footnote', () => {
    const table: ReportTable = { kind: 'scenes', title: 'T', subtitle: '', columns: [{ title: 'Szene' }, { title: 'Ort' }], rows: [], footnote: 'Stand heute' };
    expect(tableToCsv(table)).toBe('\uFEFFSzene;Ort\r\n\r\nStand heute\r\n');
  });

  it("reads back in Python's csv module as the same table", () => {
    const table: ReportTable = {
      kind: 'scenes',
      title: 'Szenen',
      subtitle: '',
      columns: [{ title: 'Nr.' }, { title: 'Überschrift' }, { title: 'Notiz' }],
      rows: [
        ['1', 'INNEN. KÜCHE – TAG', 'Er sagt "Hallo"; dann geht er'],
        ['2', 'AUSSEN; HOF', 'zwei\nZeilen'],
        ['12A', '', '😀 ß €'],
      ],
      footnote: 'Summe: 3',
    };
    const path = writeTemp(new TextEncoder().encode(tableToCsv(table)), 'csv');
    const read = python("import csv,json,sys\nwith open(sys.argv[1], encoding='utf-8-sig', newline='') as f: print(json.dumps(list(csv.reader(f, delimiter=';'))))", [path]);
    expect(JSON.parse(read)).toEqual([table.columns.map((c) => c.title), ...table.rows, [], [table.footnote]]);
  });
});

describe('export file names', () => {
  it.each([
    ['  Szene 1: Anfang  ', 'Szene 1 Anfang'],
    ['...', 'Drehbuch'],
    ['..Der <Fall>\t"X"/Y\\Z|?*..', 'Der FallXYZ'],
    ['a\u0000b\u009Fc', 'abc'],
    ['', 'Drehbuch'],
    ['x'.repeat(130), 'x'.repeat(120)],
    [`${'x'.repeat(119)}😀`, 'x'.repeat(119)],
    [`${'x'.repeat(118)}😀`, `${'x'.repeat(118)}😀`],
  ])('%j', (name, expected) => {
    expect(exportNameStem(name, 'Drehbuch')).toBe(expected);
  });
});

describe('plain-text print', () => {
  it('prints the title page and pages with the margin as column 0', () => {
    const text = layoutText(layoutDocument(titledScript, { sceneNumbers: true, titlePage: true }));
    const pages = text.split('\n\n\n\n');
    expect(text.endsWith('CUT TO:\n')).toBe(true);
    const page = text.slice(text.indexOf('INT. HARBOUR')).split('\n');
    // Scene numbers left of the margin are left out; the right one stays.
    expect(page[0]).toBe(`INT. HARBOUR OFFICE - NIGHT${' '.repeat(63 - 27)}1`);
    expect(page.slice(1)).toEqual([
      '',
      'Mara studies a chart under a lamp.',
      '',
      `${' '.repeat(22)}MARA`,
      `${' '.repeat(16)}(quietly)`,
      `${' '.repeat(10)}It was never here.`,
      '',
      `${' '.repeat(53)}CUT TO:`,
      '',
    ]);
    expect(pages.length).toBeGreaterThan(1);
  });

  it('prints a picture as its placeholder and leaves its rows out', () => {
    const text = layoutText(layoutDocument(imageScript, { sceneNumbers: false, titlePage: false }));
    expect(text).toBe(
      [
        'EXT. COAST - DAY',
        '',
        `${' '.repeat(15)}[IMAGE: The coast from above]`,
        '',
        'Waves.',
        '',
        '',
        `${' '.repeat(58)}2.`,
        '',
        '',
        `${' '.repeat(26)}[IMAGE]`,
        '',
      ].join('\n'),
    );
  });
});

describe('scene selection', () => {
  const numbers = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11', '12', '12A'];
  const scenes = numbers.map((number) => ({ id: `s${number}`, number }));

  it.each<[string, string[], string[]]>([
    ['1, 4–7; 12a', ['s1', 's4', 's5', 's6', 's7', 's12A'], []],
    ['7-4', ['s4', 's5', 's6', 's7'], []],
    ['3 — 3,,3', ['s3'], []],
    ['3–x, 99 ; 2', ['s2'], ['3–x', '99']],
    [' ,;; ', [], []],
    ['4-', [], ['4-']],
  ])('%j', (text, ids, unknown) => {
    expect(parseSceneSelection(text, scenes)).toEqual({ ids, unknown });
  });

  it('keeps the chosen scenes with their numbers of the full script', () => {
    const elements = [element('pre', 'action', 'Before any scene.')];
    for (let i = 1; i <= 8; i++) elements.push(element(`h${i}`, 'scene_heading', `INT. ROOM ${i} - DAY`), element(`a${i}`, 'action', `Scene ${i}.`));
    const content = script(elements, { titlePage: { ...titledScript.meta.titlePage } });
    const chosen = selectScenes(content, ['h4', 'h5', 'h6', 'h7']);
    expect(chosen.elements.map((e) => e.id)).toEqual(['h4', 'a4', 'h5', 'a5', 'h6', 'a6', 'h7', 'a7']);
    expect(chosen.meta).toEqual(content.meta);
    expect(indexContent(chosen).scenes.map((scene) => scene.number)).toEqual(['4', '5', '6', '7']);
    const layout = layoutDocument(chosen, { sceneNumbers: true, titlePage: false });
    expect(layout.pages[0]!.lines.filter((line) => line.role === 'sceneNumber' && line.column < 15).map((line) => line.runs[0]!.text)).toEqual([
      '4',
      '5',
      '6',
      '7',
    ]);
  });
});
