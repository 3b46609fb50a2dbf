/**
 * Printed tables and documents on the script's character grid: a landscape table layout for
 * reports (title, repeated column headers, a blank row between rows) and a block layout for
 * documents (headings, field lists, tables, paragraphs, marked text, rules). Both give a
 * `DocumentLayout` that `renderPdf` draws; the export functions hand the file to the save dialog.
 */
import { branding } from '../i18n/branding';
import type { FormatProfile, TextRun } from '../screenplay/contentSchema';
import type { LayoutLine, LayoutPage } from '../screenplay/layout/layoutDocument';
import { resolveProfile, type ResolvedProfile } from '../screenplay/profiles';
import { wrapRuns, wrapText, type LineRun } from '../screenplay/wrap';
import type { SaveFileOutcome, SaveFileRequest } from '../shell/platformAdapter';
import { exportNameStem, tableToCsv, type ReportColumn, type ReportTable } from './csv';
import { renderPdf, type PdfMetadata, type PrintedLayout } from './pdf';
import { scriptFaces } from './scriptFaces';

export type PageLabel = (page: number, pages: number) => string;
export type Orientation = 'portrait' | 'landscape';

export type PrintBlock =
  | { kind: 'heading'; text: string }
  | { kind: 'fields'; entries: [string, string][]; columns?: 1 | 2 }
  | { kind: 'table'; columns: ReportColumn[]; rows: string[][]; strongRows?: number[] }
  | { kind: 'paragraph'; text: string }
  | { kind: 'text'; runs: TextRun[]; indent?: number; marker?: string; gapAfter?: number }
  | { kind: 'rule' };

export interface PrintDocument {
  title: string;
  subtitle: string;
  blocks: PrintBlock[];
}

const margin = 6;
const titleRow = 3;
const subtitleRow = 4;
const bottomMargin = 5;
const columnGap = 2;
const minColumn = 4;
const emptyValue = '–';

/** Where the wrapper may cut inside a word: after a dash between two letters or digits. */
const dashCut = /(?<=[\p{L}\p{N}][-\u2013\u2014])(?=[\p{L}\p{N}])/u;

/** The longest piece of the text that the wrapper never cuts. */
function longestPiece(text: string): number {
  let longest = 0;
  for (const word of text.split(/[ \n]/u)) {
    if (word.length <= longest) continue;
    for (const piece of word.split(dashCut)) longest = Math.max(longest, piece.length);
  }
  return longest;
}

const longestLine = (text: string): number => Math.max(0, ...text.split('\n').map((line) => line.length));

interface ColumnNeeds {
  /** The least width: the column's longest word, and for a flexible column at least its minimum. */
  least: number[];
  /** The width that keeps every cell of a whole column on one line. */
  line: number[];
}

function columnNeeds(columns: readonly ReportColumn[], rows: readonly (readonly string[])[]): ColumnNeeds {
  const least = columns.map((column) => longestPiece(column.title));
  const line = columns.map(() => 0);
  for (const cells of rows) {
    columns.forEach((column, i) => {
      const text = cells[i] ?? '';
      least[i] = Math.max(least[i]!, longestPiece(text));
      if (column.whole === true) line[i] = Math.max(line[i]!, longestLine(text));
    });
  }
  columns.forEach((column, i) => {
    if (column.width === undefined) least[i] = Math.max(least[i]!, minColumn, column.minWidth ?? 0);
  });
  return { least, line };
}

/** The characters a table needs: every column as wide as its longest word, a whole column as its longest cell, and the gaps. */
function leastTableWidth(columns: readonly ReportColumn[], rows: readonly (readonly string[])[]): number {
  const { least, line } = columnNeeds(columns, rows);
  return columns.reduce((sum, column, i) => sum + Math.max(column.width ?? 0, least[i]!, line[i]!), 0) + columnGap * Math.max(0, columns.length - 1);
}

/**
 * The printed widths of a table's columns. A fixed column keeps its width unless a word of its
 * cells is longer; a whole column then widens to its longest cell as far as the flexible columns
 * keep their least widths; the flexible columns share the rest by flex, none below its least width.
 */
