/**
 * PDF output of laid-out pages: grid rows and columns become points, each run gets its Courier
 * Prime face (embedded once per file, subset to the glyphs used), pictures are embedded once per
 * image id, and revision page colours, a watermark, highlights and muted lines are drawn here.
 * No layout happens in this module; it draws a `DocumentLayout` as it stands.
 */
import type { PDFDocument, PDFFont, PDFImage, PDFPage, PDFRawStream } from 'pdf-lib';
import type { HeaderFooter } from '../screenplay/headerFooter';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import type { DocumentLayout, LayoutLine, LayoutPage } from '../screenplay/layout/layoutDocument';
import { layoutDocument } from '../screenplay/layout/layoutDocument';
import { revisionColor, type RevisionColor } from '../screenplay/revisions';
import { joinedLines, joinsNextTag, marksBreaksTag } from './lineJoins';
import { loadPdfLib, loadedPdfLib } from './pdfLib';
import { protectPdf } from './protectPdf';
import { selectScenes } from './sceneSelection';
import { faceOf, scriptFaces, type FaceName, type ScriptFaces } from './scriptFaces';

export interface PdfMetadata {
  title: string;
  author: string;
  creator: string;
  language: 'de-DE' | 'en-US';
}

export interface PdfRenderOptions {
  watermark?: string | undefined;
  revisionColors?: boolean | undefined;
  /**
   * The lines after which the text goes on without a blank. When given, every page says that
   * its breaks are marked, and each such line carries an empty marked-content sequence after its
   * text: invisible, and no text for other readers.
   */
  joins?: ReadonlySet<LayoutLine> | undefined;
}

export type PdfImage = { mime: string; data: Uint8Array };
export type PdfImages = ReadonlyMap<string, PdfImage>;

export interface PdfExportOptions {
  scenes?: string[] | undefined;
  sceneNumbers: boolean;
  highlightRole?: string | undefined;
  date?: string | undefined;
  creator: string;
  watermark?: string | undefined;
  revisionColors?: boolean | undefined;
  images?: PdfImages | undefined;
  password?: string | undefined;
  /** The script's own header and footer, when it has one. */
  headerFooter?: HeaderFooter | null | undefined;
}

export const missingFaceMessage = 'Courier Prime fehlt.';
export const pictureFailedMessage = 'A picture of the script could not be embedded.';

/** A layout whose grid may be set in smaller type: `scale` parts of the normal size, 1 when missing. */
export type PrintedLayout = DocumentLayout & { scale?: number | undefined };

export const COLUMN_PT = 7.2;
export const ROW_PT = 12;
const textSize = 12;
const labelSize = 9;

type Colour = readonly [number, number, number];
const black: Colour = [0, 0, 0];
const grey: Colour = [0.62, 0.62, 0.62];
const highlightColour: Colour = [1, 0.95, 0.6];
const watermarkColour: Colour = [0.55, 0.55, 0.55];
const watermarkOpacity = 0.18;

export const revisionPageColours: Readonly<Record<RevisionColor, Colour>> = {
  blue: [0.89, 0.93, 1],
  pink: [1, 0.9, 0.94],
  yellow: [1, 0.98, 0.8],
  green: [0.89, 0.97, 0.89],
  goldenrod: [0.98, 0.92, 0.74],
  buff: [0.97, 0.94, 0.86],
  salmon: [1, 0.9, 0.85],
  cherry: [0.98, 0.85, 0.88],
};

const colour = ([r, g, b]: Colour) => loadedPdfLib().rgb(r, g, b);

export function pageSizePoints(layout: Pick<DocumentLayout, 'profile'>): { width: number; height: number } {
  return { width: layout.profile.widthInches * 72, height: layout.profile.heightInches * 72 };
}

const postscriptNames: Readonly<Record<FaceName, string>> = {
  regular: 'CourierPrime-Regular',
  bold: 'CourierPrime-Bold',
  italic: 'CourierPrime-Italic',
  boldItalic: 'CourierPrime-BoldItalic',
};

