/**
 * Board PDFs on landscape pages: a layout function turns a board into a page description in
 * points (measured from the top of the page; a text's y is its baseline) and a small renderer
 * draws it with pdf-lib in the script faces. Text is measured by characters (0.6 × the size
 * wide) and cut with "…" where it does not fit.
 */
import type { Color, PDFDocument, PDFFont, PDFImage, PDFPage } from 'pdf-lib';
import { branding } from '../i18n/branding';
import { exportNameStem } from '../export/csv';
import type { PdfImage, PdfMetadata } from '../export/pdf';
import { loadPdfLib, loadedPdfLib } from '../export/pdfLib';
import { landscapePageSize, type PageLabel } from '../export/printed';
import { scriptFaces } from '../export/scriptFaces';
import type { FormatProfile, SceneColor } from '../screenplay/contentSchema';
import { wrapText } from '../screenplay/wrap';
import type { SaveFileOutcome, SaveFileRequest } from '../shell/platformAdapter';
import { compareOrdered } from '../documents/orderKeys';
import { boardHeight, boardWidth, linkHost, type MoodItem } from './moodboards';
import {
  canvasWidth,
  shapePath,
  sketchColors,
  symbolLabelOffset,
  symbolLabelSize,
  symbolPaths,
  symbolStrokeWidth,
  textLayout,
  type Shape,
} from '../documents/sketchShapes';

export const sheetMargin = 36;
const cardsTop = 70;
const headerReserve = 34;
const footerReserve = 20;
const cardGap = 18;
const headingSize = 11;
const captionSize = 8.5;

export const printColors: Readonly<Record<SceneColor, string>> = {
  red: '#b4574c',
  orange: '#c07a3a',
  yellow: '#b99a2e',
  green: '#5f8a54',
  teal: '#4c8682',
  blue: '#50739e',
  violet: '#7c6597',
  grey: '#8a857c',
};

// Text fitting

export const fitChars = (width: number, size: number, least = 4) => Math.max(least, Math.floor(width / (size * 0.6)));

const ellipsis = (line: string, chars: number) => `${Array.from(line).slice(0, Math.max(0, chars - 1)).join('').trimEnd()}…`;

/** At most n lines; when more, the last kept one is cut to chars − 1 and ends in "…". */
export function clampLines(lines: readonly string[], n: number, chars: number): string[] {
  if (n <= 0) return [];
  if (lines.length <= n) return [...lines];
  const kept = lines.slice(0, n);
  kept[n - 1] = ellipsis(kept[n - 1] as string, chars);
  return kept;
}

export function clampText(text: string, chars: number): string {
  return Array.from(text).length <= chars ? text : ellipsis(text, chars);
}

export const wrapTrimmed = (text: string, chars: number): string[] => (text.trim() === '' ? [] : wrapText(text.trim(), chars));

/** Wrapped to chars and cut to n lines, the last with "…" when the text goes on. */
const fitLines = (text: string, chars: number, n: number) => clampLines(wrapTrimmed(text, chars), n, chars);

// Sheets: index cards and lanes of boxes

export type SheetCard = { kind: 'card'; x: number; y: number; width: number; height: number; color: SceneColor | null; band: 'top' | 'left' };
export type SheetText = { kind: 'text'; x: number; y: number; text: string; size: number; bold: boolean; grey: boolean; align: 'left' | 'right' };
export type SheetItem = SheetCard | SheetText;
export type SheetDocument = { width: number; height: number; margin: number; title: string; subtitle: string; pages: { items: SheetItem[] }[] };
export type CardInput = { number: string; meta: string; aside: string; title: string; text: string; foot: string; footAside: string; color: SceneColor | null };
export type LaneInput = { title: string; cards: CardInput[] };
export type PageSize = { width: number; height: number };

const text = (x: number, y: number, value: string, size: number, options: Partial<Pick<SheetText, 'bold' | 'grey' | 'align'>> = {}): SheetText => ({
  kind: 'text',
  x,
  y,
  text: value,
  size,
  bold: options.bold ?? false,
  grey: options.grey ?? false,
  align: options.align ?? 'left',
});
const length = (value: string) => Array.from(value).length;
const cut = (value: string, chars: number) => Array.from(value).slice(0, Math.max(0, chars)).join('');

