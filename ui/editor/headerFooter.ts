/**
 * The header and footer setting of a screenplay: three parts per band and whether the bands also
 * print on page 1. Stored in the map "headerFooter" of the screenplay's shared document; no key
 * at all means no setting (the standard page number and revision line). Reading never throws:
 * values of the wrong type read as empty parts or as no setting, parts are cut to 200 characters.
 */
import type * as Y from 'yjs';
import type { ScreenplayMeta } from '../screenplay/contentSchema';
import { formatRevisionDate, revisionLine } from '../screenplay/revisions';
import { wrapText } from '../screenplay/wrap';
import { documentDocName, openYDoc } from './persistence/documentRegistry';
import type { YStorage } from './persistence/yDocPersistence';

export type BandTexts = { left: string; center: string; right: string };
export type HeaderFooter = { header: BandTexts; footer: BandTexts; firstPage: boolean };

export const headerFooterMapName = 'headerFooter';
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

export function readHeaderFooter(doc: Y.Doc): HeaderFooter | null {
  const map = doc.getMap<unknown>(headerFooterMapName);
  return parseHeaderFooter({ header: map.get('header'), footer: map.get('footer'), firstPage: map.get('firstPage') });
}

/** Opens the screenplay's shared document for a moment, reads the setting and releases it. */
export async function loadHeaderFooter(storage: YStorage, projectId: string, documentId: string): Promise<HeaderFooter | null> {
  const ready = await openYDoc(storage, projectId, documentDocName(documentId));
  try {
    return readHeaderFooter(ready.doc);
  } finally {
    ready.release();
  }
}

export const headerFooterFields = ['page', 'pages', 'title', 'date', 'revision'] as const;
export type HeaderFooterField = (typeof headerFooterFields)[number];
export type FieldValues = Record<HeaderFooterField, string>;

/** One placed piece of a band: `line` 0 to 2, `column` from the left edge of the text area. */
export type BandLine = { line: number; column: number; text: string };
export type PageBands = { header: BandLine[]; footer: BandLine[] };

const fieldPattern = /\{([a-z]+)\}/g;
const isField = (name: string): name is HeaderFooterField => (headerFooterFields as readonly string[]).includes(name);

/** Replaces each field by its value, folds tabs and line breaks into one blank and trims. */
export function expandSlot(text: string, values: FieldValues): string {
  return text
    .replace(fieldPattern, (whole, name: string) => (isField(name) ? values[name] : whole))
    .replace(/[\t\r\n]+/g, ' ')
    .trim();
}

const bandLineLimit = 3;
const pieceGap = 2;

/** Places the three expanded parts on at most three lines, moving a piece down while it crowds another. */
export function layoutBand(texts: BandTexts, width: number): BandLine[] {
  const placed: BandLine[] = [];
  const free = (line: number, column: number, length: number) =>
    placed.every(
      (other) =>
        other.line !== line || column + length + pieceGap <= other.column || other.column + other.text.length + pieceGap <= column,
    );
  for (const part of ['left', 'center', 'right'] as const) {
    const text = texts[part];
    if (text === '') continue;
    const pieces = text.length <= width ? [text] : wrapText(text, width).filter((piece) => piece !== '');
    let line = 0;
    for (const piece of pieces) {
      const column =
        part === 'left' ? 0 : part === 'center' ? Math.floor((width - piece.length) / 2) : width - piece.length;
      while (line < bandLineLimit && !free(line, column, piece.length)) line += 1;
      placed.push({ line, column, text: piece });
      line += 1;
    }
  }
  return placed
    .filter((piece) => piece.line < bandLineLimit)
    .sort((a, b) => a.line - b.line || a.column - b.column);
}

export function pageBands(setting: HeaderFooter, page: number, values: FieldValues, width: number): PageBands {
  if (page <= 1 && !setting.firstPage) return { header: [], footer: [] };
  const expand = (band: BandTexts): BandTexts => ({
    left: expandSlot(band.left, values),
    center: expandSlot(band.center, values),
    right: expandSlot(band.right, values),
  });
  return { header: layoutBand(expand(setting.header), width), footer: layoutBand(expand(setting.footer), width) };
}

export type PageRecord = { label: string; pages: number; round?: number | undefined; date: string };

export function fieldValues(meta: ScreenplayMeta, record: PageRecord): FieldValues {
  let revision = '';
  if (record.round !== undefined && record.round > 0) {
    const listed = meta.revisions?.rounds.find((entry) => entry.round === record.round);
    revision = revisionLine(record.round, listed?.date ?? '', meta.language);
  }
  return {
    page: record.label,
    pages: String(record.pages),
    title: meta.titlePage.title.trim(),
    date: formatRevisionDate(record.date, meta.language),
    revision,
  };
}
