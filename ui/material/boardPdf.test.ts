import { describe, expect, it } from 'vitest';
import { landscapePageSize } from '../export/printed';
import { pdfFonts, pdfInfo, pixelAt, run, solidPng, writeTemp } from '../export/testing/pdfTools';
import {
  boardSheets,
  cardSheets,
  clampLines,
  clampText,
  exportMoodboardPdf,
  exportSheetsPdf,
  exportStoryboardPdf,
  fitChars,
  moodboardLayout,
  sketchPage,
  storyboardLayout,
  type CardInput,
  type StoryboardShot,
  type SheetText,
} from './boardPdf';
import { normalizeShape, type Shape } from '../documents/sketchShapes';
import type { MoodItem } from './moodboards';

const letter = landscapePageSize('screenplay-us-letter');
const a4 = landscapePageSize('screenplay-a4');
const metadata = { title: 'Beat Board', author: '', creator: 'Quillhaven', language: 'de-DE' as const };
const pageLabel = (page: number, pages: number) => `Seite ${page} von ${pages}`;
const card = (fields: Partial<CardInput>): CardInput => ({ number: '', meta: '', aside: '', title: '', text: '', foot: '', footAside: '', color: null, ...fields });
const texts = (items: readonly { kind: string }[]) => items.filter((item): item is SheetText => item.kind === 'text').map((item) => item.text);

function checked(bytes: Uint8Array): string {
  const path = writeTemp(bytes);
  const check = run('qpdf', ['--check', path]);
  expect(check.status, check.stdout + check.stderr).toBe(0);
  return path;
}

describe('text fitting', () => {
  it.each<[number, number, number | undefined, number]>([
    [100, 10, undefined, 16],
    [10, 10, undefined, 4],
    [10, 10, 1, 1],
    [60, 8.5, 10, 11],
  ])('fitChars(%d, %d, %s) = %d', (width, size, least, chars) => {
    expect(fitChars(width, size, least)).toBe(chars);
  });

  it.each<[string[], number, number, string[]]>([
    [['eins', 'zwei'], 2, 10, ['eins', 'zwei']],
    [['eins', 'zwei', 'drei'], 2, 5, ['eins', 'zwei…']],
    [['ein langer', 'x'], 1, 6, ['ein l…']],
    [['ein  x', 'y'], 1, 5, ['ein…']],
    [['a'], 0, 5, []],
  ])('clampLines(%j, %d, %d)', (lines, n, chars, expected) => {
    expect(clampLines(lines, n, chars)).toEqual(expected);
  });

  it('cuts one line', () => {
    expect(clampText('kurz', 4)).toBe('kurz');
    expect(clampText('zu lang', 4)).toBe('zu…');
  });
});

describe('card sheets', () => {
  it('sets four cards to a page on the grid and cuts a long title to two lines', () => {
    const cards = Array.from({ length: 5 }, (_, i) => card({ number: `${i + 1}/5`, title: i === 0 ? 'Titel '.repeat(40).trim() : `Karte ${i + 1}`, text: 'Text' }));
    const sheets = cardSheets(cards, { title: 'Beats', subtitle: 'Film · Stand heute' }, letter);
    expect(sheets.pages).toHaveLength(2);
    const frames = sheets.pages[0]!.items.filter((item) => item.kind === 'card');
    const width = (792 - 72 - 18) / 2;
    const height = (612 - 72 - 34 - 20 - 18) / 2;
    expect(frames.map((item) => [item.x, item.y])).toEqual([
      [36, 70],
      [36 + width + 18, 70],
      [36, 70 + height + 18],
      [36 + width + 18, 70 + height + 18],
    ]);
    const first = sheets.pages[0]!.items.slice(0, sheets.pages[0]!.items.findIndex((item, at) => at > 0 && item.kind === 'card'));
    const titleLines = first.filter((item) => item.kind === 'text' && item.size === 11) as SheetText[];
    expect(titleLines).toHaveLength(2);
    expect(titleLines[1]!.text.endsWith('…')).toBe(true);
    expect(cardSheets([], { title: 'Leer', subtitle: '' }, letter).pages).toEqual([{ items: [] }]);
  });

  it('shows a scene card’s status bold at the bottom right, and no foot without a scene', () => {
    const [withStatus, without] = [card({ title: 'Szene', foot: 'INT. KÜCHE – NACHT', footAside: 'Gedreht' }), card({ title: 'Beat' })].map(
      (input) => cardSheets([input], { title: 'K', subtitle: '' }, letter).pages[0]!.items as SheetText[],
    );
    const status = withStatus!.find((item) => item.text === 'Gedreht')!;
    expect(status).toMatchObject({ bold: true, align: 'right', size: 8.5 });
    expect(withStatus!.find((item) => item.text === 'INT. KÜCHE – NACHT')).toMatchObject({ grey: true });
    expect(without!.filter((item) => item.kind === 'text' && item.size === 8.5)).toEqual([]);
  });
});

