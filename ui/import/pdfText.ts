/**
 * The positioned text of PDF pages, read with pdf.js, snapped onto a character grid: rows of
 * 12 points, columns of one character width, neighbouring items joined into segments.
 */
import type * as Pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { appendRun, runsText } from '../screenplay/content';
import type { Mark, TextRun } from '../screenplay/contentSchema';
import { branding } from '../i18n/branding';
import { joinsNextTag, marksBreaksTag } from '../export/lineJoins';
import { ImportFormatError } from './frame';
import { joinWithBlank, sliceRuns, type GridPage, type GridRow, type GridSegment } from './pageGrid';

export interface PdfTextItem {
  text: string;
  /** Points from the page's left edge. */
  x: number;
  /** Points from the page's top edge to the baseline. */
  y: number;
  width: number;
  bold: boolean;
  italic: boolean;
  /** The writer marked that the text goes on after this item without a blank. */
  joinsNext?: true;
}

export interface PdfPageText {
  items: PdfTextItem[];
  /** The page box in points. */
  height: number;
  width?: number;
  /** Whether this program wrote the file, as its creator says: its lines are wrapped as the page profile wraps them. */
  writer?: 'own' | 'other';
  /** The page marks each line after which its text goes on without a blank. */
  breaks?: 'marked';
}

export type PdfjsModule = Pick<typeof Pdfjs, 'getDocument'>;

const rowHeight = 12;
const defaultCharWidth = 7.2;
const joinGap = 2.5;
const blankGap = 0.5;

const visible = (text: string) => /\S/u.test(text);

/** The median width per character of items of at least three characters, within 4 to 10 points. */
export function characterWidth(pages: readonly PdfPageText[]): number {
  const widths = pages
    .flatMap((page) => page.items)
    .filter((item) => item.text.trim().length >= 3 && item.width > 0)
    .map((item) => item.width / item.text.length)
    .sort((a, b) => a - b);
  const median = widths[Math.floor(widths.length / 2)];
  return median !== undefined && median >= 4 && median <= 10 ? median : defaultCharWidth;
}

interface Segment {
  column: number;
  end: number;
  runs: TextRun[];
  joinsNext?: true;
}

const joinsOf = (joins: boolean | undefined) => (joins === true ? { joinsNext: true as const } : {});

function splitAtGaps(segment: Segment): GridSegment[] {
  const text = runsText(segment.runs);
  if (!text.includes('   ')) return [{ column: segment.column, runs: segment.runs, ...joinsOf(segment.joinsNext) }];
  const out: GridSegment[] = [];
  for (const match of text.matchAll(/\S+(?: {1,2}\S+)*/gu)) {
    out.push({ column: segment.column + match.index, runs: sliceRuns(segment.runs, match.index, match.index + match[0].length) });
  }
  if (segment.joinsNext === true && out.length > 0) out[out.length - 1]!.joinsNext = true;
  return out;
}

function pageGrid(page: PdfPageText, width: number): GridPage {
  const rows = new Map<number, { x: number; end: number; text: string; marks: Mark[]; joinsNext?: true }[]>();
  for (const item of page.items) {
    if (!visible(item.text)) continue;
    const trimmed = item.text.trim();
    const perChar = item.text.length > 0 ? item.width / item.text.length : 0;
    const lead = item.text.length - item.text.trimStart().length;
    const x = item.x + lead * perChar;
    const marks: Mark[] = [...(item.bold ? (['bold'] as const) : []), ...(item.italic ? (['italic'] as const) : [])];
    const row = Math.floor(item.y / rowHeight);
    const list = rows.get(row) ?? [];
    list.push({ x, end: x + trimmed.length * perChar, text: trimmed, marks, ...joinsOf(item.joinsNext) });
    rows.set(row, list);
  }
  const lines: GridRow[] = [];
  for (const row of [...rows.keys()].sort((a, b) => a - b)) {
    const segments: Segment[] = [];
    for (const item of rows.get(row)!.sort((a, b) => a.x - b.x)) {
      const last = segments[segments.length - 1];
      if (last !== undefined && item.x - last.end < joinGap * width) {
        const itemRuns: TextRun[] = [];
        appendRun(itemRuns, item.text, item.marks);
        const blankAtJoint = runsText(last.runs).endsWith(' ') || item.text.startsWith(' ');
        if (item.x - last.end >= blankGap * width && !blankAtJoint) joinWithBlank(last.runs, itemRuns);
        else for (const run of itemRuns) appendRun(last.runs, run.text, run.marks ?? []);
        if (item.end >= last.end) {
          if (item.joinsNext === true) last.joinsNext = true;
          else delete last.joinsNext;
        }
        last.end = Math.max(last.end, item.end);
        continue;
      }
      const runs: TextRun[] = [];
      appendRun(runs, item.text, item.marks);
      segments.push({ column: Math.round(item.x / width), end: item.end, runs, ...joinsOf(item.joinsNext) });
    }
    lines.push({ row, segments: segments.flatMap(splitAtGaps) });
  }
  const paper = page.width === undefined ? {} : { paper: { width: page.width / 72, height: page.height / 72 } };
  return {
    lines,
    rows: Math.floor(page.height / rowHeight),
    ...paper,
    ...(page.writer === undefined ? {} : { writer: page.writer }),
    ...(page.breaks === undefined ? {} : { breaks: page.breaks }),
  };
}