function cardItems(card: CardInput, x: number, y: number, width: number, height: number): SheetItem[] {
  const items: SheetItem[] = [{ kind: 'card', x, y, width, height, color: card.color, band: 'top' }];
  const inner = width - 24;
  const left = x + 12;
  let line = y + 16;
  const topChars = fitChars(inner, 9);
  const aside = cut(card.aside, Math.floor(topChars / 2));
  const topBaseline = line + 9 * 0.8;
  if (card.number !== '') items.push(text(left, topBaseline, card.number, 9, { bold: true }));
  if (aside !== '') items.push(text(x + width - 12, topBaseline, aside, 9, { grey: true, align: 'right' }));
  const numberWidth = card.number === '' ? 0 : length(card.number) + 2;
  const meta = cut(card.meta, topChars - numberWidth - (aside !== '' ? length(aside) + 2 : 0));
  if (meta !== '') items.push(text(left + numberWidth * 9 * 0.6, topBaseline, meta, 9));
  line += 12 + 5;
  const titleLines = fitLines(card.title, fitChars(inner, 11), 2);
  titleLines.forEach((title, at) => items.push(text(left, line + at * 13.5 + 11 * 0.8, title, 11, { bold: true })));
  line += titleLines.length * 13.5 + 5;

  const footAside = card.footAside.trim();
  const footChars = fitChars(inner, 8.5) - (footAside !== '' ? length(footAside) + 2 : 0);
  const footLines = fitLines(card.foot, Math.max(1, footChars), 2);
  const footCount = Math.max(footLines.length, footAside !== '' ? 1 : 0);
  const footTop = y + height - 12 - footCount * 10.5;
  footLines.forEach((foot, at) => items.push(text(left, footTop + at * 10.5 + 8.5 * 0.8, foot, 8.5, { grey: true })));
  if (footAside !== '') items.push(text(x + width - 12, footTop + (footCount - 1) * 10.5 + 8.5 * 0.8, footAside, 8.5, { bold: true, align: 'right' }));

  const room = footTop - 5 - line;
  const textLines = fitLines(card.text, fitChars(inner, 10), Math.floor(room / 12.5));
  textLines.forEach((body, at) => items.push(text(left, line + at * 12.5 + 10 * 0.8, body, 10)));
  return items;
}

export function cardSheets(
  cards: readonly CardInput[],
  heading: { title: string; subtitle: string },
  page: PageSize,
  grid: { columns: number; rows: number } = { columns: 2, rows: 2 },
): SheetDocument {
  const width = (page.width - 72 - (grid.columns - 1) * cardGap) / grid.columns;
  const height = (page.height - 72 - headerReserve - footerReserve - (grid.rows - 1) * cardGap) / grid.rows;
  const perPage = grid.columns * grid.rows;
  const pages: { items: SheetItem[] }[] = [];
  cards.forEach((card, index) => {
    if (index % perPage === 0) pages.push({ items: [] });
    const k = index % perPage;
    const column = k % grid.columns;
    const row = Math.floor(k / grid.columns);
    (pages.at(-1) as { items: SheetItem[] }).items.push(...cardItems(card, sheetMargin + column * (width + cardGap), cardsTop + row * (height + cardGap), width, height));
  });
  if (pages.length === 0) pages.push({ items: [] });
  return { ...page, margin: sheetMargin, ...heading, pages };
}

type Box = { card: CardInput; title: string[]; text: string[]; foot: string; height: number };

function laneBox(card: CardInput, laneWidth: number): Box {
  const inner = laneWidth - 12 - (card.color ? 4 : 0);
  const title = fitLines(card.title, fitChars(inner, 9), 3);
  const body = fitLines(card.text, fitChars(inner, 8.5), 6);
  const foot = card.foot.trim() === '' ? '' : clampText(card.foot.trim(), fitChars(inner, 8));
  const height = Math.max(12 + 10.5, 12 + 11 * title.length + 10.5 * body.length + 10 * (foot ? 1 : 0) + (title.length > 0 && body.length > 0 ? 2 : 0));
  return { card, title, text: body, foot, height };
}

