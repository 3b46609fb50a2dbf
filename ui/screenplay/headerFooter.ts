/**
 * The header and footer setting of a screenplay: three parts per band and whether the bands also
 * print on page 1, its fields and how a band is laid out on a page. No setting means the standard
 * page number and revision line. Parsing never throws: values of the wrong type read as empty
 * parts or as no setting, parts are cut to 200 characters. The shared document keeps it in a map
 * of its own (`documents/headerFooterDoc.ts`).
 */
import type { ScreenplayMeta } from './contentSchema';
import { formatRevisionDate, revisionLine } from './revisions';
import { wrapText } from './wrap';

export type BandTexts = { left: string; center: string; right: string };
export type HeaderFooter = { header: BandTexts; footer: BandTexts; firstPage: boolean };

export const headerFooterFields = ['page', 'pages', 'title', 'date', 'revision'] as const;
export type HeaderFooterField = (typeof headerFooterFields)[number];
export type FieldValues = Record<HeaderFooterField, string>;
export type FieldLabels = Record<HeaderFooterField, string>;
export type BandLine = { line: number; column: number; text: string };
export type PageBands = { header: BandLine[]; footer: BandLine[] };
export type SlotPiece = string | { field: HeaderFooterField };

export const bandParts = ['left', 'center', 'right'] as const;
/** A band has at most this many lines. */
export const bandLineCount = 3;
const partLimit = 200;

const emptyBand = (): BandTexts => ({ left: '', center: '', right: '' });

export const defaultHeaderFooter: HeaderFooter = {
  header: { left: '', center: '', right: '{revision}   {page}.' },
  footer: emptyBand(),
  firstPage: false,
};

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Cuts to the first 200 UTF-16 units without splitting a surrogate pair. */
function cutPart(text: string): string {
  if (text.length <= partLimit) return text;
  const end = /[\uD800-\uDBFF]/.test(text[partLimit - 1] ?? '') ? partLimit - 1 : partLimit;
  return text.slice(0, end);
}

function readBand(value: unknown): BandTexts | null {
  if (!isObject(value)) return null;
  const part = (name: keyof BandTexts) => {
    const text = value[name];
    return typeof text === 'string' ? cutPart(text) : '';
  };
  return { left: part('left'), center: part('center'), right: part('right') };
}

export function parseHeaderFooter(value: unknown): HeaderFooter | null {
  if (!isObject(value)) return null;
  const header = readBand(value.header);
  const footer = readBand(value.footer);
  const firstPage = typeof value.firstPage === 'boolean' ? value.firstPage : null;
  if (header === null && footer === null && firstPage === null) return null;
  return { header: header ?? emptyBand(), footer: footer ?? emptyBand(), firstPage: firstPage ?? false };
}

const sameBand = (a: BandTexts, b: BandTexts) => a.left === b.left && a.center === b.center && a.right === b.right;

export function sameHeaderFooter(a: HeaderFooter, b: HeaderFooter): boolean {
  return a.firstPage === b.firstPage && sameBand(a.header, b.header) && sameBand(a.footer, b.footer);
}

const allParts = (setting: HeaderFooter): string[] =>
  bandParts.flatMap((part) => [setting.header[part], setting.footer[part]]);

export function usesField(setting: HeaderFooter, field: HeaderFooterField): boolean {
  return allParts(setting).some((text) => text.includes(`{${field}}`));
}

const isField = (name: string): name is HeaderFooterField => (headerFooterFields as readonly string[]).includes(name);

/** Text pieces and field pieces of a part, in order. */
function tokenize(text: string): SlotPiece[] {
  const pieces: SlotPiece[] = [];
  let from = 0;
  for (const match of text.matchAll(/\{([a-z]+)\}/g)) {
    const name = match[1] as string;
    if (!isField(name)) continue;
    if (match.index > from) pieces.push(text.slice(from, match.index));
    pieces.push({ field: name });
    from = match.index + match[0].length;
  }
  if (from < text.length) pieces.push(text.slice(from));
  return pieces;
}

const collapseControls = (text: string) => text.replace(/[\t\r\n]+/g, ' ');

