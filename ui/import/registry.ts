/**
 * The readers by file extension. An `ImportInput` keeps what a reader parsed of its bytes, so the
 * language guess and the read share one parse.
 */
import type { ScriptLanguage } from '../screenplay/contentSchema';
import { celtxPlainText, readCeltx, readCeltxProject } from './celtx';
import { docxPlainText, readDocx, readDocxPackage } from './docx';
import { fdxGuessText, readFdx } from './fdx';
import { readFountain } from './fountain';
import { recognizePageGrid, type GridPage } from './pageGrid';
import { readPlainText } from './plainText';
import {
  checkImportResult,
  decodeText,
  fileExtension,
  guessScriptLanguage,
  refuseOverlongText,
  type ImportOptions,
  type ImportResult,
} from './frame';
import { importFormats } from './formats';
import { gridFromPdfText, type PdfPageText } from './pdfText';
import { readXml } from './xml';

const extensionsOf = (format: string) => importFormats.find((entry) => entry.format === format)?.extensions ?? [];

export class ImportInput {
  private readonly parsed = new Map<string, unknown>();

  /** `pdfText`: a PDF's text, when pdf.js took it out elsewhere (on the page, for the worker). */
  constructor(
    readonly bytes: Uint8Array,
    readonly pdfText?: PdfPageText[],
  ) {}

  /** The value `parse` makes of the bytes, made once per key. */
  once<T>(key: string, parse: (bytes: Uint8Array) => T): T {
    if (!this.parsed.has(key)) this.parsed.set(key, parse(this.bytes));
    return this.parsed.get(key) as T;
  }
}

export interface ImportReader {
  format: string;
  extensions: readonly string[];
  read(input: ImportInput, options: ImportOptions): Promise<ImportResult>;
  guessLanguage(input: ImportInput): Promise<ScriptLanguage>;
}

const fdxXml = (input: ImportInput) => input.once('fdx', readXml);
// A text too long for one script is refused before the language guess or a reader parses it.
const text = (input: ImportInput) => input.once('text', (bytes) => refuseOverlongText(decodeText(bytes)));
const celtx = (input: ImportInput) => input.once('celtx', readCeltxProject);
const docx = (input: ImportInput) => input.once('docx', readDocxPackage);
// pdf.js is loaded with the first PDF read where its text was not taken out already.
const pdfPages = (input: ImportInput) =>
  input.once('pdf', async (bytes) => gridFromPdfText(input.pdfText ?? (await (await import('./pdf')).pdfPageTexts(bytes))));

/** The texts of all segments of all pages, for the language guess. */
export function gridText(pages: readonly GridPage[]): string {
  return pages
    .flatMap((page) => page.lines.flatMap((line) => line.segments.map((segment) => segment.runs.map((run) => run.text).join(''))))
    .join('\n');
}

export const importReaders: readonly ImportReader[] = [
  {
    format: 'fdx',
    extensions: extensionsOf('fdx'),
    read: async (input, options) => readFdx(fdxXml(input), options),
    guessLanguage: async (input) => guessScriptLanguage(fdxGuessText(fdxXml(input))),
  },
  {
    format: 'celtx',
    extensions: extensionsOf('celtx'),
    read: async (input, options) => readCeltx(await celtx(input), options),
    guessLanguage: async (input) => guessScriptLanguage(celtxPlainText(await celtx(input))),
  },
  {
    format: 'docx',
    extensions: extensionsOf('docx'),
    read: async (input, options) => readDocx(await docx(input), options),
    guessLanguage: async (input) => guessScriptLanguage(docxPlainText(await docx(input))),
  },
  {
    format: 'fountain',
    extensions: extensionsOf('fountain'),
    read: async (input, options) => readFountain(text(input), options),
    guessLanguage: async (input) => guessScriptLanguage(text(input)),
  },
  {
    format: 'pdf',
    extensions: extensionsOf('pdf'),
    read: async (input, options) => recognizePageGrid(await pdfPages(input), options),
    guessLanguage: async (input) => guessScriptLanguage(gridText(await pdfPages(input))),
  },
  {
    format: 'text',
    extensions: extensionsOf('text'),
    read: async (input, options) => readPlainText(text(input), options),
    guessLanguage: async (input) => guessScriptLanguage(text(input)),
  },
];

export const importExtensions: readonly string[] = importReaders.flatMap((reader) => reader.extensions);

export function readerForFile(name: string): ImportReader | undefined {
  const extension = fileExtension(name);
  return importReaders.find((reader) => reader.extensions.includes(extension));
}

/** Reads with a reader and refuses a result the content schema would not store. */
export async function readImport(reader: ImportReader, input: ImportInput, options: ImportOptions): Promise<ImportResult> {
  return checkImportResult(await reader.read(input, options));
}