export function columnWidths(columns: readonly ReportColumn[], width: number, rows: readonly (readonly string[])[] = []): number[] {
  const { least, line } = columnNeeds(columns, rows);
  const gaps = columnGap * Math.max(0, columns.length - 1);
  const widths = columns.map((column, i) => (column.width !== undefined ? Math.max(column.width, least[i]!) : 0));
  const flexible = columns.flatMap((column, i) => (column.width === undefined ? [i] : []));
  const flexibleLeast = flexible.reduce((sum, i) => sum + least[i]!, 0);
  let free = width - gaps - widths.reduce((sum, w) => sum + w, 0);
  columns.forEach((column, i) => {
    if (column.width === undefined || column.whole !== true) return;
    const grow = Math.max(0, Math.min(line[i]! - widths[i]!, free - flexibleLeast));
    widths[i] = widths[i]! + grow;
    free -= grow;
  });
  if (free < flexibleLeast) {
    // Too narrow even for the longest words: the flexible columns share what there is and wrap inside words.
    const weight = flexible.reduce((sum, i) => sum + (columns[i]!.flex ?? 1), 0);
    for (const i of flexible) widths[i] = Math.max(minColumn, Math.floor((Math.max(0, free) * (columns[i]!.flex ?? 1)) / Math.max(1, weight)));
    return widths;
  }
  // Columns whose share falls below their least width take that width; the others share what is left.
  let open = flexible;
  let room = Math.max(0, free);
  for (;;) {
    const weight = open.reduce((sum, i) => sum + (columns[i]!.flex ?? 1), 0);
    const short = open.filter((i) => Math.floor((room * (columns[i]!.flex ?? 1)) / Math.max(1, weight)) < least[i]!);
    if (short.length === 0) {
      for (const i of open) widths[i] = Math.floor((room * (columns[i]!.flex ?? 1)) / Math.max(1, weight));
      return widths;
    }
    for (const i of short) {
      widths[i] = least[i]!;
      room = Math.max(0, room - least[i]!);
    }
    open = open.filter((i) => !short.includes(i));
  }
}

/**
 * Type sizes a printed page may step down to, as parts of the normal size: a page takes the
 * first at which every table fits its longest words, else the smallest.
 */
const typeScales = [1, 5 / 6, 3 / 4, 2 / 3] as const;

/** A printed page's grid at a type scale: more columns and rows of smaller type on the same paper. */
function gridAt(page: ResolvedProfile, scale: number): { columns: number; rows: number } {
  return { columns: Math.floor((page.widthInches * 10) / scale + 1e-9), rows: Math.floor((page.heightInches * 6) / scale + 1e-9) };
}

function scaleFor(page: ResolvedProfile, tables: readonly { columns: readonly ReportColumn[]; rows: readonly (readonly string[])[] }[]): number {
  const needed = Math.max(0, ...tables.map((table) => leastTableWidth(table.columns, table.rows)));
  return typeScales.find((scale) => gridAt(page, scale).columns - 2 * margin >= needed) ?? typeScales[typeScales.length - 1]!;
}

function turned(profile: ResolvedProfile, orientation: Orientation): ResolvedProfile {
  if (orientation === 'portrait') return profile;
  return { ...profile, widthInches: profile.heightInches, heightInches: profile.widthInches };
}

/** Collects lines page by page and stamps every page with its label at the end. */
class Sheets {
  readonly pages: LayoutPage[] = [];
  page!: LayoutPage;
  row = 0;
  constructor(
    readonly columns: number,
    readonly rows: number,
    private readonly title: string,
    private readonly subtitle: string,
  ) {}

  get width(): number {
    return this.columns - 2 * margin;
  }

  get limit(): number {
    return this.rows - bottomMargin;
  }

  newPage(first: number) {
    this.page = { number: this.pages.length + 1, lines: [] };
    this.pages.push(this.page);
    this.put(titleRow, margin, this.title.toUpperCase(), ['bold']);
    if (this.subtitle !== '') this.put(subtitleRow, margin, this.subtitle);
    this.row = first;
  }