export function boardSheets(lanes: readonly LaneInput[], heading: { title: string; subtitle: string; continued: (text: string) => string }, page: PageSize): SheetDocument {
  const pages: { items: SheetItem[] }[] = [];
  const groups = Math.max(1, Math.ceil(lanes.length / 5));
  const perPage = Math.max(1, Math.ceil(lanes.length / groups));
  const laneWidth = (page.width - 72 - (perPage - 1) * 12) / perPage;
  const bottom = page.height - 36 - 20;
  for (let first = 0; first < lanes.length; first += perPage) {
    const group = lanes.slice(first, first + perPage).map((lane) => ({ lane, boxes: lane.cards.map((card) => laneBox(card, laneWidth)), next: 0 }));
    let firstPage = true;
    while (firstPage || group.some((entry) => entry.next < entry.boxes.length)) {
      const items: SheetItem[] = [];
      group.forEach((entry, column) => {
        const x = sheetMargin + column * (laneWidth + 12);
        const left = entry.next < entry.boxes.length;
        if (firstPage || left) {
          const title = firstPage ? entry.lane.title : heading.continued(entry.lane.title);
          items.push(text(x, cardsTop + 8, clampText(title, fitChars(laneWidth, 10)), 10, { bold: true }));
        }
        let y = cardsTop + 13 + 6;
        let placed = 0;
        while (entry.next < entry.boxes.length) {
          const box = entry.boxes[entry.next] as Box;
          if (y + box.height > bottom && placed > 0) break;
          const inset = x + 6 + (box.card.color ? 4 : 0);
          items.push({ kind: 'card', x, y, width: laneWidth, height: box.height, color: box.card.color, band: 'left' });
          let line = y + 6;
          box.title.forEach((title) => {
            items.push(text(inset, line + 9 * 0.8, title, 9, { bold: true }));
            line += 11;
          });
          if (box.title.length > 0 && box.text.length > 0) line += 2;
          box.text.forEach((body) => {
            items.push(text(inset, line + 8.5 * 0.8, body, 8.5));
            line += 10.5;
          });
          if (box.foot) items.push(text(inset, line + 8 * 0.8, box.foot, 8, { grey: true }));
          y += box.height + 8;
          placed += 1;
          entry.next += 1;
        }
      });
      pages.push({ items });
      firstPage = false;
    }
  }
  if (pages.length === 0) pages.push({ items: [] });
  return { ...page, margin: sheetMargin, title: heading.title, subtitle: heading.subtitle, pages };
}

// Rendering: pdf-lib loads in `createPdf`, which every renderer calls before it draws.

const rgb = (red: number, green: number, blue: number) => loadedPdfLib().rgb(red, green, blue);
const grey = (level: number) => rgb(level, level, level);
function hexColor(hex: string): Color {
  const value = Number.parseInt(hex.slice(1), 16);
  return rgb(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255);
}

const postscriptNames = { regular: 'CourierPrime-Regular', bold: 'CourierPrime-Bold' } as const;
const subsetTag = () => Array.from(globalThis.crypto.getRandomValues(new Uint8Array(6)), (byte) => String.fromCharCode(65 + (byte % 26))).join('');

type Pdf = { doc: PDFDocument; regular: PDFFont; bold: PDFFont };

async function createPdf(): Promise<Pdf> {
  const { PDFDocument, fontkit } = await loadPdfLib();
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  const faces = await scriptFaces();
  const regular = await doc.embedFont(faces.regular, { subset: true, customName: `${subsetTag()}+${postscriptNames.regular}` });
  const bold = await doc.embedFont(faces.bold, { subset: true, customName: `${subsetTag()}+${postscriptNames.bold}` });
  return { doc, regular, bold };
}

function finishPdf({ doc }: Pdf, metadata: PdfMetadata): Promise<Uint8Array> {
  doc.setTitle(metadata.title);
  if (metadata.author.trim() !== '') doc.setAuthor(metadata.author.trim());
  doc.setCreator(branding.productName);
  doc.setProducer(branding.productName);
  doc.setLanguage(metadata.language);
  return doc.save();
}

/** Glyphs the faces lack would fail the encoding; they print as "?". */
function printable(font: PDFFont, value: string): string {
  const known = new Set(font.getCharacterSet());
  return Array.from(value, (char) => (char === ' ' || known.has(char.codePointAt(0) as number) ? char : '?')).join('');
}

function drawTextAt(page: PDFPage, font: PDFFont, value: string, x: number, baseline: number, size: number, color: Color, align: 'left' | 'right' = 'left') {
  const shown = printable(font, value);
  if (shown.trim() === '') return;
  const width = font.widthOfTextAtSize(shown, size);
  page.drawText(shown, { x: align === 'right' ? x - width : x, y: page.getHeight() - baseline, size, font, color });
}

function drawHeading(pdf: Pdf, page: PDFPage, title: string, subtitle: string, heading = headingSize, caption = captionSize) {
  drawTextAt(page, pdf.bold, title.toUpperCase(), sheetMargin, sheetMargin + heading, heading, rgb(0, 0, 0));
  drawTextAt(page, pdf.regular, subtitle, sheetMargin, sheetMargin + heading + 13, caption, grey(0.4));
}