/** Six capital letters: the name prefix that marks an embedded subset. */
function subsetTag(): string {
  return Array.from(globalThis.crypto.getRandomValues(new Uint8Array(6)), (byte) => String.fromCharCode(65 + (byte % 26))).join('');
}

function facesUsed(pages: readonly LayoutPage[], watermark: string): Set<FaceName> {
  const used = new Set<FaceName>(['regular']);
  if (watermark !== '') used.add('bold');
  for (const page of pages) for (const line of page.lines) for (const run of line.runs) used.add(faceOf(run.marks));
  return used;
}

async function embedPictures(doc: PDFDocument, pages: readonly LayoutPage[], images: PdfImages): Promise<Map<string, PDFImage>> {
  const embedded = new Map<string, PDFImage>();
  const seen = new Set<string>();
  for (const page of pages) {
    for (const frame of page.images ?? []) {
      if (seen.has(frame.asset)) continue;
      seen.add(frame.asset);
      const image = images.get(frame.asset);
      if (image === undefined || (image.mime !== 'image/png' && image.mime !== 'image/jpeg')) continue;
      try {
        embedded.set(frame.asset, image.mime === 'image/png' ? await doc.embedPng(image.data) : await doc.embedJpg(image.data));
      } catch (error) {
        console.error(pictureFailedMessage, error);
      }
    }
  }
  return embedded;
}

function drawWatermark(page: PDFPage, text: string, font: PDFFont) {
  const { width, height } = page.getSize();
  const diagonal = Math.hypot(width, height);
  const size = Math.min(64, (diagonal * 0.8) / Math.max(1, text.length * 0.6));
  const angle = Math.atan2(height, width);
  const textWidth = font.widthOfTextAtSize(text, size);
  page.drawText(text, {
    x: width / 2 - (Math.cos(angle) * textWidth) / 2 + (Math.sin(angle) * size) / 3,
    y: height / 2 - (Math.sin(angle) * textWidth) / 2 - (Math.cos(angle) * size) / 3,
    size,
    font,
    color: colour(watermarkColour),
    opacity: watermarkOpacity,
    rotate: loadedPdfLib().degrees((angle * 180) / Math.PI),
  });
}

/**
 * The subset glyph codes of one face, a code per character: each character is laid out and
 * registered with the font's subset once. The faces are monospaced and every glyph is set on its
 * own grid column, so a run's codes are its characters' codes in turn.
 */
class GlyphCodes {
  private readonly codes = new Map<string, string>();

  constructor(private readonly font: PDFFont) {}

  /** The run's text as the inside of a PDF hex string. */
  hex(text: string): string {
    let out = '';
    for (const character of text) {
      let code = this.codes.get(character);
      if (code === undefined) {
        code = this.font.encodeText(character).toString().slice(1, -1);
        this.codes.set(character, code);
      }
      out += code;
    }
    return out;
  }
}

/** A number for a content stream: at most six decimals, no exponent. */
function pdfNumber(value: number): string {
  const rounded = Math.round(value * 1e6) / 1e6;
  return Number.isInteger(rounded) ? String(rounded) : rounded.toFixed(6).replace(/0+$/u, '');
}

const colourOperands = ([r, g, b]: Colour) => `${pdfNumber(r)} ${pdfNumber(g)} ${pdfNumber(b)}`;

/** Compresses a content stream with the engine's own deflate where it has one, else with pdf-lib's. */
async function deflated(doc: PDFDocument, text: string): Promise<PDFRawStream> {
  const bytes = new TextEncoder().encode(text);
  if (typeof CompressionStream === 'undefined') return doc.context.flateStream(bytes);
  const source = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(bytes);
      controller.close();
    },
  });
  const reader = source.pipeThrough(new CompressionStream('deflate') as unknown as ReadableWritablePair<Uint8Array, Uint8Array>).getReader();
  const chunks: Uint8Array[] = [];
  let length = 0;
  for (let next = await reader.read(); !next.done; next = await reader.read()) {
    chunks.push(next.value);
    length += next.value.length;
  }
  const packed = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    packed.set(chunk, at);
    at += chunk.length;
  }
  return doc.context.stream(packed, { Filter: 'FlateDecode' });
}