  put(row: number, column: number, text: string, marks?: LineRun['marks']) {
    if (text === '') return;
    const run: LineRun = { text };
    if (marks !== undefined && marks.length > 0) run.marks = [...marks];
    this.page.lines.push({ row, column, runs: [run], role: 'text' });
  }

  putRuns(row: number, column: number, runs: LineRun[]) {
    if (runs.length === 0) return;
    const line: LayoutLine = { row, column, runs, role: 'text' };
    this.page.lines.push(line);
  }

  finish(pageLabel: PageLabel) {
    const total = this.pages.length;
    for (const page of this.pages) {
      const label = pageLabel(page.number, total);
      if (label !== '') page.lines.push({ row: this.rows - 3, column: this.columns - margin - label.length, runs: [{ text: label }], role: 'pageNumber' });
    }
  }
}

function placeCell(sheets: Sheets, row: number, x: number, width: number, text: string, right: boolean, bold: boolean) {
  sheets.put(row, right ? x + width - text.length : x, text, bold ? ['bold'] : undefined);
}

/** Writes the column heads, a word that does not fit moving to the next row, and a rule under them; gives their rows. */
function tableHeader(sheets: Sheets, columns: readonly ReportColumn[], widths: readonly number[], x: readonly number[]): number {
  const heads = columns.map((column, i) => wrapText(column.title, widths[i]!));
  const height = Math.max(1, ...heads.map((lines) => lines.length));
  columns.forEach((column, i) => {
    heads[i]!.forEach((line, k) => placeCell(sheets, sheets.row + k, x[i]!, widths[i]!, line, column.align === 'right', true));
    sheets.put(sheets.row + height, x[i]!, '-'.repeat(widths[i]!));
  });
  return height + 1;
}

function columnStarts(widths: readonly number[]): number[] {
  const starts: number[] = [];
  let x = margin;
  for (const width of widths) {
    starts.push(x);
    x += width + columnGap;
  }
  return starts;
}

export function layoutTable(table: ReportTable, profile: ResolvedProfile, pageLabel: PageLabel): PrintedLayout {
  const landscape = turned(profile, 'landscape');
  const scale = scaleFor(landscape, [table]);
  const { columns, rows } = gridAt(landscape, scale);
  const sheets = new Sheets(columns, rows, table.title, table.subtitle);
  const widths = columnWidths(table.columns, sheets.width, table.rows);
  const x = columnStarts(widths);
  const strong = new Set(table.strongRows ?? []);
  let dataOnPage = false;
  const start = () => {
    sheets.newPage(6);
    sheets.row += tableHeader(sheets, table.columns, widths, x) + 1;
    dataOnPage = false;
  };
  start();

  table.rows.forEach((cells, r) => {
    const wrapped = table.columns.map((_, i) => wrapText(cells[i] ?? '', widths[i]!));
    const height = Math.max(1, ...wrapped.map((lines) => lines.length));
    if (sheets.row + height > sheets.limit && dataOnPage) start();
    wrapped.forEach((lines, i) => {
      lines.forEach((line, k) =>
        placeCell(sheets, sheets.row + k, x[i]!, widths[i]!, line, table.columns[i]!.align === 'right', strong.has(r)),
      );
    });
    sheets.row += height + 1;
    dataOnPage = true;
  });

  if (table.footnote !== undefined && table.footnote !== '') {
    const lines = wrapText(table.footnote, sheets.width);
    if (sheets.row + lines.length > sheets.limit && dataOnPage) {
      sheets.newPage(6);
    }
    lines.forEach((line, k) => sheets.put(sheets.row + k, margin, line));
  }
  sheets.finish(pageLabel);
  return { profile: landscape, columns, rows, titlePage: null, pages: sheets.pages, scale };
}