function drawPageLabel(pdf: Pdf, page: PDFPage, label: string, margin: number, size: number) {
  const width = pdf.regular.widthOfTextAtSize(printable(pdf.regular, label), size);
  page.drawText(printable(pdf.regular, label), { x: page.getWidth() - margin - width, y: margin - 4, size, font: pdf.regular, color: grey(0.4) });
}

/** Pushes a clip to a box (top-down coordinates); the caller pops the graphics state. */
function clipTo(page: PDFPage, x: number, y: number, width: number, height: number) {
  const { clip, endPath, pushGraphicsState, rectangle } = loadedPdfLib();
  page.pushOperators(pushGraphicsState(), rectangle(x, page.getHeight() - y - height, width, height), clip(), endPath());
}

export async function exportSheetsPdf(sheets: SheetDocument, metadata: PdfMetadata, pageLabel: PageLabel): Promise<Uint8Array> {
  const pdf = await createPdf();
  sheets.pages.forEach((sheet, index) => {
    const page = pdf.doc.addPage([sheets.width, sheets.height]);
    drawHeading(pdf, page, sheets.title, sheets.subtitle);
    drawPageLabel(pdf, page, pageLabel(index + 1, sheets.pages.length), sheets.margin, captionSize);
    for (const item of sheet.items) {
      if (item.kind === 'text') {
        drawTextAt(page, item.bold ? pdf.bold : pdf.regular, item.text, item.x, item.y, item.size, item.grey ? grey(0.4) : rgb(0, 0, 0), item.align);
        continue;
      }
      const bottom = sheets.height - item.y - item.height;
      page.drawRectangle({ x: item.x, y: bottom, width: item.width, height: item.height, color: rgb(1, 1, 1), borderColor: grey(0.55), borderWidth: 0.6 });
      if (item.color === null) continue;
      const band = hexColor(printColors[item.color]);
      if (item.band === 'top') page.drawRectangle({ x: item.x, y: bottom + item.height - 6, width: item.width, height: 6, color: band });
      else page.drawRectangle({ x: item.x, y: bottom, width: 4, height: item.height, color: band });
    }
  });
  return finishPdf(pdf, metadata);
}

// Storyboard and sketch pages

export type StoryboardItem =
  | { kind: 'heading'; x: number; y: number; text: string }
  | { kind: 'frame'; shotId: string; x: number; y: number; width: number; height: number; title: string[]; lines: string[]; image: string | null; sketch: string | null };
export type StoryboardDocument = {
  width: number;
  height: number;
  margin: number;
  title: string;
  subtitle: string;
  headingSize: number;
  captionSize: number;
  captionLine: number;
  pages: { items: StoryboardItem[] }[];
};

export type StoryboardShot = {
  id: string;
  position: string;
  size: string;
  angle: string;
  movement: string;
  lens: string;
  duration: string;
  description: string;
  notes: string;
  image: string | null;
  sketch: string | null;
};
export type StoryboardScene = { id: string; number: string; heading: string; shots: readonly StoryboardShot[] };
export type StoryboardLabels = { scene: (number: string, heading: string) => string; continued: (heading: string) => string };

/** Rows of 16:9 frames with captions, scene by scene; a scene without shots is left out. */
export function storyboardLayout(
  scenes: readonly StoryboardScene[],
  heading: { title: string; subtitle: string },
  labels: StoryboardLabels,
  page: PageSize,
  perRow = 3,
): StoryboardDocument {
  const width = (page.width - 72 - (perRow - 1) * cardGap) / perRow;
  const height = (width * 9) / 16;
  const rowHeight = height + 6 + 4 * 10.5;
  const chars = fitChars(width, captionSize, 10);
  const bottom = page.height - 36 - 20;
  const pages: { items: StoryboardItem[] }[] = [{ items: [] }];
  let y = 70;
  const current = () => pages.at(-1) as { items: StoryboardItem[] };
  const breakPage = () => {
    pages.push({ items: [] });
    y = 70;
  };
  for (const scene of scenes) {
    if (scene.shots.length === 0) continue;
    const shots = [...scene.shots].sort((a, b) => compareOrdered(a, b));
    if (current().items.length > 0 && y + 20 + rowHeight > bottom) breakPage();
    current().items.push({ kind: 'heading', x: sheetMargin, y, text: labels.scene(scene.number, scene.heading) });
    y += 20;
    for (let first = 0; first < shots.length; first += perRow) {
      if (y + rowHeight > bottom) {
        breakPage();
        current().items.push({ kind: 'heading', x: sheetMargin, y, text: labels.continued(scene.heading) });
        y += 20;
      }
      shots.slice(first, first + perRow).forEach((shot, column) => {
        const label = `${scene.number}/${first + column + 1}`;
        const titleText = [label, shot.size, shot.angle, shot.movement, shot.lens, shot.duration].map((part) => part.trim()).filter(Boolean).join(' · ');
        const title = fitLines(titleText, chars, 2);
        const body = [shot.description, shot.notes].filter((part) => part.trim() !== '').join('\n');
        const lines = body.split('\n').flatMap((part) => wrapTrimmed(part, chars));
        current().items.push({
          kind: 'frame',
          shotId: shot.id,
          x: sheetMargin + column * (width + cardGap),
          y,
          width,
          height,
          title,
          lines: clampLines(lines, 4 - title.length, chars),
          image: shot.image,
          sketch: shot.sketch,
        });
      });
      y += rowHeight + 12;
    }
  }
  return { ...page, margin: sheetMargin, ...heading, headingSize, captionSize, captionLine: 10.5, pages };
}

