/**
 * The import's file formats by extension, without their readers: what the file dialog offers and
 * where a format reads, known before any reader's code is loaded.
 */
import { fileExtension } from './frame';

export interface ImportFormat {
  format: string;
  extensions: readonly string[];
  /**
   * Its text is taken out on the page with pdf.js, which parses in a worker of its own and
   * needs the page to start it; the import's worker reads the layout of that text.
   */
  textOnPage?: true;
}

export const importFormats: readonly ImportFormat[] = [
  { format: 'fdx', extensions: ['fdx'] },
  { format: 'celtx', extensions: ['celtx'] },
  { format: 'docx', extensions: ['docx'] },
  { format: 'fountain', extensions: ['fountain', 'spmd'] },
  { format: 'pdf', extensions: ['pdf'], textOnPage: true },
  { format: 'text', extensions: ['txt'] },
];

export const importExtensions: readonly string[] = importFormats.flatMap((format) => format.extensions);

export function formatForFile(name: string): ImportFormat | undefined {
  const extension = fileExtension(name);
  return importFormats.find((format) => format.extensions.includes(extension));
}