describe('board sheets', () => {
  const lane = (title: string, count: number) => ({ title, cards: Array.from({ length: count }, (_, i) => card({ title: `${title} ${i + 1}`, text: 'Ein Satz, der die Wendung beschreibt, über mehrere Zeilen hinweg.', color: 'blue' as const })) });

  it('prints seven columns as two groups of four and three lanes', () => {
    const sheets = boardSheets(Array.from({ length: 7 }, (_, i) => lane(`Akt ${i + 1}`, 1)), { title: 'Beats', subtitle: '', continued: (text) => `${text} (Forts.)` }, letter);
    expect(sheets.pages).toHaveLength(2);
    const headings = sheets.pages.map((page) => page.items.filter((item) => item.kind === 'text' && item.size === 10).map((item) => (item as SheetText).text));
    expect(headings).toEqual([['Akt 1', 'Akt 2', 'Akt 3', 'Akt 4'], ['Akt 5', 'Akt 6', 'Akt 7']]);
  });

  it('continues a long column on further pages with its heading marked', () => {
    const sheets = boardSheets([lane('Anfang', 30), lane('Ende', 1)], { title: 'Beats', subtitle: '', continued: (text) => `${text} (Forts.)` }, letter);
    expect(sheets.pages.length).toBeGreaterThan(1);
    const headings = sheets.pages.map((page) => page.items.filter((item) => item.kind === 'text' && item.size === 10).map((item) => (item as SheetText).text));
    expect(headings[0]).toEqual(['Anfang', 'Ende']);
    for (const later of headings.slice(1)) expect(later).toEqual(['Anfang (Forts.)']);
    for (const page of sheets.pages)
      for (const item of page.items) if (item.kind === 'card') expect(item.y + item.height).toBeLessThanOrEqual(612 - 56);
    expect(texts(sheets.pages.flatMap((page) => page.items)).filter((text) => /^Anfang \d+$/u.test(text))).toHaveLength(30);
  });

  it('writes sheets that the PDF tools read, on the landscape page', async () => {
    const sheets = cardSheets([card({ number: '1/2', title: 'Der Anruf', color: 'red' }), card({ number: '2/2', title: 'Die Flucht' })], { title: 'Beat Board', subtitle: 'Film · Stand heute' }, a4);
    const path = checked(await exportSheetsPdf(sheets, metadata, pageLabel));
    expect(pdfInfo(path)).toMatchObject({ Title: 'Beat Board', Creator: 'Quillhaven', Producer: 'Quillhaven', 'Page size': '841.68 x 595.44 pts (A4)' });
    expect(pdfFonts(path).every((font) => font.embedded && font.subset)).toBe(true);
    const text = run('pdftotext', ['-layout', path, '-']).stdout;
    for (const expected of ['BEAT BOARD', 'Der Anruf', 'Die Flucht', 'Seite 1 von 1', '1/2']) expect(text).toContain(expected);
    // The red band along the top of the first card.
    const [r, g, b] = pixelAt(path, 1, 100, 73);
    expect([r, g, b].map((v) => Math.abs(v - [0xb4, 0x57, 0x4c][[r, g, b].indexOf(v)]!) < 12)).toEqual([true, true, true]);

    const lanes = boardSheets([{ title: 'Akt 1', cards: [card({ title: 'Aufbruch' })] }], { title: 'Beats', subtitle: '', continued: (t) => t }, letter);
    const lanePath = checked(await exportSheetsPdf(lanes, metadata, pageLabel));
    expect(pdfInfo(lanePath)['Page size']).toBe('792 x 612 pts (letter)');
    expect(run('pdftotext', [lanePath, '-']).stdout).toContain('Aufbruch');
  });
});

const shape = (fields: object) => normalizeShape({ id: Math.random().toString(36).slice(2), ...fields }) as Shape;