/** One 16:9 frame as large as fits under the heading, centred, showing the sketch. */
export function sketchPage(name: string, subtitle: string, sketchId: string, page: PageSize): StoryboardDocument {
  const roomWidth = page.width - 72;
  const roomHeight = page.height - 70 - 36 - 20;
  const width = Math.min(roomWidth, (roomHeight * 16) / 9);
  const height = (width * 9) / 16;
  return {
    ...page,
    margin: sheetMargin,
    title: name,
    subtitle,
    headingSize,
    captionSize,
    captionLine: 10.5,
    pages: [{ items: [{ kind: 'frame', shotId: sketchId, x: (page.width - width) / 2, y: 70, width, height, title: [], lines: [], image: null, sketch: sketchId }] }],
  };
}

function drawSketch(pdf: Pdf, page: PDFPage, shapes: readonly Shape[], x: number, y: number, width: number, height: number) {
  const scale = width / canvasWidth;
  const top = page.getHeight() - y;
  clipTo(page, x, y, width, height);
  for (const shape of shapes) {
    const color = hexColor(sketchColors[shape.color]);
    if (shape.kind === 'text') {
      const layout = textLayout(shape);
      const size = shape.fontSize * scale;
      layout.lines.forEach((line, at) => {
        drawTextAt(page, pdf.regular, line, x + shape.at[0] * scale, y + (shape.at[1] + shape.fontSize * 0.8 + at * layout.lineHeight) * scale, size, color);
      });
      continue;
    }
    if (shape.kind === 'symbol') {
      const paths = symbolPaths[shape.symbol];
      const origin = { x: x + shape.at[0] * scale, y: top - shape.at[1] * scale, scale, rotate: loadedPdfLib().degrees(-shape.rotation) };
      if (paths.fill) page.drawSvgPath(paths.fill, { ...origin, color });
      page.drawSvgPath(paths.stroke, { ...origin, borderColor: color, borderWidth: symbolStrokeWidth, borderLineCap: 1 });
      if (shape.label) {
        const size = symbolLabelSize * scale;
        const label = printable(pdf.regular, shape.label);
        const labelWidth = pdf.regular.widthOfTextAtSize(label, size);
        drawTextAt(page, pdf.regular, label, x + shape.at[0] * scale - labelWidth / 2, y + (shape.at[1] + symbolLabelOffset) * scale + size * 0.35, size, color);
      }
      continue;
    }
    page.drawSvgPath(shapePath(shape), { x, y: top, scale, borderColor: color, borderWidth: shape.width, borderLineCap: 1 });
  }
  page.pushOperators(loadedPdfLib().popGraphicsState());
}

async function embedPicture(doc: PDFDocument, image: PdfImage | undefined, message: string): Promise<PDFImage | null> {
  if (!image || (image.mime !== 'image/png' && image.mime !== 'image/jpeg')) return null;
  try {
    return image.mime === 'image/png' ? await doc.embedPng(image.data) : await doc.embedJpg(image.data);
  } catch (failure) {
    console.error(message, failure);
    return null;
  }
}

