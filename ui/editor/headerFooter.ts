/**
 * The header and footer setting of a screenplay: three parts per band and whether the bands also
 * print on page 1. Stored in the map "headerFooter" of the screenplay's shared document; no key
 * at all means no setting (the standard page number and revision line). Reading never throws:
 * values of the wrong type read as empty parts or as no setting, parts are cut to 200 characters.
 */
import type * as Y from 'yjs';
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