describe('sketch and storyboard pages', () => {
  it('draws a sketch in one large frame and a picture in place of a sketch', async () => {
    const layout = sketchPage('Grundriss', 'Film · Stand heute', 'k', letter);
    const frame = layout.pages[0]!.items[0]!;
    expect(frame).toMatchObject({ kind: 'frame', y: 70 });
    if (frame.kind !== 'frame') throw new Error('no frame');
    expect(frame.width / frame.height).toBeCloseTo(16 / 9);
    expect(frame.x * 2 + frame.width).toBeCloseTo(792);
    expect(frame.y + frame.height).toBeLessThanOrEqual(612 - 56);
    const shapes = [
      shape({ kind: 'rect', color: 'blue', width: 12, at: [100, 100], size: [600, 400] }),
      shape({ kind: 'arrow', color: 'red', width: 6, from: [800, 450], to: [1400, 450] }),
      shape({ kind: 'symbol', symbol: 'camera', at: [1200, 700], rotation: 45, label: 'A-Kamera', color: 'green' }),
      shape({ kind: 'text', at: [120, 600], text: 'Küche\nFlur', fontSize: 60 }),
      shape({ kind: 'pen', points: [[900, 100], [950, 130], [1000, 100]] }),
    ];
    const path = checked(await exportStoryboardPdf(layout, new Map([['k', shapes]]), new Map(), metadata, pageLabel));
    const text = run('pdftotext', [path, '-']).stdout;
    for (const expected of ['GRUNDRISS', 'Küche', 'Flur', 'A-Kamera', 'Seite 1 von 1']) expect(text).toContain(expected);
    // Inside the blue rectangle's stroke: the frame's scale is frame width / 1600.
    const scale = frame.width / 1600;
    const [r, g, b] = pixelAt(path, 1, frame.x + 400 * scale, frame.y + 100 * scale);
    expect(b).toBeGreaterThan(150);
    expect(r).toBeLessThan(100);
    expect(g).toBeLessThan(140);

    const pictured = { ...layout, pages: [{ items: [{ ...frame, image: 'a'.repeat(64) }] }] };
    const picturePath = checked(
      await exportStoryboardPdf(pictured, new Map([['k', shapes]]), new Map([['a'.repeat(64), { mime: 'image/png', data: solidPng(16, 9, [0, 200, 0]) }]]), metadata, pageLabel),
    );
    expect(pixelAt(picturePath, 1, frame.x + frame.width / 2, frame.y + frame.height / 2)[1]).toBeGreaterThan(180);
    // A picture that cannot be embedded leaves the sketch.
    const brokenPath = checked(
      await exportStoryboardPdf(pictured, new Map([['k', shapes]]), new Map([['a'.repeat(64), { mime: 'image/png', data: Uint8Array.of(1, 2, 3) }]]), metadata, pageLabel),
    );
    expect(run('pdftotext', [brokenPath, '-']).stdout).toContain('A-Kamera');
  });
});

const item = (fields: Partial<MoodItem>): MoodItem => ({
  id: 'i',
  board: 'b',
  kind: 'note',
  layer: 'i',
  x: 40,
  y: 40,
  w: 320,
  h: 200,
  asset: null,
  text: '',
  color: null,
  url: null,
  title: '',
  ...fields,
});