export async function exportStoryboardPdf(
  board: StoryboardDocument,
  sketches: ReadonlyMap<string, readonly Shape[]>,
  images: ReadonlyMap<string, PdfImage>,
  metadata: PdfMetadata,
  pageLabel: PageLabel,
): Promise<Uint8Array> {
  const pdf = await createPdf();
  const pictures = new Map<string, PDFImage | null>();
  for (const sheet of board.pages) {
    for (const item of sheet.items) {
      if (item.kind !== 'frame' || item.image === null || pictures.has(item.image)) continue;
      pictures.set(item.image, await embedPicture(pdf.doc, images.get(item.image), 'A storyboard image could not be embedded.'));
    }
  }
  board.pages.forEach((sheet, index) => {
    const page = pdf.doc.addPage([board.width, board.height]);
    drawHeading(pdf, page, board.title, board.subtitle, board.headingSize, board.captionSize);
    drawPageLabel(pdf, page, pageLabel(index + 1, board.pages.length), board.margin, board.captionSize);
    for (const item of sheet.items) {
      if (item.kind === 'heading') {
        drawTextAt(page, pdf.bold, item.text, item.x, item.y + board.headingSize, board.headingSize, rgb(0, 0, 0));
        continue;
      }
      const bottom = board.height - item.y - item.height;
      page.drawRectangle({ x: item.x, y: bottom, width: item.width, height: item.height, color: rgb(1, 1, 1) });
      const picture = item.image === null ? null : (pictures.get(item.image) ?? null);
      const shapes = item.sketch === null ? undefined : sketches.get(item.sketch);
      if (picture) {
        const scale = Math.min(item.width / picture.width, item.height / picture.height);
        const w = picture.width * scale;
        const h = picture.height * scale;
        page.drawImage(picture, { x: item.x + (item.width - w) / 2, y: bottom + (item.height - h) / 2, width: w, height: h });
      } else if (shapes) {
        drawSketch(pdf, page, shapes, item.x, item.y, item.width, item.height);
      }
      page.drawRectangle({ x: item.x, y: bottom, width: item.width, height: item.height, borderColor: grey(0.55), borderWidth: 0.6 });
      let baseline = item.y + item.height + 6 + board.captionSize;
      for (const line of item.title) {
        drawTextAt(page, pdf.bold, line, item.x, baseline, board.captionSize, rgb(0, 0, 0));
        baseline += board.captionLine;
      }
      for (const line of item.lines) {
        drawTextAt(page, pdf.regular, line, item.x, baseline, board.captionSize, rgb(0, 0, 0));
        baseline += board.captionLine;
      }
    }
  });
  return finishPdf(pdf, metadata);
}

// Moodboard page

export type MoodShape = { kind: 'paper' | 'missing'; box: Rect } | { kind: 'fill'; color: string; box: Rect } | { kind: 'image'; asset: string; box: Rect };
export type MoodLine = { text: string; x: number; y: number; size: number; bold: boolean; muted: boolean };
type Rect = { x: number; y: number; width: number; height: number };
export type MoodboardDocument = {
  width: number;
  height: number;
  margin: number;
  title: string;
  subtitle: string;
  headingSize: number;
  captionSize: number;
  frame: Rect;
  items: { box: Rect; shapes: MoodShape[]; lines: MoodLine[]; link: string | null }[];
};