export function layoutPrintDocument(
  document: PrintDocument,
  profile: ResolvedProfile,
  orientation: Orientation,
  pageLabel: PageLabel,
): PrintedLayout {
  const page = turned(profile, orientation);
  const scale = scaleFor(
    page,
    document.blocks.flatMap((block) => (block.kind === 'table' ? [block] : [])),
  );
  const { columns, rows } = gridAt(page, scale);
  const sheets = new Sheets(columns, rows, document.title, document.subtitle);
  const W = sheets.width;
  let hasContent = false;
  sheets.newPage(6);

  const ensure = (n: number) => {
    if (sheets.row + n > sheets.limit && hasContent) {
      sheets.newPage(6);
      hasContent = false;
      return true;
    }
    return false;
  };
  const wrote = () => {
    hasContent = true;
  };

  let previous: PrintBlock['kind'] | undefined;
  document.blocks.forEach((block, index) => {
    if (previous === 'table' && block.kind !== 'heading') sheets.row += 1;
    previous = block.kind;
    switch (block.kind) {
      case 'heading': {
        if (index > 0) sheets.row += 1;
        ensure(4);
        sheets.put(sheets.row, margin, block.text.toUpperCase(), ['bold']);
        wrote();
        sheets.row += 2;
        return;
      }
      case 'fields': {
        const two = block.columns === 2;
        const columnWidth = two ? Math.floor((W - 4) / 2) : W;
        const longest = Math.max(0, ...block.entries.map(([label]) => label.length));
        const labelWidth = Math.min(longest + 2, Math.floor(columnWidth * 0.6));
        const valueWidth = Math.max(minColumn, columnWidth - labelWidth);
        const per = two ? 2 : 1;
        for (let i = 0; i < block.entries.length; i += per) {
          // A label longer than its column wraps onto the next lines rather than losing its end.
          const group = block.entries.slice(i, i + per).map(([label, value]) => ({
            label: wrapText(`${label}:`, Math.max(minColumn, labelWidth - 1)),
            lines: wrapText(value.trim() === '' ? emptyValue : value, valueWidth),
          }));
          const height = Math.max(...group.map((entry) => Math.max(entry.label.length, entry.lines.length)));
          ensure(height);
          group.forEach((entry, k) => {
            const x = margin + k * (columnWidth + 4);
            entry.label.forEach((line, j) => sheets.put(sheets.row + j, x, line, ['bold']));
            entry.lines.forEach((line, j) => sheets.put(sheets.row + j, x + labelWidth, line));
          });
          wrote();
          sheets.row += height;
        }
        return;
      }
      case 'table': {
        const widths = columnWidths(block.columns, W, block.rows);
        const x = columnStarts(widths);
        const strong = new Set(block.strongRows ?? []);
        const header = () => {
          sheets.row += tableHeader(sheets, block.columns, widths, x);
          wrote();
        };
        ensure(3);
        header();
        block.rows.forEach((cells, r) => {
          const wrapped = block.columns.map((_, i) => wrapText(cells[i] ?? '', widths[i]!));
          const height = Math.max(1, ...wrapped.map((lines) => lines.length));
          if (ensure(height)) header();
          wrapped.forEach((lines, i) =>
            lines.forEach((line, k) => placeCell(sheets, sheets.row + k, x[i]!, widths[i]!, line, block.columns[i]!.align === 'right', strong.has(r))),
          );
          wrote();
          sheets.row += height;
        });
        return;
      }
      case 'paragraph': {
        for (const line of wrapText(block.text, W)) {
          ensure(1);
          sheets.put(sheets.row, margin, line);
          wrote();
          sheets.row += 1;
        }
        return;
      }
      case 'text': {
        const indent = Math.min(block.indent ?? 0, Math.floor(W / 2));
        const lines = wrapRuns(block.runs, W - indent);
        lines.forEach((runs, k) => {
          ensure(1);
          if (k === 0 && block.marker !== undefined && block.marker !== '') {
            sheets.put(sheets.row, margin + Math.max(0, indent - block.marker.length - 1), block.marker);
          }
          sheets.putRuns(sheets.row, margin + indent, runs);
          wrote();
          sheets.row += 1;
        });
        sheets.row += block.gapAfter ?? 1;
        return;
      }
      case 'rule': {
        ensure(1);
        sheets.put(sheets.row, margin, '-'.repeat(W));
        wrote();
        sheets.row += 1;
        return;
      }
    }
  });
  sheets.finish(pageLabel);
  return { profile: page, columns, rows, titlePage: null, pages: sheets.pages, scale };
}

