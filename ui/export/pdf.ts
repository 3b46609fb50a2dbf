/**
 * PDF output of laid-out pages: grid rows and columns become points, each run gets its Courier
 * Prime face (embedded once per file, subset to the glyphs used), pictures are embedded once per
 * image id, and revision page colours, a watermark, highlights and muted lines are drawn here.
 * No layout happens in this module; it draws a `DocumentLayout` as it stands.
 */
import fontkit from '@pdf-lib/fontkit';
import { PDFDocument, degrees, rgb, setCharacterSpacing, type PDFFont, type PDFImage, type PDFPage } from 'pdf-lib';
import type { HeaderFooter } from '../editor/headerFooter';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import type { DocumentLayout, LayoutPage } from '../screenplay/layout/layoutDocument';
import { layoutDocument } from '../screenplay/layout/layoutDocument';
import { revisionColor, type RevisionColor } from '../screenplay/revisions';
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

const colour = ([r, g, b]: Colour) => rgb(r, g, b);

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
    rotate: degrees((angle * 180) / Math.PI),
  });
}

export async function renderPdf(
  layout: DocumentLayout,
  fonts: ScriptFaces,
  metadata: PdfMetadata,
  options: PdfRenderOptions = {},
  images: PdfImages = new Map(),
): Promise<Uint8Array> {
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
  const pictures = await embedPictures(doc, pages, images);
  const { width, height } = pageSizePoints(layout);

  for (const laidOut of pages) {
    const page = doc.addPage([width, height]);
    // Every glyph advances exactly one grid column, whatever the face's own advance is.
    const advance = font('regular').widthOfTextAtSize('M', textSize);
    page.pushOperators(setCharacterSpacing(COLUMN_PT - advance));

    if (options.revisionColors === true && laidOut.round !== undefined) {
      page.drawRectangle({ x: 0, y: 0, width, height, color: colour(revisionPageColours[revisionColor(laidOut.round)]) });
    }

    for (const frame of laidOut.images ?? []) {
      const x = frame.x * COLUMN_PT;
      const y = height - (frame.y + frame.height) * ROW_PT;
      const w = frame.width * COLUMN_PT;
      const h = frame.height * ROW_PT;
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
        x: line.column * COLUMN_PT - 1,
        y: height - (line.row + 1) * ROW_PT + 1,
        width: count * COLUMN_PT + 2,
        height: ROW_PT,
        color: colour(highlightColour),
      });
    }

    for (const line of laidOut.lines) {
      const baseline = height - (line.row + 1) * ROW_PT + 3;
      const ink = colour(line.muted === true ? grey : black);
      let x = line.column * COLUMN_PT;
      for (const run of line.runs) {
        const runWidth = run.text.length * COLUMN_PT;
        if (run.text.trim() !== '') {
          page.drawText(run.text, { x, y: baseline, size: textSize, font: font(faceOf(run.marks)), color: ink });
          if (line.muted === true) {
            page.drawLine({ start: { x, y: baseline + 3.2 }, end: { x: x + runWidth, y: baseline + 3.2 }, thickness: 0.6, color: colour(grey) });
          }
        }
        if (run.marks?.includes('underline') === true) {
          page.drawLine({ start: { x, y: baseline - 1.6 }, end: { x: x + runWidth, y: baseline - 1.6 }, thickness: 0.7, color: colour(black) });
        }
        x += runWidth;
      }
    }
  }

  doc.setTitle(metadata.title);
  if (metadata.author !== '') doc.setAuthor(metadata.author);
  doc.setCreator(metadata.creator);
  doc.setProducer(metadata.creator);
  doc.setLanguage(metadata.language);
  return doc.save();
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
    { watermark: options.watermark, revisionColors: options.revisionColors },
    options.images ?? new Map(),
  );
  return options.password !== undefined ? protectPdf(bytes, options.password) : bytes;
}

/** A given layout as it stands: no watermark, no colours (the sides of production planning). */
export async function exportLayoutPdf(layout: DocumentLayout, metadata: PdfMetadata, images: PdfImages = new Map()): Promise<Uint8Array> {
  return renderPdf(layout, await scriptFaces(), metadata, {}, images);
}
