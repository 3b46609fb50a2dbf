/**
 * The import's file formats by extension, without their readers: what the file dialog offers and
 * where a format reads, known before any reader's code is loaded.
 */
import { fileExtension } from './frame';

export interface ImportFormat {
  format: string;
  extensions: readonly string[];
  /**
   * Reads on the page rather than in the import's worker: with the page's DOM parser, which
   * workers lack, or (PDF) with pdf.js, which parses in a worker of its own.
   */
  readsOnPage?: true;
}

export const importFormats: readonly ImportFormat[] = [
  { format: 'fdx', extensions: ['fdx'] },
  { format: 'celtx', extensions: ['celtx'], readsOnPage: true },
  { format: 'docx', extensions: ['docx'], readsOnPage: true },
  { format: 'fountain', extensions: ['fountain', 'spmd'] },
  { format: 'pdf', extensions: ['pdf'], readsOnPage: true },
  { format: 'text', extensions: ['txt'] },
];

export const importExtensions: readonly string[] = importFormats.flatMap((format) => format.extensions);

export function formatForFile(name: string): ImportFormat | undefined {
  const extension = fileExtension(name);
  return importFormats.find((format) => format.extensions.includes(extension));
}
