/**
 * The export formats of a screenplay, in menu order. Each entry knows its extension and renders
 * the open script to bytes; the menu renders, asks for a place through the save dialog and
 * reports the outcome. Further writers add one entry here.
 */
import type { HeaderFooter } from '../screenplay/headerFooter';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { imageAssets } from '../screenplay/images';
import { layoutDocument } from '../screenplay/layout/layoutDocument';
import { exportDocx } from './docx';
import { writeFdx } from './fdx';
import { writeFountain } from './fountain';
import { layoutText } from './layoutText';
import { exportPdf, type PdfImages } from './pdf';

export type ExportImage = { mime: string; data: Uint8Array };
export type ImageLoader = (assetId: string) => Promise<ExportImage | null | undefined>;

export const imageReadFailedMessage = 'A picture of the script could not be read for the export.';

export interface ExportRenderOptions {
  sceneNumbers: boolean;
  creator: string;
  loadImage?: ImageLoader | undefined;
  headerFooter?: HeaderFooter | null | undefined;
  date?: string | undefined;
  scenes?: string[] | undefined;
  highlightRole?: string | undefined;
  watermark?: string | undefined;
  revisionColors?: boolean | undefined;
  password?: string | undefined;
}

export interface ExportFormatEntry {
  format: string;
  extension: string;
  render(content: ScreenplayContent, options: ExportRenderOptions): Promise<Uint8Array>;
}

const utf8 = (text: string) => new TextEncoder().encode(text);

/** The pictures of the script, in order of first use; one the loader does not give is left out. */
export async function collectExportImages(content: ScreenplayContent, loadImage?: ImageLoader): Promise<Map<string, ExportImage>> {
  const images = new Map<string, ExportImage>();
  if (loadImage === undefined) return images;
  for (const asset of imageAssets(content.elements)) {
    try {
      const image = await loadImage(asset);
      if (image) images.set(asset, image);
    } catch (error) {
      console.error(imageReadFailedMessage, error);
    }
  }
  return images;
}

export const pdfFormat: ExportFormatEntry = {
  format: 'pdf',
  extension: 'pdf',
  async render(content, options) {
    const images: PdfImages = await collectExportImages(content, options.loadImage);
    return exportPdf(content, {
      sceneNumbers: options.sceneNumbers,
      creator: options.creator,
      images,
      headerFooter: options.headerFooter,
      date: options.date,
      scenes: options.scenes,
      highlightRole: options.highlightRole,
      watermark: options.watermark,
      revisionColors: options.revisionColors,
      password: options.password,
    });
  },
};

export const exportFormats: ExportFormatEntry[] = [
  pdfFormat,
  {
    format: 'fdx',
    extension: 'fdx',
    render: async (content, options) => utf8(writeFdx(content, { headerFooter: options.headerFooter, date: options.date })),
  },
  {
    format: 'docx',
    extension: 'docx',
    render: async (content, options) =>
      exportDocx(content, {
        creator: options.creator,
        images: await collectExportImages(content, options.loadImage),
        headerFooter: options.headerFooter,
        date: options.date,
      }),
  },
  {
    format: 'fountain',
    extension: 'fountain',
    render: async (content) => utf8(writeFountain(content)),
  },
  {
    format: 'txt',
    extension: 'txt',
    render: async (content) => utf8(layoutText(layoutDocument(content, { sceneNumbers: false, titlePage: true }))),
  },
];

export function exportFormat(format: string): ExportFormatEntry | undefined {
  return exportFormats.find((entry) => entry.format === format);
}