/**
 * The page's lines as one content stream of its own, written as text rather than built of
 * operator objects: a long script has hundreds of thousands of runs.
 */
function linesContent(
  laidOut: LayoutPage,
  height: number,
  fontKey: (face: FaceName) => string,
  codes: (face: FaceName) => GlyphCodes,
  spacing: number,
  scale: number,
  joins: ReadonlySet<LayoutLine> | undefined,
): string {
  const columnPt = COLUMN_PT * scale;
  const rowPt = ROW_PT * scale;
  const parts: string[] = [`q BT ${pdfNumber(spacing)} Tc`];
  if (joins !== undefined) parts.push(`/${marksBreaksTag} BMC EMC`);
  let fill = '';
  let face: FaceName | undefined;
  const strokes: string[] = [];
  for (const line of laidOut.lines) {
    const baseline = height - (line.row + 1) * rowPt + 3 * scale;
    const ink = colourOperands(line.muted === true ? grey : black);
    let x = line.column * columnPt;
    for (const run of line.runs) {
      const runWidth = run.text.length * columnPt;
      if (run.text.trim() !== '') {
        const runFace = faceOf(run.marks);
        if (runFace !== face) {
          face = runFace;
          parts.push(`${fontKey(runFace)} ${pdfNumber(textSize * scale)} Tf`);
        }
        if (ink !== fill) {
          fill = ink;
          parts.push(`${ink} rg`);
        }
        parts.push(`1 0 0 1 ${pdfNumber(x)} ${pdfNumber(baseline)} Tm <${codes(runFace).hex(run.text)}> Tj`);
        if (line.muted === true) strokes.push(`${colourOperands(grey)} RG 0.6 w ${pdfNumber(x)} ${pdfNumber(baseline + 3.2)} m ${pdfNumber(x + runWidth)} ${pdfNumber(baseline + 3.2)} l S`);
      }
      if (run.marks?.includes('underline') === true) {
        strokes.push(`${colourOperands(black)} RG 0.7 w ${pdfNumber(x)} ${pdfNumber(baseline - 1.6)} m ${pdfNumber(x + runWidth)} ${pdfNumber(baseline - 1.6)} l S`);
      }
      x += runWidth;
    }
    if (joins?.has(line) === true) parts.push(`/${joinsNextTag} BMC EMC`);
  }
  parts.push('ET', ...strokes, 'Q');
  return parts.join('\n');
}