export function landscapePageSize(formatProfile: FormatProfile): { width: number; height: number } {
  const profile = resolveProfile(formatProfile);
  return { width: profile.heightInches * 72, height: profile.widthInches * 72 };
}

/** Characters of text a line holds between the margins of a printed document's page. */
export function printedLineWidth(formatProfile: FormatProfile, orientation: Orientation): number {
  return Math.floor(turned(resolveProfile(formatProfile), orientation).widthInches * 10) - 2 * margin;
}

export async function exportReportPdf(table: ReportTable, profile: ResolvedProfile, metadata: PdfMetadata, pageLabel: PageLabel): Promise<Uint8Array> {
  return renderPdf(layoutTable(table, profile, pageLabel), await scriptFaces(), metadata);
}

export async function exportDocumentPdf(
  document: PrintDocument,
  profile: ResolvedProfile,
  orientation: Orientation,
  metadata: PdfMetadata,
  pageLabel: PageLabel,
): Promise<Uint8Array> {
  return renderPdf(layoutPrintDocument(document, profile, orientation, pageLabel), await scriptFaces(), metadata);
}

export interface PrintExportOptions {
  formatProfile: FormatProfile;
  name: string;
  language: 'de' | 'en';
  pageLabel: PageLabel;
  platform: { saveFile(request: SaveFileRequest): Promise<SaveFileOutcome> };
  dialogTitle: string;
  typeName: string;
}

const metadataFor = (options: Pick<PrintExportOptions, 'name' | 'language'>): PdfMetadata => ({
  title: options.name,
  author: '',
  creator: branding.productName,
  language: options.language === 'de' ? 'de-DE' : 'en-US',
});

function save(options: PrintExportOptions, fallback: string, extension: string, data: Uint8Array): Promise<SaveFileOutcome> {
  return options.platform.saveFile({
    title: options.dialogTitle,
    suggestedName: `${exportNameStem(options.name, fallback)}.${extension}`,
    type: { name: options.typeName, extensions: [extension] },
    data,
  });
}

export async function exportTable(table: ReportTable, format: 'pdf' | 'csv', options: PrintExportOptions): Promise<SaveFileOutcome> {
  const data =
    format === 'pdf'
      ? await exportReportPdf(table, resolveProfile(options.formatProfile), metadataFor(options), options.pageLabel)
      : new TextEncoder().encode(tableToCsv(table));
  return save(options, table.title, format, data);
}

/** The PDF of a printed document with the metadata of its export, as `exportPrintDocument` saves it. */
export function printDocumentPdf(document: PrintDocument, orientation: Orientation, options: Omit<PrintExportOptions, 'platform' | 'dialogTitle' | 'typeName'>): Promise<Uint8Array> {
  return exportDocumentPdf(document, resolveProfile(options.formatProfile), orientation, metadataFor(options), options.pageLabel);
}

/** Saves the PDF of a printed document made before by `printDocumentPdf`. */
export function savePrintDocumentPdf(document: PrintDocument, data: Uint8Array, options: PrintExportOptions): Promise<SaveFileOutcome> {
  return save(options, document.title, 'pdf', data);
}

export async function exportPrintDocument(document: PrintDocument, orientation: Orientation, options: PrintExportOptions): Promise<SaveFileOutcome> {
  return savePrintDocumentPdf(document, await printDocumentPdf(document, orientation, options), options);
}

/** The sheets PDF of the board printing, made by its own printer with the metadata and page label. */
export async function exportSheets(
  sheets: (metadata: PdfMetadata, pageLabel: PageLabel) => Promise<Uint8Array>,
  options: PrintExportOptions,
): Promise<SaveFileOutcome> {
  return save(options, options.name, 'pdf', await sheets(metadataFor(options), options.pageLabel));
}