export function moodboardLayout(
  name: string,
  subtitle: string,
  items: readonly MoodItem[],
  page: PageSize,
  labels: { missingImage: string; missingColor: string },
): MoodboardDocument {
  const s = Math.min((page.width - 72) / boardWidth, (page.height - 72 - headerReserve - footerReserve) / boardHeight);
  const frame = { x: (page.width - boardWidth * s) / 2, y: 70, width: boardWidth * s, height: boardHeight * s };
  const toPage = (x: number, y: number, w: number, h: number): Rect => ({ x: frame.x + x * s, y: frame.y + y * s, width: w * s, height: h * s });
  const perLine = (width: number, size: number) => Math.max(1, Math.floor(width / (size * 0.6)));

  const laid = items.map((item) => {
    const box = toPage(item.x, item.y, item.w, item.h);
    const shapes: MoodShape[] = [];
    const lines: MoodLine[] = [];
    const inner = item.w - 28;
    const put = (texts: readonly string[], top: number, size: number, bold: boolean, muted: boolean) => {
      texts.forEach((value, i) => lines.push({ text: value, x: frame.x + (item.x + 14) * s, y: frame.y + (top + (i * 1.25 + 0.8) * size) * s, size: size * s, bold, muted }));
    };
    switch (item.kind) {
      case 'note': {
        shapes.push({ kind: 'paper', box });
        const count = Math.floor((item.h - 28) / (28 * 1.25));
        put(clampLines(wrapTrimmed(item.text, perLine(inner, 28)), count, perLine(inner, 28)), item.y + 14, 28, false, false);
        break;
      }
      case 'image': {
        shapes.push(item.asset ? { kind: 'image', asset: item.asset, box } : { kind: 'missing', box });
        if (!item.asset) put([clampText(labels.missingImage, perLine(inner, 24))], item.y + 14, 24, false, true);
        if (item.title.trim() !== '' && item.h > 44) {
          shapes.push({ kind: 'paper', box: toPage(item.x, item.y + item.h - 44, item.w, 44) });
          put([clampText(item.title.trim(), perLine(inner, 24))], item.y + item.h - 44 + 7, 24, false, false);
        }
        break;
      }
      case 'color': {
        const chip = Math.min(74, item.h / 2);
        shapes.push(item.color ? { kind: 'fill', color: item.color, box: toPage(item.x, item.y, item.w, item.h - chip) } : { kind: 'missing', box: toPage(item.x, item.y, item.w, item.h - chip) });
        shapes.push({ kind: 'paper', box: toPage(item.x, item.y + item.h - chip, item.w, chip) });
        const rows = Math.floor((chip - 7) / (24 * 1.25));
        const chars = perLine(inner, 24);
        const texts: { text: string; bold: boolean; muted: boolean }[] = [];
        if (rows >= 2 && item.title.trim() !== '') texts.push({ text: clampText(item.title.trim(), chars), bold: true, muted: false });
        texts.push({ text: clampText(item.color ? item.color.toUpperCase() : labels.missingColor, chars), bold: false, muted: true });
        texts.slice(0, Math.max(1, rows)).forEach((entry, i) =>
          lines.push({ text: entry.text, x: frame.x + (item.x + 14) * s, y: frame.y + (item.y + item.h - chip + 7 + (i * 1.25 + 0.8) * 24) * s, size: 24 * s, bold: entry.bold, muted: entry.muted }),
        );
        break;
      }
      case 'link': {
        shapes.push({ kind: 'paper', box });
        const rows = Math.floor((item.h - 28) / (24 * 1.25));
        const host = item.url ? linkHost(item.url) : '';
        const title = item.title.trim() || host;
        const chars = perLine(inner, 24);
        const titleLines = clampLines(wrapTrimmed(title, chars), Math.min(2, rows - 1), chars);
        put(titleLines, item.y + 14, 24, true, false);
        if (item.title.trim() !== '' && host !== '' && titleLines.length < rows) {
          put([clampText(host, chars)], item.y + 14 + titleLines.length * 24 * 1.25, 24, false, true);
        }
        break;
      }
    }
    return { box, shapes, lines, link: item.kind === 'link' ? item.url : null };
  });
  return { ...page, margin: sheetMargin, title: name, subtitle, headingSize, captionSize, frame, items: laid };
}

export async function exportMoodboardPdf(board: MoodboardDocument, images: ReadonlyMap<string, PdfImage>, metadata: PdfMetadata): Promise<Uint8Array> {
  const pdf = await createPdf();
  const page = pdf.doc.addPage([board.width, board.height]);
  const H = board.height;
  drawHeading(pdf, page, board.title, board.subtitle, board.headingSize, board.captionSize);
  const { frame } = board;
  page.drawRectangle({ x: frame.x, y: H - frame.y - frame.height, width: frame.width, height: frame.height, color: rgb(0.97, 0.96, 0.94), borderColor: grey(0.6), borderWidth: 0.6 });
  const pictures = new Map<string, PDFImage | null>();
  for (const item of board.items) {
    for (const shape of item.shapes) {
      if (shape.kind === 'image' && !pictures.has(shape.asset)) {
        pictures.set(shape.asset, await embedPicture(pdf.doc, images.get(shape.asset), 'A mood board picture could not be embedded.'));
      }
    }
  }
  const annotations = [];
  for (const item of board.items) {
    for (const shape of item.shapes) {
      const { x, y, width, height } = shape.box;
      const bottom = H - y - height;
      const missing = () => page.drawRectangle({ x, y: bottom, width, height, color: grey(0.9), borderColor: grey(0.6), borderWidth: 0.5 });
      if (shape.kind === 'paper') page.drawRectangle({ x, y: bottom, width, height, color: rgb(1, 1, 1), borderColor: grey(0.6), borderWidth: 0.5 });
      else if (shape.kind === 'fill') page.drawRectangle({ x, y: bottom, width, height, color: hexColor(shape.color) });
      else if (shape.kind === 'missing') missing();
      else if (shape.kind === 'image') {
        const picture = pictures.get(shape.asset);
        if (!picture) {
          missing();
          continue;
        }
        const scale = Math.max(width / picture.width, height / picture.height);
        const w = picture.width * scale;
        const h = picture.height * scale;
        clipTo(page, x, y, width, height);
        page.drawImage(picture, { x: x + (width - w) / 2, y: bottom + (height - h) / 2, width: w, height: h });
        page.pushOperators(loadedPdfLib().popGraphicsState());
      }
    }
    for (const line of item.lines) drawTextAt(page, line.bold ? pdf.bold : pdf.regular, line.text, line.x, line.y, line.size, line.muted ? grey(0.4) : rgb(0, 0, 0));
    if (item.link !== null) {
      const { x, y, width, height } = item.box;
      annotations.push(
        pdf.doc.context.register(
          pdf.doc.context.obj({
            Type: 'Annot',
            Subtype: 'Link',
            Rect: [x, H - y - height, x + width, H - y],
            Border: [0, 0, 0],
            A: { Type: 'Action', S: 'URI', URI: loadedPdfLib().PDFString.of(item.link) },
          }),
        ),
      );
    }
  }
  if (annotations.length > 0) page.node.set(loadedPdfLib().PDFName.of('Annots'), pdf.doc.context.obj(annotations));
  return finishPdf(pdf, metadata);
}

