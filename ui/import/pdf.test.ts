import { readFileSync } from 'node:fs';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { elementText, runsText } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { readFountain } from './fountain';
import { ImportFormatError, optionsFor } from './frame';
import { recognizePageGrid } from './pageGrid';
import { characterWidth, gridFromPdfText, readPdfText, type PdfTextItem } from './pdfText';
import { pdfjs } from './testing/pdfjsNode';
import { exportPdf, renderPdf } from '../export/pdf';
import { joinedLines } from '../export/lineJoins';
import { scriptFaces } from '../export/scriptFaces';
import { pdfInfo, run, writeTemp } from '../export/testing/pdfTools';
import { layoutDocument } from '../screenplay/layout/layoutDocument';
import { wrapText } from '../screenplay/wrap';
import { branding } from '../i18n/branding';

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
  // page it is a shot. The renderer puts the draft date right above the contact, in one block:
  // the date's line is the draft date all the same.
  const expected = brief(fountain).map(([type, text]) => (text === 'CLOSE ON THE SUITCASE' ? ['shot', text] : [type, text]));
  const expectedTitle = fountain.meta.titlePage;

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

describe('our own PDF of words broken by the wrapper', () => {
  const readBack = async (fountain: string) => {
    const bytes = await exportPdf(readFountain(fountain, options).document, { sceneNumbers: false, creator: 'test' });
    return brief(recognizePageGrid(gridFromPdfText(await readPdfText(bytes, pdfjs)), options).document);
  };

  it.each<[string, string, string]>([
    ['action', 'The sign says', 'Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsverordnungsentwurf und Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichenhersteller'],
    ['dialogue', 'It is called', 'Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz, of course.'],
  ])('a word longer than the column in %s comes back whole', async (kind, start, rest) => {
    const text = `${start} ${rest}`;
    const width = kind === 'action' ? 60 : 35;
    // The wrapper cuts the word at the column's edge.
    expect(wrapText(text, width).some((line) => line.length === width && !line.includes(' '))).toBe(true);
    const body = kind === 'action' ? text : `ANA\n${text}`;
    const read = await readBack(`INT. HALL - DAY\n\n${body}\n\nA short line, and another one after it, long enough to fill.\n`);
    expect(read).toContainEqual([kind, text]);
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

describe('title pages laid out as other programs lay them out', () => {
  // Courier 12 on US Letter: columns of 7.2 points, rows of 12 from the top.
  type Placed = [row: number, text: string, place: 'centre' | { left: number } | { right: number }];
  async function titlePagePdf(placed: Placed[]): Promise<Uint8Array> {
    const pdf = await PDFDocument.create();
    const font = await pdf.embedFont(StandardFonts.Courier);
    const write = (page: ReturnType<typeof pdf.addPage>, [row, text, place]: Placed) => {
      const width = text.length * 7.2;
      const x = place === 'centre' ? (612 - width) / 2 : 'left' in place ? place.left * 7.2 : place.right * 7.2 - width;
      page.drawText(text, { x, y: 792 - row * 12 - 10, size: 12, font });
    };
    const title = pdf.addPage([612, 792]);
    for (const line of placed) write(title, line);
    const body = pdf.addPage([612, 792]);
    for (const line of [[6, 'INT. KITCHEN - NIGHT', { left: 15 }], [8, 'Rain on the window.', { left: 15 }]] as Placed[]) write(body, line);
    return pdf.save();
  }
  const heading: Placed[] = [
    [18, 'THE LONG ROAD', 'centre'],
    [21, 'Written by', 'centre'],
    [23, 'Ana Berg', 'centre'],
  ];
  const base = { title: 'THE LONG ROAD', credit: 'Written by', authors: ['Ana Berg'], source: '', draftDate: '', contact: '' };

  it.each<[string, Placed[], Partial<typeof base>]>([
    [
      'contact bottom left, draft and date bottom right, a centred note paragraph with a line near the text width',
      [
        ...heading,
        [27, 'Based on the novel "The Long Road Home" by Carla Whitfield-Moor', 'centre'],
        [28, 'and on the diaries of her brother', 'centre'],
        [54, 'Ana Berg', { left: 15 }],
        [55, '12 Harbour Lane, Bristol', { left: 15 }],
        [56, '+44 117 496 0000', { left: 15 }],
        [56, 'Second Draft', { right: 75 }],
        [57, 'ana.berg@example.com', { left: 15 }],
        [57, 'May 1, 2026', { right: 75 }],
      ],
      {
        source: 'Based on the novel "The Long Road Home" by Carla Whitfield-Moor\nand on the diaries of her brother',
        draftDate: 'Second Draft May 1, 2026',
        contact: 'Ana Berg\n12 Harbour Lane, Bristol\n+44 117 496 0000\nana.berg@example.com',
      },
    ],
    [
      'the contact flush right, the draft date at the left',
      [
        ...heading,
        [54, 'Ana Berg', { right: 75 }],
        [55, '+49 30 1234567', { right: 75 }],
        [56, 'ana@example.com', { right: 75 }],
        [56, '2. Fassung, 14.02.2026', { left: 15 }],
      ],
      { draftDate: '2. Fassung, 14.02.2026', contact: 'Ana Berg\n+49 30 1234567\nana@example.com' },
    ],
    [
      'the date centred under the author, the contact in the right half',
      [
        ...heading,
        [30, '1 May 2026', 'centre'],
        [54, 'Ana Berg', { left: 48 }],
        [55, 'Agentur Nord', { left: 48 }],
        [56, 'ana.berg@agentur-nord.de', { left: 48 }],
      ],
      { draftDate: '1 May 2026', contact: 'Ana Berg\nAgentur Nord\nana.berg@agentur-nord.de' },
    ],
    [
      'a note that names a draft at the left, the date flush right',
      [
        ...heading,
        [50, 'Notes: Second draft.', { left: 15 }],
        [54, 'Ana Berg', { left: 15 }],
        [55, 'ana@example.com', { left: 15 }],
        [55, 'May 1, 2026', { right: 75 }],
      ],
      { source: 'Notes: Second draft.', draftDate: 'May 1, 2026', contact: 'Ana Berg\nana@example.com' },
    ],
    [
      'a centred note that names a draft, a labelled date at the left',
      [...heading, [30, 'Note: revised after the table read', 'centre'], [54, 'Date: 14.02.2026', { left: 15 }], [55, 'ana@example.com', { left: 15 }]],
      { source: 'Note: revised after the table read', draftDate: 'Date: 14.02.2026', contact: 'ana@example.com' },
    ],
    [
      'an unlabelled note above the contact, the date at the contact\'s foot',
      [...heading, [50, 'Second draft.', { left: 15 }], [53, 'Ana Berg', { left: 15 }], [54, 'ana@example.com', { left: 15 }], [55, '3 March 2026', { left: 15 }]],
      { source: 'Second draft.', draftDate: '3 March 2026', contact: 'Ana Berg\nana@example.com' },
    ],
    [
      'an unlabelled note right above the contact, the date at its foot',
      [...heading, [52, 'Second draft.', { left: 15 }], [53, 'Mara Lund', { left: 15 }], [54, '12 Harbour Lane', { left: 15 }], [55, '+44 117 496 0000', { left: 15 }], [56, '3 March 2026', { left: 15 }]],
      { source: 'Second draft.', draftDate: '3 March 2026', contact: 'Mara Lund\n12 Harbour Lane\n+44 117 496 0000' },
    ],
    [
      'a labelled note under the contact, a centred note under the authors',
      [...heading, [27, 'Based on a true story', 'centre'], [53, 'Mara Lund', { left: 15 }], [54, 'mara@example.com', { left: 15 }], [55, 'Anmerkung: nur für die Produktion', { left: 15 }], [55, '3 March 2026', { right: 75 }]],
      { source: 'Based on a true story\nAnmerkung: nur für die Produktion', draftDate: '3 March 2026', contact: 'Mara Lund\nmara@example.com' },
    ],
    [
      'an unlabelled note flush right above the dated line, apart from it',
      [
        ...heading,
        [52, 'Second draft.', { right: 75 }],
        [54, 'Ana Berg', { left: 15 }],
        [55, 'ana@example.com', { left: 15 }],
        [55, '3 March 2026', { right: 75 }],
      ],
      { source: 'Second draft.', draftDate: '3 March 2026', contact: 'Ana Berg\nana@example.com' },
    ],
    [
      'a date in the middle of the contact',
      [...heading, [53, 'Ana Berg', { left: 15 }], [54, '3 March 2026', { left: 15 }], [55, 'ana@example.com', { left: 15 }]],
      { draftDate: '3 March 2026', contact: 'Ana Berg\nana@example.com' },
    ],
  ])('%s: each field from its own block', async (_name, placed, fields) => {
    const read = recognizePageGrid(gridFromPdfText(await readPdfText(await titlePagePdf(placed), pdfjs)), options).document;
    expect(read.meta.titlePage).toEqual({ ...base, ...fields });
    expect(brief(read)).toEqual([['scene_heading', 'INT. KITCHEN - NIGHT'], ['action', 'Rain on the window.']]);
  });
});

describe('the paper comes from the page box', () => {
  async function pagesPdf(size: [number, number], crop?: [number, number, number, number]): Promise<Uint8Array> {
    const pdf = await PDFDocument.create();
    const font = await pdf.embedFont(StandardFonts.Courier);
    const page = pdf.addPage(size);
    if (crop !== undefined) page.setCropBox(...crop);
    const [x, top] = crop === undefined ? [0, size[1]] : [crop[0], crop[1] + crop[3]];
    page.drawText('INT. KITCHEN - NIGHT', { x: x + 108, y: top - 82, size: 12, font });
    page.drawText('Rain on the window.', { x: x + 108, y: top - 106, size: 12, font });
    return pdf.save();
  }
  const readPaper = async (bytes: Uint8Array, language: 'de' | 'en') =>
    recognizePageGrid(gridFromPdfText(await readPdfText(bytes, pdfjs)), optionsFor(language, 'F')).document.meta.formatProfile;

  it.each<[string, () => Promise<Uint8Array>, 'de' | 'en', string]>([
    ['an A4 page in an English script', () => pagesPdf([595.28, 841.89]), 'en', 'screenplay-a4'],
    ['a Letter page in a German script', () => pagesPdf([612, 792]), 'de', 'screenplay-us-letter'],
    ['A4 cropped out of a larger sheet', () => pagesPdf([700, 950], [40, 50, 595.28, 841.89]), 'en', 'screenplay-a4'],
    ['a Legal page: the language', () => pagesPdf([612, 1008]), 'de', 'screenplay-a4'],
    ['a Legal page in English: the language', () => pagesPdf([612, 1008]), 'en', 'screenplay-us-letter'],
  ])('%s', async (_name, bytes, language, profile) => {
    expect(await readPaper(await bytes(), language)).toBe(profile);
  });

  it.each<['screenplay-a4' | 'screenplay-us-letter', 'de' | 'en']>([
    ['screenplay-a4', 'en'],
    ['screenplay-us-letter', 'de'],
  ])('our own PDF of a %s script in %s reads back on its paper', async (profile, language) => {
    const source = readFountain('INT. KITCHEN - NIGHT\n\nRain on the window.\n', optionsFor(language, 'F')).document;
    const bytes = await exportPdf({ ...source, meta: { ...source.meta, formatProfile: profile } }, { sceneNumbers: false, creator: 'test' });
    expect(await readPaper(bytes, language)).toBe(profile);
  });
});

describe('words come back from a PDF as they were written', () => {
  const readBack = async (bytes: Uint8Array) => brief(recognizePageGrid(gridFromPdfText(await readPdfText(bytes, pdfjs)), options).document);
  const ownPdf = async (fountain: string) => readBack(await exportPdf(readFountain(fountain, options).document, { sceneNumbers: false, creator: branding.productName }));

  describe('in our own PDF of a short script', () => {
    // Each case: the element, its text, and a line the wrapper must make of it (what makes the case).
    it.each<[string, 'action' | 'dialogue' | 'parenthetical', string, (lines: string[]) => boolean]>([
      [
        'a word a character short of the dialogue column alone on its line',
        'dialogue',
        'Wow Donaudampfschifffahrtsgesellschaft went bust.',
        (lines) => lines.includes('Donaudampfschifffahrtsgesellschaft'),
      ],
      ['an address alone on its line before a sentence', 'dialogue', 'www.harbourlight-tickets.example See you there.', (lines) => lines[0] === 'www.harbourlight-tickets.example'],
      [
        'a long word alone on an action line',
        'action',
        'Look: Grundstücksverkehrsgenehmigungszuständigkeitsübertragung overwhelmingly wins.',
        (lines) => lines.includes('Grundstücksverkehrsgenehmigungszuständigkeitsübertragung'),
      ],
      ['a word a character short of the parenthetical column', 'parenthetical', '(a Bundesverfassungsgericht ruling)', (lines) => lines.includes('Bundesverfassungsgericht')],
      ['a one-word line of a short speech', 'dialogue', 'Unfortunately, Entschädigungszahlungsansprüche never came.', (lines) => lines.includes('Entschädigungszahlungsansprüche')],
      [
        'an e-mail address cut at the column after its @',
        'dialogue',
        'Write to bookings.harbourlight.ferries.info@example.com today.',
        (lines) => lines.some((line) => line.endsWith('@')),
      ],
      ['a web address cut at the column after a /', 'dialogue', 'See https://tickets2.harbourlights.org/summer/night.html for more.', (lines) => lines.some((line) => line.endsWith('/'))],
      ['a web address cut at the column after a .', 'dialogue', 'Try www.ticketoffice.harbourlightferry.example soon.', (lines) => lines.some((line) => line.endsWith('.') && !line.includes(' '))],
    ])('%s', async (_name, type, text, shows) => {
      const width = { action: 60, dialogue: 35, parenthetical: 25 }[type];
      expect(shows(wrapText(text, width))).toBe(true);
      const body = type === 'action' ? text : type === 'dialogue' ? `ANA\n${text}` : `ANA\n${text}\nYes.`;
      expect(await ownPdf(`INT. HALL - DAY\n\n${body}\n`)).toContainEqual([type, text]);
    });
  });

  describe('in a PDF of another program, which cuts a long word a character short of its column', () => {
    /** Wraps as such a program does: words as the profile's wrapper, a longer one cut a character short. */
    const otherWrap = (text: string, width: number) => {
      const lines: string[] = [];
      let line = '';
      for (let word of text.split(' ')) {
        if (word.length > width) {
          if (line !== '') lines.push(line);
          while (word.length > width) {
            lines.push(word.slice(0, width - 1));
            word = word.slice(width - 1);
          }
          line = word;
        } else if (line === '') line = word;
        else if (line.length + 1 + word.length <= width) line += ` ${word}`;
        else {
          lines.push(line);
          line = word;
        }
      }
      return [...lines, line];
    };
    // Courier 12 on Letter or A4, as such a program lays a script out.
    async function otherPdf(scenes: { action: string[]; speeches: string[] }[], paper: [number, number] = [612, 792], actionWidth = 60): Promise<Uint8Array> {
      const pdf = await PDFDocument.create();
      pdf.setCreator('Another Writer 3.2');
      const font = await pdf.embedFont(StandardFonts.Courier);
      let page = pdf.addPage(paper);
      let row = 6;
      const lines = (rows: [number, string][]) => {
        if (row + rows.length > 58) {
          page = pdf.addPage(paper);
          row = 6;
        }
        for (const [column, text] of rows) page.drawText(text, { x: column * 7.2, y: paper[1] - (row++ + 1) * 12 + 3, size: 12, font });
        row += 1;
      };
      for (const scene of scenes) {
        lines([[15, 'INT. FERRY - NIGHT']]);
        for (const paragraph of scene.action) lines(otherWrap(paragraph, actionWidth).map((line) => [15, line]));
        for (const speech of scene.speeches) lines([[37, 'ANA'], ...otherWrap(speech, 35).map((line): [number, string] => [25, line])]);
      }
      return pdf.save();
    }
    const talk = [
      'The last ferry leaves at six and nobody on this island seems to care about that at all.',
      'I packed the bags twice already and I will not do it a third time just because you say so.',
      'If we miss it we sleep in the harbour office again, and you remember how cold that was.',
    ];
    const long = [
      'Kraftfahrzeughaftpflichtversicherungsgesellschaft',
      'bookings@harbourlightferriesandtours.example',
      'Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz',
      'https://harbourlight.example/tickets/summernight',
      'Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsverordnung',
    ];

    it('reads every long word back whole, and the ordinary lines with their blanks', async () => {
      const scenes = long.map((word) => ({
        action: [
          'Rain drums on the roof of the waiting hall. The clock above the ticket desk has stopped at a quarter to six.',
          `The crowd at the pier grows restless while the rain keeps falling on ${word} and everyone else.`,
        ],
        speeches: [...talk, `They wrote ${word} on the ticket.`],
      }));
      // The program cut every long word a character short of the column its other lines fill.
      const speechLines = scenes.flatMap((scene) => scene.speeches.flatMap((speech) => otherWrap(speech, 35)));
      expect(speechLines.some((line) => line.length === 35)).toBe(true);
      expect(long.every((word) => otherWrap(`They wrote ${word} on the ticket.`, 35).some((line) => line.length === 34 && !line.includes(' ')))).toBe(true);
      const read = await readBack(await otherPdf(scenes));
      for (const scene of scenes) {
        for (const paragraph of scene.action) expect(read).toContainEqual(['action', paragraph]);
        for (const speech of scene.speeches) expect(read).toContainEqual(['dialogue', speech]);
      }
    });

    it.each<[string, [number, number]]>([
      ['Letter', [612, 792]],
      ['A4', [595.28, 841.89]],
    ])('on %s keeps the blank after a one-word line as wide as its column or just short of it', async (_paper, paper) => {
      const speeches = [
        'Then Donaudampfschifffahrtsgesellschafts went bust.',
        'Wow Donaudampfschifffahrtsgesellschaft went bust.',
        'Oh Verfassungsbeschwerdeentscheidung came late.',
        'Say budhi.budhi.budhi.budhi.budhi.budi. .budhi. again.',
      ];
      const action = ['The sign: Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsamt closed today.', 'Kraftfahrzeughaftpflichtversicherungsgesellschaftsvorstand is here.'];
      // Each of them fills its line with one word, as wide as the column or one or two short of it.
      const filled = [...speeches.map((speech) => otherWrap(speech, 35)), ...action.map((paragraph) => otherWrap(paragraph, 60))].map(
        (lines) => lines.find((line) => line.length >= 20 && !line.includes(' '))?.length,
      );
      expect(filled).toEqual([35, 34, 33, 35, 60, 58]);
      const read = await readBack(await otherPdf([{ action, speeches: [...talk, ...speeches] }], paper));
      for (const paragraph of action) expect(read).toContainEqual(['action', paragraph]);
      for (const speech of speeches) expect(read).toContainEqual(['dialogue', speech]);
    });

    // A program may set its action column on A4 narrower than the profile's: the few lines of a short
    // script that wrapped between words show the column, or its cut lines were never looked at.
    it.each<[string, [number, number], number]>([
      ['Letter', [612, 792], 60],
      ['A4', [595.28, 841.89], 60],
      ['A4 with an action column of 57', [595.28, 841.89], 57],
    ])('on %s joins a cut word of a short script that the script shows whole, or cut at two places alike', async (_paper, paper, actionWidth) => {
      const scenes = [
        // Whole in the action, cut in the speech.
        { action: ['The hall of the Kraftfahrzeughaftpflichtversicherungsgesellschaft is empty.'], speeches: ['We need Kraftfahrzeughaftpflichtversicherungsgesellschaft papers.'] },
        // Longer than either column: cut in both, at different places.
        {
          action: ['The crowd sees Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz posted.'],
          speeches: ['It is Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz, of course.'],
        },
      ];
      const read = await readBack(await otherPdf(scenes, paper, actionWidth));
      for (const scene of scenes) {
        for (const paragraph of scene.action) expect(read).toContainEqual(['action', paragraph]);
        for (const speech of scene.speeches) expect(read).toContainEqual(['dialogue', speech]);
      }
    });
  });

  describe('in our own PDF, which marks where a line went on without a blank', () => {
    const onPaper = async (fountain: string, profile: 'screenplay-a4' | 'screenplay-us-letter') => {
      const source = readFountain(fountain, options).document;
      return exportPdf({ ...source, meta: { ...source.meta, formatProfile: profile } }, { sceneNumbers: false, creator: branding.productName });
    };
    // Each case: the element, its text, and a line of exactly the column's width the wrapper makes of it.
    const cases: [string, 'action' | 'dialogue', string][] = [
      ['a dialogue word as wide as its column', 'dialogue', 'Then Donaudampfschifffahrtsgesellschafts went bust.'],
      ['an action word as wide as its column', 'action', 'The sign: Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsamt closed today.'],
      ['a word as wide as the column ending in a dot before dots', 'dialogue', 'Say budhi.budhi.budhi.budhi.budhi.budi. .budhi. again.'],
      ['a word as wide as the column before a cut one', 'dialogue', 'Donaudampfschifffahrtsgesellschafts Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz'],
      ['an action word cut once', 'action', 'Look: Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsverordnungsentwurfsbegründungsanlage now.'],
      ['a dialogue word cut twice', 'dialogue', 'Look: Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsverordnungsentwurfsbegründungsanlage now.'],
      ['a dialogue word cut once', 'dialogue', 'It is Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz, of course.'],
      ['the end of a cut word alone on its line before a word as wide as the column', 'dialogue', 'Grundstücksverkehrsgenehmigungszuständigkeitsübertragungsverordnungsentwurf Donaudampfschifffahrtsgesellschafts'],
      ['a line ending in a suspended compound before "und"', 'action', 'They walked past the long rows of the old station doors Ein- und Ausgang that day.'],
    ];
    it.each(['screenplay-us-letter', 'screenplay-a4'] as const)('on %s every word comes back as written, in a short script and a long one', async (profile) => {
      for (const [, type, text] of cases) {
        const width = type === 'action' ? 60 : 35;
        expect(wrapText(text, width).some((line) => line.length === width && (!line.includes(' ') || line.endsWith('Ein-')))).toBe(true);
      }
      const body = cases.map(([, type, text]) => (type === 'action' ? text : `ANA\n${text}`)).join('\n\n');
      const filler = 'The ferry waits at the pier while the rain keeps falling on the roof of the hall and on everyone in it.\n\n';
      for (const fountain of [`INT. HALL - DAY\n\n${body}\n`, `INT. HALL - DAY\n\n${filler.repeat(30)}${body}\n`]) {
        const read = await readBack(await onPaper(fountain, profile));
        for (const [, type, text] of cases) expect(read).toContainEqual([type, text]);
      }
    });

    it('marks nothing another reader sees: the page looks the same and its text is the same', async () => {
      const source = readFountain(`INT. HALL - DAY\n\n${cases.map(([, type, text]) => (type === 'action' ? text : `ANA\n${text}`)).join('\n\n')}\n`, options).document;
      const layout = layoutDocument(source, { sceneNumbers: false, titlePage: true });
      const metadata = { title: 'T', author: '', creator: branding.productName, language: 'en-US' as const };
      const joins = joinedLines(layout, source);
      expect(joins.size).toBe(7);
      const [marked, plain] = [await renderPdf(layout, await scriptFaces(), metadata, { joins }), await renderPdf(layout, await scriptFaces(), metadata)];
      const raster = (bytes: Uint8Array) => {
        const path = writeTemp(bytes);
        const pages = Number(pdfInfo(path)['Pages']);
        return Array.from({ length: pages }, (_, page) => {
          expect(run('pdftoppm', ['-r', '30', '-gray', '-f', String(page + 1), '-l', String(page + 1), '-singlefile', path, path]).status).toBe(0);
          return readFileSync(`${path}.pgm`);
        });
      };
      const text = (bytes: Uint8Array) => run('pdftotext', ['-layout', '-enc', 'UTF-8', writeTemp(bytes), '-']);
      const [markedPages, plainPages] = [raster(marked), raster(plain)];
      expect(markedPages.length).toBeGreaterThanOrEqual(2);
      expect(markedPages).toEqual(plainPages);
      expect(text(marked).stdout).toEqual(text(plain).stdout);
      // Poppler reads the lines as the page shows them: the word as wide as its column, then the next line.
      expect(text(marked).stdout).toMatch(/Donaudampfschifffahrtsgesellschafts\s*\n\s*went bust\./u);
    });
  });
});