export async function renderPdf(
  layout: PrintedLayout,
  fonts: ScriptFaces,
  metadata: PdfMetadata,
  options: PdfRenderOptions = {},
  images: PdfImages = new Map(),
): Promise<Uint8Array> {
  const { PDFDocument, fontkit, setCharacterSpacing } = await loadPdfLib();
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  const pages = layout.titlePage !== null ? [layout.titlePage, ...layout.pages] : layout.pages;
  const watermark = options.watermark?.trim() ?? '';

  const embedded = new Map<FaceName, PDFFont>();
  for (const face of facesUsed(pages, watermark)) {
    const bytes = fonts[face];
    if (bytes === undefined) throw new Error(missingFaceMessage);
    embedded.set(face, await doc.embedFont(bytes, { subset: true, customName: `${subsetTag()}+${postscriptNames[face]}` }));
  }
  const font = (face: FaceName) => embedded.get(face)!;
  const glyphCodes = new Map<FaceName, GlyphCodes>();
  const codes = (face: FaceName) => {
    let found = glyphCodes.get(face);
    if (found === undefined) glyphCodes.set(face, (found = new GlyphCodes(font(face))));
    return found;
  };
  const pictures = await embedPictures(doc, pages, images);
  const { width, height } = pageSizePoints(layout);
  const scale = layout.scale ?? 1;
  const columnPt = COLUMN_PT * scale;
  const rowPt = ROW_PT * scale;
  // Every glyph advances exactly one grid column, whatever the face's own advance is.
  const spacing = COLUMN_PT * scale - font('regular').widthOfTextAtSize('M', textSize * scale);
  const contents: Promise<void>[] = [];

  for (const laidOut of pages) {
    const page = doc.addPage([width, height]);
    page.pushOperators(setCharacterSpacing(spacing));

    if (options.revisionColors === true && laidOut.round !== undefined) {
      page.drawRectangle({ x: 0, y: 0, width, height, color: colour(revisionPageColours[revisionColor(laidOut.round)]) });
    }

    for (const frame of laidOut.images ?? []) {
      const x = frame.x * columnPt;
      const y = height - (frame.y + frame.height) * rowPt;
      const w = frame.width * columnPt;
      const h = frame.height * rowPt;
      const picture = pictures.get(frame.asset);
      if (picture !== undefined) {
        page.drawImage(picture, { x, y, width: w, height: h, opacity: frame.muted === true ? 0.35 : 1 });
        continue;
      }
      page.drawRectangle({ x, y, width: w, height: h, borderColor: colour(grey), borderWidth: 0.6 });
      const labelWidth = font('regular').widthOfTextAtSize(frame.label, labelSize);
      if (labelWidth < w - 4 && h > 13) {
        page.drawText(frame.label, {
          x: x + (w - labelWidth) / 2,
          y: y + (h - labelSize) / 2 + 2,
          size: labelSize,
          font: font('regular'),
          color: colour(grey),
        });
      }
    }

    if (watermark !== '') drawWatermark(page, watermark, font('bold'));

    for (const line of laidOut.lines) {
      if (line.highlight !== true) continue;
      let count = 0;
      for (const run of line.runs) count += run.text.length;
      page.drawRectangle({
        x: line.column * columnPt - 1,
        y: height - (line.row + 1) * rowPt + 1,
        width: count * columnPt + 2,
        height: rowPt,
        color: colour(highlightColour),
      });
    }

    // The lines follow what pdf-lib drew on the page in a content stream of their own.
    const keys = new Map<FaceName, string>();
    const fontKey = (face: FaceName) => {
      let key = keys.get(face);
      if (key === undefined) keys.set(face, (key = page.node.newFontDictionary(font(face).name, font(face).ref).toString()));
      return key;
    };
    const text = linesContent(laidOut, height, fontKey, codes, spacing, scale, options.joins);
    contents.push(deflated(doc, text).then((stream) => page.node.addContentStream(doc.context.register(stream))));
  }
  await Promise.all(contents);

  doc.setTitle(metadata.title);
  if (metadata.author !== '') doc.setAuthor(metadata.author);
  doc.setCreator(metadata.creator);
  doc.setProducer(metadata.creator);
  doc.setLanguage(metadata.language);
  // Written in one go: pdf-lib otherwise waits for the next timer tick after every 50 objects.
  return doc.save({ objectsPerTick: Number.POSITIVE_INFINITY });
}

export function pdfLanguage(content: ScreenplayContent): PdfMetadata['language'] {
  return content.meta.language === 'de' ? 'de-DE' : 'en-US';
}

export async function exportPdf(content: ScreenplayContent, options: PdfExportOptions): Promise<Uint8Array> {
  const chosen = options.scenes !== undefined ? selectScenes(content, options.scenes) : content;
  const layout = layoutDocument(chosen, {
    sceneNumbers: options.sceneNumbers,
    titlePage: true,
    highlightRole: options.highlightRole,
    headerFooter: options.headerFooter ?? null,
    date: options.date,
  });
  const titlePage = content.meta.titlePage;
  const bytes = await renderPdf(
    layout,
    await scriptFaces(),
    {
      title: titlePage.title,
      author: titlePage.authors
        .map((author) => author.trim())
        .filter((author) => author !== '')
        .join(', '),
      creator: options.creator,
      language: pdfLanguage(content),
    },
    { watermark: options.watermark, revisionColors: options.revisionColors, joins: joinedLines(layout, chosen) },
    options.images ?? new Map(),
  );
  return options.password !== undefined ? protectPdf(bytes, options.password) : bytes;
}

/** A given layout as it stands: no watermark, no colours (the sides of production planning). */
export async function exportLayoutPdf(layout: DocumentLayout, metadata: PdfMetadata, images: PdfImages = new Map()): Promise<Uint8Array> {
  return renderPdf(layout, await scriptFaces(), metadata, {}, images);
}
