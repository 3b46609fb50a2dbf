import { describe, expect, it } from 'vitest';
import { landscapePageSize } from '../export/printed';
import { run, writeTemp } from '../export/testing/pdfTools';
import { exportSheetsPdf, type SheetText } from './boardPdf';
import { beatBoardSheets, beatCardSheets, sceneCardSheets, type PrintColumn } from './boardPrint';

const page = landscapePageSize('screenplay-a4');
const labels = { untitledColumn: 'Ohne Namen', untitledBeat: 'Ohne Titel', scene: (number: string) => `Szene ${number}`, continued: (text: string) => `${text} (Forts.)` };
const numbers = new Map([['s1', '4']]);
const sceneNumber = (id: string) => numbers.get(id);
const columns: PrintColumn[] = [
  { title: 'Akt 1', beats: [{ title: 'Der Anruf', text: 'Ana erfährt es.', color: 'red', sceneId: 's1' }, { title: '', text: '', color: null, sceneId: null }] },
  { title: ' ', beats: [{ title: 'Showdown', text: '', color: null, sceneId: 'gone' }] },
];
const textsOf = (items: readonly { kind: string }[]) => items.filter((item): item is SheetText => item.kind === 'text').map((item) => item.text);

describe('board printing', () => {
  it('prints beats as cards with their column, place and linked scene', () => {
    const sheets = beatCardSheets(columns, { title: 'Beats als Karteikarten', subtitle: '' }, page, sceneNumber, labels);
    const texts = textsOf(sheets.pages[0]!.items);
    expect(texts).toEqual(expect.arrayContaining(['Akt 1', '1/2', '2/2', 'Der Anruf', 'Ohne Titel', 'Szene 4', 'Ohne Namen', '1/1', 'Showdown']));
    expect(texts.filter((text) => text.startsWith('Szene'))).toEqual(['Szene 4']);
  });

  it('prints the board as lanes and scenes as cards that the PDF tools read', async () => {
    const board = beatBoardSheets(columns, { title: 'Beat-Board', subtitle: 'Die Reise · Stand heute' }, page, sceneNumber, labels);
    expect(textsOf(board.pages[0]!.items).filter((text) => ['Akt 1', 'Ohne Namen'].includes(text))).toEqual(['Akt 1', 'Ohne Namen']);
    const scenes = sceneCardSheets(
      [{ number: '1', prefix: 'INNEN', time: 'NACHT', length: '1 1/8', location: 'KÜCHE', synopsis: 'Ana wartet.', characters: ['ANA', 'BEN'], status: 'Gedreht', color: 'teal' }],
      { title: 'Karteikarten', subtitle: '' },
      page,
      'Ohne Ort',
    );
    expect(textsOf(scenes.pages[0]!.items)).toEqual(expect.arrayContaining(['1', 'INNEN · NACHT', '1 1/8', 'KÜCHE', 'Ana wartet.', 'ANA, BEN', 'Gedreht']));
    for (const sheets of [board, scenes]) {
      const path = writeTemp(await exportSheetsPdf(sheets, { title: sheets.title, author: '', creator: 'Quillhaven', language: 'de-DE' }, (n, m) => `Seite ${n} von ${m}`));
      expect(run('qpdf', ['--check', path]).status).toBe(0);
      const text = run('pdftotext', [path, '-']).stdout;
      expect(text).toContain(sheets.title.toUpperCase());
    }
  });
});