describe('moodboard page', () => {
  const labels = { missingImage: 'Bild fehlt', missingColor: 'keine Farbe' };

  it('scales the board into the page below the heading', () => {
    const layout = moodboardLayout('Look', '', [], letter, labels);
    const s = Math.min(720 / 1600, (612 - 72 - 34 - 20) / 1000);
    expect(layout.frame).toEqual({ x: (792 - 1600 * s) / 2, y: 70, width: 1600 * s, height: 1000 * s });
  });

  it('prints notes, colours, pictures and a clickable link', async () => {
    const hex = 'c'.repeat(64);
    const layout = moodboardLayout(
      'Look der Küche',
      'Film · Stand heute',
      [
        item({ id: 'n', kind: 'note', text: 'Warmes Licht, abends' }),
        item({ id: 'c', kind: 'color', x: 400, w: 200, h: 220, color: '#c8322d', title: 'Ziegel' }),
        item({ id: 'p', kind: 'image', x: 640, w: 320, h: 240, asset: hex, title: 'Vorbild' }),
        item({ id: 'm', kind: 'image', x: 1000, w: 320, h: 240, asset: 'd'.repeat(64) }),
        item({ id: 'l', kind: 'link', x: 40, y: 400, w: 320, h: 120, url: 'https://example.org/referenz', title: 'Referenz' }),
      ],
      letter,
      labels,
    );
    const bytes = await exportMoodboardPdf(layout, new Map([[hex, { mime: 'image/png', data: solidPng(40, 30, [20, 40, 200]) }]]), metadata);
    const path = checked(bytes);
    expect(pdfInfo(path)).toMatchObject({ Pages: '1', 'Page size': '792 x 612 pts (letter)' });
    const text = run('pdftotext', ['-layout', path, '-']).stdout;
    for (const expected of ['LOOK DER KÜCHE', 'Warmes Licht', 'Ziegel', '#C8322D', 'Vorbild', 'Referenz', 'example.org']) expect(text).toContain(expected);
    expect(text).not.toContain('Seite');

    const json = JSON.parse(run('qpdf', ['--json', '--json-key=qpdf', path]).stdout) as { objects?: Record<string, unknown>; qpdf?: [unknown, Record<string, unknown>] };
    const objects = Object.values(json.qpdf?.[1] ?? json.objects ?? {}).map((entry) => (entry as { value?: unknown }).value ?? entry);
    const links = objects.filter((value) => (value as Record<string, unknown>)?.['/Subtype'] === '/Link') as Record<string, unknown>[];
    expect(links).toHaveLength(1);
    const action = links[0]!['/A'] as Record<string, unknown>;
    expect(action['/S']).toBe('/URI');
    expect(String(action['/URI'])).toContain('https://example.org/referenz');
    const box = layout.items[4]!.box;
    const rect = links[0]!['/Rect'] as number[];
    expect(rect[0]).toBeCloseTo(box.x, 3);
    expect(rect[3]).toBeCloseTo(612 - box.y, 3);

    // The picture covers its box; the missing one is light grey.
    const picture = layout.items[2]!.box;
    const [r, , b] = pixelAt(path, 1, picture.x + picture.width / 2, picture.y + 10);
    expect(b).toBeGreaterThan(150);
    expect(r).toBeLessThan(60);
    const missing = layout.items[3]!.box;
    for (const channel of pixelAt(path, 1, missing.x + missing.width / 2, missing.y + missing.height / 2)) expect(Math.abs(channel - 230)).toBeLessThanOrEqual(2);
  });
});

describe('storyboard layout', () => {
  const shot = (id: string, position: string, fields: Partial<StoryboardShot> = {}): StoryboardShot => ({
    id,
    position,
    size: '',
    angle: '',
    movement: '',
    lens: '',
    duration: '',
    description: '',
    notes: '',
    image: null,
    sketch: null,
    ...fields,
  });
  const labels = { scene: (number: string, heading: string) => `${number} ${heading}`, continued: (heading: string) => `${heading} (Forts.)` };

  it('sets sorted shots in rows of three with captions and breaks pages with a continued heading', () => {
    const many = Array.from({ length: 12 }, (_, i) => shot(`s${i}`, String.fromCharCode(98 + i)));
    const layout = storyboardLayout(
      [
        { id: 'a', number: '1', heading: 'KÜCHE', shots: [shot('y', 'r', { size: 'Nah', lens: ' 50 mm ', description: 'Ana am Tisch', notes: 'Regen' }), shot('x', 'i', { description: 'd'.repeat(400) })] },
        { id: 'b', number: '2', heading: 'FLUR', shots: [] },
        { id: 'c', number: '3', heading: 'HOF', shots: many },
      ],
      { title: 'Storyboard', subtitle: '' },
      labels,
      letter,
    );
    const all = layout.pages.flatMap((page) => page.items);
    const frames = all.filter((item) => item.kind === 'frame');
    expect(frames).toHaveLength(14);
    expect(frames.slice(0, 2).map((frame) => frame.kind === 'frame' && frame.shotId)).toEqual(['x', 'y']);
    const second = frames[1]!;
    if (second.kind !== 'frame') throw new Error('no frame');
    expect(second.title).toEqual(['1/2 · Nah · 50 mm']);
    expect(second.lines).toEqual(['Ana am Tisch', 'Regen']);
    const first = frames[0]!;
    if (first.kind !== 'frame') throw new Error('no frame');
    expect(first.lines).toHaveLength(3);
    expect(first.lines.at(-1)!.endsWith('…')).toBe(true);
    expect(all.filter((item) => item.kind === 'heading').map((item) => item.kind === 'heading' && item.text)).toEqual(expect.arrayContaining(['1 KÜCHE', '3 HOF', 'HOF (Forts.)']));
    expect(all.some((item) => item.kind === 'heading' && item.text.startsWith('2 '))).toBe(false);
    for (const frame of frames) expect(frame.y + frame.height + 6 + 4 * 10.5).toBeLessThanOrEqual(612 - 56);
    expect(storyboardLayout([], { title: 'S', subtitle: '' }, labels, letter).pages).toEqual([{ items: [] }]);
  });
});
