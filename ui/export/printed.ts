/**
 * Printed tables and documents on the script's character grid: a landscape table layout for
 * reports (title, repeated column headers, a blank row between rows) and a block layout for
 * documents (headings, field lists, tables, paragraphs, marked text, rules). Both give a
 * `DocumentLayout` that `renderPdf` draws; the export functions hand the file to the save dialog.
 */
import { branding } from '../i18n/branding';
import type { FormatProfile, TextRun } from '../screenplay/contentSchema';
import type { DocumentLayout, LayoutLine, LayoutPage } from '../screenplay/layout/layoutDocument';
import { resolveProfile, type ResolvedProfile } from '../screenplay/profiles';
import { wrapRuns, wrapText, type LineRun } from '../screenplay/wrap';
import type { SaveFileOutcome, SaveFileRequest } from '../shell/platformAdapter';
import { exportNameStem, tableToCsv, type ReportColumn, type ReportTable } from './csv';
import { renderPdf, type PdfMetadata } from './pdf';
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

export function columnWidths(columns: readonly ReportColumn[], width: number): number[] {
  const gaps = columnGap * Math.max(0, columns.length - 1);
  let fixed = 0;
  let flexible = 0;
  for (const column of columns) {
    if (column.width !== undefined) fixed += column.width;
    else flexible += column.flex ?? 1;
  }
  const free = Math.max(0, width - gaps - fixed);
  return columns.map((column) =>
    column.width !== undefined ? column.width : Math.max(minColumn, Math.floor((free * (column.flex ?? 1)) / Math.max(1, flexible))),
  );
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

function tableHeader(sheets: Sheets, columns: readonly ReportColumn[], widths: readonly number[], x: readonly number[]) {
  columns.forEach((column, i) => {
    placeCell(sheets, sheets.row, x[i]!, widths[i]!, column.title.slice(0, widths[i]), column.align === 'right', true);
    sheets.put(sheets.row + 1, x[i]!, '-'.repeat(widths[i]!));
  });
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

export function layoutTable(table: ReportTable, profile: ResolvedProfile, pageLabel: PageLabel): DocumentLayout {
  const landscape = turned(profile, 'landscape');
  const columns = Math.floor(profile.heightInches * 10);
  const rows = Math.floor(profile.widthInches * 6);
  const sheets = new Sheets(columns, rows, table.title, table.subtitle);
  const widths = columnWidths(table.columns, sheets.width);
  const x = columnStarts(widths);
  const strong = new Set(table.strongRows ?? []);
  let dataOnPage = false;
  const start = () => {
    sheets.newPage(6);
    tableHeader(sheets, table.columns, widths, x);
    sheets.row = 9;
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
  return { profile: landscape, columns, rows, titlePage: null, pages: sheets.pages };
}

export function layoutPrintDocument(
  document: PrintDocument,
  profile: ResolvedProfile,
  orientation: Orientation,
  pageLabel: PageLabel,
): DocumentLayout {
  const page = turned(profile, orientation);
  const columns = Math.floor(page.widthInches * 10);
  const rows = Math.floor(page.heightInches * 6);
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
        const widths = columnWidths(block.columns, W);
        const x = columnStarts(widths);
        const strong = new Set(block.strongRows ?? []);
        const header = () => {
          tableHeader(sheets, block.columns, widths, x);
          sheets.row += 2;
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
  return { profile: page, columns, rows, titlePage: null, pages: sheets.pages };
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