/** Grid pages of the text of every page; a PDF without any visible text holds only images. */
export function gridFromPdfText(pages: readonly PdfPageText[]): GridPage[] {
  if (!pages.some((page) => page.items.some((item) => visible(item.text)))) {
    throw new ImportFormatError('no_text', 'no text in the PDF');
  }
  const width = characterWidth(pages);
  return pages.map((page) => pageGrid(page, width));
}

interface FontStyle {
  bold: boolean;
  italic: boolean;
}

interface FontObject {
  name?: string;
  bold?: boolean;
  black?: boolean;
  italic?: boolean;
}

function fontStyle(font: FontObject | undefined): FontStyle {
  if (font === undefined) return { bold: false, italic: false };
  const name = font.name ?? '';
  return {
    bold: font.bold === true || font.black === true || /bold|black|heavy/iu.test(name),
    italic: font.italic === true || /italic|oblique/iu.test(name),
  };
}

type PdfPage = Awaited<ReturnType<PdfDocument['getPage']>>;

const fontWait = 1000;

/** The page's font object, once pdf.js has loaded it; none when it does not arrive. */
function fontObject(page: PdfPage, fontName: string): Promise<FontObject | undefined> {
  if (page.commonObjs.has(fontName)) return Promise.resolve(page.commonObjs.get(fontName) as FontObject);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(undefined), fontWait);
    page.commonObjs.get(fontName, (font: unknown) => {
      clearTimeout(timer);
      resolve(typeof font === 'object' && font !== null ? (font as FontObject) : undefined);
    });
  });
}

/** Opens the bytes with pdf.js in its safe settings and reads every page's positioned text. */
export async function readPdfText(bytes: Uint8Array, pdfjs: PdfjsModule): Promise<PdfPageText[]> {
  const task = pdfjs.getDocument({
    data: bytes.slice(),
    disableFontFace: true,
    useSystemFonts: false,
    useWasm: false,
    useWorkerFetch: false,
    enableXfa: false,
    isOffscreenCanvasSupported: false,
    isImageDecoderSupported: false,
    verbosity: 0,
    // Hands the font objects their names, which say bold or italic.
    fontExtraProperties: true,
    // Builds that can compile fonts or functions into code never do so here.
    isEvalSupported: false,
  } as Parameters<PdfjsModule['getDocument']>[0]);
  try {
    let document: Awaited<typeof task.promise>;
    try {
      document = await task.promise;
    } catch (error) {
      const name = error instanceof Error ? error.name : 'unknown';
      throw new ImportFormatError(name === 'PasswordException' ? 'encrypted' : 'unreadable', name);
    }
    try {
      return await readPages(document, await writerOf(document));
    } catch (error) {
      if (error instanceof ImportFormatError) throw error;
      throw new ImportFormatError('unreadable', error instanceof Error ? error.name : 'unknown');
    }
  } finally {
    await task.destroy();
  }
}

type PdfDocument = Awaited<ReturnType<PdfjsModule['getDocument']>['promise']>;

/** Whether the file's creator or producer is this program. */
async function writerOf(document: PdfDocument): Promise<'own' | 'other'> {
  try {
    const { info } = (await document.getMetadata()) as { info?: { Creator?: unknown; Producer?: unknown } };
    const names = [info?.Creator, info?.Producer].filter((name): name is string => typeof name === 'string');
    return names.some((name) => name.trim().startsWith(branding.productName)) ? 'own' : 'other';
  } catch {
    return 'other';
  }
}

async function readPages(document: PdfDocument, writer: 'own' | 'other'): Promise<PdfPageText[]> {
  const pages: PdfPageText[] = [];
  for (let number = 1; number <= document.numPages; number++) {
    const page = await document.getPage(number);
    // The page's view is its crop box within its media box: the paper as printed.
    const [x0, bottom, x1, top] = page.view as [number, number, number, number];
    const content = await page.getTextContent({ includeMarkedContent: true });
    try {
      await page.getOperatorList();
    } catch {
      // Without the font objects every item reads as plain.
    }
    const styles = new Map<string, FontStyle>();
    for (const item of content.items) {
      if ('fontName' in item && !styles.has(item.fontName)) styles.set(item.fontName, fontStyle(await fontObject(page, item.fontName)));
    }
    const items: PdfTextItem[] = [];
    let marked = false;
    for (const item of content.items) {
      if (!('str' in item)) {
        // This program's own marks: empty sequences that say how its lines were broken.
        const tag = item.type === 'beginMarkedContent' ? (item as { tag?: unknown }).tag : undefined;
        if (tag === marksBreaksTag) marked = true;
        const last = items[items.length - 1];
        if (tag === joinsNextTag && last !== undefined) last.joinsNext = true;
        continue;
      }
      const style = styles.get(item.fontName)!;
      items.push({ text: item.str, x: item.transform[4] - x0, y: top - item.transform[5], width: item.width, ...style });
    }
    pages.push({ items, height: top - bottom, width: x1 - x0, writer, ...(marked ? { breaks: 'marked' as const } : {}) });
    page.cleanup();
  }
  return pages;
}
