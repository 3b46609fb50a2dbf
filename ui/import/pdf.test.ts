import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { elementText, runsText } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { readFountain } from './fountain';
import { ImportFormatError, optionsFor } from './frame';
import { recognizePageGrid } from './pageGrid';
import { characterWidth, gridFromPdfText, readPdfText, type PdfTextItem } from './pdfText';
import { pdfjs } from './testing/pdfjsNode';
import { exportPdf } from '../export/pdf';
import { wrapText } from '../screenplay/wrap';

const options = optionsFor('en', 'Fallback');
const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`./testing/pdf/${name}`, import.meta.url)));
const item = (text: string, x: number, y: number, width = text.length * 7.2, style: Partial<PdfTextItem> = {}): PdfTextItem => ({
  text, x, y, width, bold: false, italic: false, ...style,
});
/** Each row's segments as "column:text". */
const rowsOf = (items: PdfTextItem[]) =>
  gridFromPdfText([{ items, height: 792 }])[0]!.lines.map((line) => line.segments.map((segment) => `${segment.column}:${runsText(segment.runs)}`));

describe('items on the grid', () => {
  it.each<[string, PdfTextItem[], string[][]]>([
    ['12-point Courier at 1.5 inches lands in column 15', [item('INT. HOUSE - DAY', 108, 80)], [['15:INT. HOUSE - DAY']]],
    ['one character width apart joins with a blank', [item('NOAH', 252, 80), item('(V.O.)', 252 + 4 * 7.2 + 7.2, 80)], [['35:NOAH (V.O.)']]],
    ['0.3 character widths apart joins without one', [item('NO', 252, 80), item('AH', 252 + 2 * 7.2 + 2.16, 80)], [['35:NOAH']]],
    ['three character widths apart stay two segments', [item('NO', 252, 80), item('AH', 252 + 2 * 7.2 + 21.6, 80)], [['35:NO', '40:AH']]],
    ['a number, five blanks and a heading split into two segments', [item('12     INT. HOUSE - DAY', 64.8, 80)], [['9:12', '16:INT. HOUSE - DAY']]],
    ['leading blanks move an item right', [item('   Hello there', 108, 80)], [['18:Hello there']]],
    ['rows of 12 points from the top, in order', [item('Second', 108, 100), item('First', 108, 90)], [['15:First'], ['15:Second']]],
  ])('%s', (_name, items, expected) => {
    expect(rowsOf(items)).toEqual(expected);
  });

  it('the character width is the median of items with three or more characters, else 7.2', () => {
    const page = (items: PdfTextItem[]) => [{ items, height: 792 }];
    expect(characterWidth(page([item('abcd', 0, 0, 24), item('abc', 0, 0, 18), item('abcdef', 0, 0, 60)]))).toBe(6);
    expect(characterWidth(page([item('a', 0, 0, 6), item('bc', 0, 0, 12)]))).toBe(7.2);
    expect(characterWidth(page([item('wide', 0, 0, 60)]))).toBe(7.2);
    // Six points per character: 1.5 inches is column 18.
    const grid = gridFromPdfText(page([item('INT. HOUSE - DAY', 108, 80, 16 * 6)]));
    expect(grid[0]!.lines[0]!.segments[0]!.column).toBe(18);
  });

  it('keeps bold and italic items as marks, the blank between them carrying what both share', () => {
    const [line] = gridFromPdfText([
      { items: [item('Big', 108, 80, 21.6, { bold: true, italic: true }), item('news', 108 + 28.8, 80, 28.8, { bold: true })], height: 792 },
    ])[0]!.lines;
    expect(line!.segments[0]!.runs).toEqual([{ text: 'Big', marks: ['bold', 'italic'] }, { text: ' news', marks: ['bold'] }]);
  });

  it('a page without visible text anywhere is no text', () => {
    expect(() => gridFromPdfText([{ items: [item('   ', 0, 0)], height: 792 }])).toThrow(expect.objectContaining({ reason: 'no_text' }));
  });
});

const brief = (content: ScreenplayContent) => content.elements.map((element) => [element.type, elementText(element)]);