// Saving

export type SheetExportOptions = {
  formatProfile: FormatProfile;
  language: 'de' | 'en';
  dialogTitle: string;
  typeName: string;
  pageLabel: PageLabel;
  platform: { saveFile(request: SaveFileRequest): Promise<SaveFileOutcome> };
};

const metadataOf = (title: string, language: 'de' | 'en'): PdfMetadata => ({ title, author: '', creator: branding.productName, language: language === 'de' ? 'de-DE' : 'en-US' });

function savePdf(options: Omit<SheetExportOptions, 'pageLabel'>, name: string, fallback: string, data: Uint8Array): Promise<SaveFileOutcome> {
  return options.platform.saveFile({
    title: options.dialogTitle,
    suggestedName: `${exportNameStem(name, fallback)}.pdf`,
    type: { name: options.typeName, extensions: ['pdf'] },
    data,
  });
}

export async function exportSketch(options: SheetExportOptions & { name: string; sketchName: string; subtitle: string; shapes: readonly Shape[] }): Promise<SaveFileOutcome> {
  const layout = sketchPage(options.sketchName, options.subtitle, 'sketch', landscapePageSize(options.formatProfile));
  const data = await exportStoryboardPdf(layout, new Map([['sketch', options.shapes]]), new Map(), metadataOf(options.name, options.language), options.pageLabel);
  return savePdf(options, options.name, options.sketchName, data);
}

/** Loads the board's pictures (a failure leaves a picture out), lays out, renders and saves. */
export async function exportMoodboard(
  options: Omit<SheetExportOptions, 'pageLabel'> & {
    name: string;
    boardName: string;
    subtitle: string;
    items: readonly MoodItem[];
    labels: { missingImage: string; missingColor: string };
    loadAsset: (assetId: string) => Promise<PdfImage>;
  },
): Promise<SaveFileOutcome> {
  const images = new Map<string, PdfImage>();
  for (const item of options.items) {
    if (item.kind !== 'image' || item.asset === null || images.has(item.asset)) continue;
    try {
      images.set(item.asset, await options.loadAsset(item.asset));
    } catch (failure) {
      console.error('A mood board picture could not be loaded.', failure);
    }
  }
  const layout = moodboardLayout(options.boardName, options.subtitle, options.items, landscapePageSize(options.formatProfile), options.labels);
  const data = await exportMoodboardPdf(layout, images, metadataOf(options.name, options.language));
  return savePdf(options, options.name, options.boardName, data);
}

/** The storyboard of a screenplay's shots: loads the frames' pictures (a failure leaves one empty), lays out, renders and saves. */
export async function exportStoryboard(
  options: SheetExportOptions & {
    name: string;
    title: string;
    subtitle: string;
    scenes: readonly StoryboardScene[];
    sketches: ReadonlyMap<string, readonly Shape[]>;
    labels: StoryboardLabels;
    loadAsset: (assetId: string) => Promise<PdfImage>;
  },
): Promise<SaveFileOutcome> {
  const images = new Map<string, PdfImage>();
  for (const shot of options.scenes.flatMap((scene) => scene.shots)) {
    if (shot.image === null || images.has(shot.image)) continue;
    try {
      images.set(shot.image, await options.loadAsset(shot.image));
    } catch (failure) {
      console.error('A storyboard picture could not be loaded.', failure);
    }
  }
  const layout = storyboardLayout(options.scenes, { title: options.title, subtitle: options.subtitle }, options.labels, landscapePageSize(options.formatProfile));
  const data = await exportStoryboardPdf(layout, options.sketches, images, metadataOf(options.name, options.language), options.pageLabel);
  return savePdf(options, options.name, options.title, data);
}