export function expandSlot(text: string, values: Partial<FieldValues>): string {
  const expanded = tokenize(text)
    .map((piece) => (typeof piece === 'string' ? piece : (values[piece.field] ?? '')))
    .join('');
  return collapseControls(expanded).trim();
}

/** Like `expandSlot`, but the `kept` fields stay pieces for a writer that fills them itself. */
export function expandSlotKeeping(
  text: string,
  kept: readonly HeaderFooterField[],
  values: Partial<FieldValues>,
): SlotPiece[] {
  const joined: SlotPiece[] = [];
  for (const piece of tokenize(text)) {
    const value = typeof piece === 'string' ? piece : kept.includes(piece.field) ? piece : (values[piece.field] ?? '');
    const last = joined.at(-1);
    if (typeof value === 'string' && typeof last === 'string') joined[joined.length - 1] = last + value;
    else joined.push(value);
  }
  const pieces = joined.map((piece) => (typeof piece === 'string' ? collapseControls(piece) : piece));
  if (typeof pieces[0] === 'string') pieces[0] = pieces[0].trimStart();
  const end = pieces.length - 1;
  if (typeof pieces[end] === 'string') pieces[end] = (pieces[end] as string).trimEnd();
  return pieces.filter((piece) => piece !== '');
}

export function localizeFields(text: string, labels: FieldLabels): string {
  return tokenize(text)
    .map((piece) => (typeof piece === 'string' ? piece : `{${labels[piece.field]}}`))
    .join('');
}

export function delocalizeFields(text: string, labels: FieldLabels): string {
  return text.replace(/\{([^{}]{1,40})\}/g, (whole, inner: string) => {
    const key = inner.trim().toLowerCase();
    const field = headerFooterFields.find((name) => name === key || labels[name].toLowerCase() === key);
    return field === undefined ? whole : `{${field}}`;
  });
}

type Piece = { column: number; length: number };
const isFree = (placed: readonly Piece[], piece: Piece) =>
  placed.every((other) => piece.column + piece.length + 2 <= other.column || other.column + other.length + 2 <= piece.column);

/** Places the expanded parts of a band on at most three lines of `width` characters. */
export function layoutBand(texts: BandTexts, width: number): BandLine[] {
  const lines: Piece[][] = [];
  const result: BandLine[] = [];
  for (const part of bandParts) {
    const text = texts[part];
    if (text === '') continue;
    const pieces = text.length <= width ? [text] : wrapText(text, width).filter((piece) => piece !== '');
    let line = 0;
    for (const piece of pieces) {
      const column =
        part === 'left' ? 0 : part === 'center' ? Math.floor((width - piece.length) / 2) : width - piece.length;
      const placed = { column, length: piece.length };
      while (!isFree(lines[line] ?? [], placed)) line += 1;
      (lines[line] ??= []).push(placed);
      result.push({ line, column, text: piece });
      line += 1;
    }
  }
  return result
    .filter((piece) => piece.line < bandLineCount)
    .sort((a, b) => a.line - b.line || a.column - b.column);
}

const expandBand = (band: BandTexts, values: Partial<FieldValues>): BandTexts => ({
  left: expandSlot(band.left, values),
  center: expandSlot(band.center, values),
  right: expandSlot(band.right, values),
});

export function pageBands(setting: HeaderFooter, page: number, values: Partial<FieldValues>, width: number): PageBands {
  if (page <= 1 && !setting.firstPage) return { header: [], footer: [] };
  return {
    header: layoutBand(expandBand(setting.header, values), width),
    footer: layoutBand(expandBand(setting.footer, values), width),
  };
}

export type PageRecord = { label: string; pages: number; round: number | null; date: string };

export function fieldValues(meta: Pick<ScreenplayMeta, 'titlePage' | 'language' | 'revisions'>, record: PageRecord): FieldValues {
  const round = record.round;
  const roundDate = round === null ? '' : (meta.revisions?.rounds.find((entry) => entry.round === round)?.date ?? '');
  return {
    page: record.label,
    pages: String(record.pages),
    title: meta.titlePage.title.trim(),
    date: formatRevisionDate(record.date, meta.language),
    revision: round === null ? '' : revisionLine(round, roundDate, meta.language),
  };
}