describe('PDFs rendered from a Fountain script by an independent renderer', () => {
  const fountain = readFountain(readFileSync(new URL('./testing/pdf/night-train.fountain', import.meta.url), 'utf8'), options).document;
  // Fountain has no shot element: a one-line upper-case paragraph is action there, and on the
  // page it is a shot. The renderer puts the draft date above the contact, both at the left.
  const expected = brief(fountain).map(([type, text]) => (text === 'CLOSE ON THE SUITCASE' ? ['shot', text] : [type, text]));
  const expectedTitle = { ...fountain.meta.titlePage, draftDate: '', contact: `${fountain.meta.titlePage.draftDate}\n${fountain.meta.titlePage.contact}` };

  it.each(['night-train.pdf', 'night-train-a4.pdf', 'owner-password.pdf'])('%s reads as the Fountain reader reads the script', async (name) => {
    const result = recognizePageGrid(gridFromPdfText(await readPdfText(fixture(name), pdfjs)), options);
    expect(brief(result.document)).toEqual(expected);
    expect(result.document.meta.titlePage).toEqual(expectedTitle);
    expect(result.warnings).toEqual(['layout_guess']);
    const heading = result.document.elements[0]!;
    expect(heading.type === 'scene_heading' && heading.content).toEqual([{ text: 'INT. TRAIN CARRIAGE - NIGHT', marks: ['bold'] }]);
    // The printed scene numbers are 1 to n: numbering stays automatic.
    expect(result.document.elements.some((element) => element.type === 'scene_heading' && element.scene !== undefined)).toBe(false);
  });

  it.each<[string, string]>([
    ['user-password.pdf', 'encrypted'],
    ['scan.pdf', 'no_text'],
    ['truncated.pdf', 'unreadable'],
  ])('%s fails as %s', async (name, reason) => {
    const failure = await readPdfText(fixture(name), pdfjs).then(gridFromPdfText).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ImportFormatError);
    expect((failure as ImportFormatError).reason).toBe(reason);
  });

  it('leaves the bytes it was given intact', async () => {
    const bytes = fixture('night-train.pdf');
    const copy = bytes.slice();
    await readPdfText(bytes, pdfjs);
    expect(bytes).toEqual(copy);
  });
});

describe('dual dialogue on the page', () => {
  const speeches = {
    left: 'I told you the ferry leaves at six, and you said nothing at all, not a single word.',
    right: 'You told me seven. I wrote it down on the back of the ticket, right here.',
  };
  const shape = (content: ScreenplayContent) =>
    content.elements.map((element) => [element.type, elementText(element), ...(element.type === 'character' && element.dual === true ? ['dual'] : [])]);
  const expected = (parenthetical: boolean) => [
    ['scene_heading', 'INT. KITCHEN - NIGHT'],
    ['action', 'Ana and Ben face each other across the table.'],
    ['character', 'ANA'],
    ['dialogue', speeches.left],
    ['character', 'BEN', 'dual'],
    ...(parenthetical ? [['parenthetical', '(calm)']] : []),
    ['dialogue', speeches.right],
    ['action', 'Silence. The kettle starts to whistle.'],
  ];
  const read = async (bytes: Uint8Array) => recognizePageGrid(gridFromPdfText(await readPdfText(bytes, pdfjs)), options).document;

  it('the independent renderer\'s two columns become two whole speeches', async () => {
    expect(shape(await read(fixture('dual.pdf')))).toEqual(expected(false));
  });

  it('our own PDF of a dual speech with a parenthetical reads back as it was written', async () => {
    const source = readFountain(readFileSync(new URL('./testing/pdf/dual.fountain', import.meta.url), 'utf8'), options).document;
    const elements = source.elements.flatMap((element) =>
      element.type === 'character' && element.dual === true ? [element, { id: 'calmAAAAAAAA', type: 'parenthetical' as const, content: [{ text: '(calm)' }] }] : [element],
    );
    const bytes = await exportPdf({ ...source, elements }, { sceneNumbers: false, creator: 'test' });
    expect(shape(await read(bytes))).toEqual(expected(true));
  });
});

describe('our own PDF of compounds broken at their hyphens', () => {
  it('reads every compound back as one word', async () => {
    const action =
      'The so-called well-known long-term under-valued state-of-the-art up-to-date self-made one-way first-class ' +
      'hand-written ice-cold mother-in-law twenty-three well-to-do x-ray re-entry old-fashioned check-in part-time';
    const speech = 'Ein Nord-Süd-Gefälle, ein Ost-West-Konflikt und die Vor-Ort-Termine der Bundes-Landes-Gemeinde-Ebene.';
    // The wrapper breaks several of these lines after a hyphen.
    expect(wrapText(action, 60).filter((line) => /\p{L}-$/u.test(line)).length).toBeGreaterThan(0);
    expect(wrapText(speech, 35).filter((line) => /\p{L}-$/u.test(line)).length).toBeGreaterThan(0);
    const source = readFountain(`INT. HALL - DAY\n\n${action}\n\nANA\n${speech}\n`, options).document;
    const bytes = await exportPdf(source, { sceneNumbers: false, creator: 'test' });
    const read = recognizePageGrid(gridFromPdfText(await readPdfText(bytes, pdfjs)), options).document;
    expect(brief(read)).toEqual([
      ['scene_heading', 'INT. HALL - DAY'],
      ['action', action],
      ['character', 'ANA'],
      ['dialogue', speech],
    ]);
  });
});
