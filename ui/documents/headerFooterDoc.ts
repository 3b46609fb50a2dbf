/**
 * The header and footer setting in a screenplay's shared document: the map "headerFooter" with
 * the keys "header", "footer" and "firstPage"; no key at all means no setting. Reading goes
 * through `parseHeaderFooter` and never throws.
 */
import type * as Y from 'yjs';
import { parseHeaderFooter, type HeaderFooter } from '../screenplay/headerFooter';
import type { ScreenplayMeta } from '../screenplay/contentSchema';
import { documentDocName, openYDoc } from './documentRegistry';
import type { YStorage } from './yDocPersistence';

export const headerFooterMapName = 'headerFooter';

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

export function writeHeaderFooter(doc: Y.Doc, setting: HeaderFooter | null): void {
  const map = doc.getMap<unknown>(headerFooterMapName);
  doc.transact(() => {
    if (setting === null) {
      for (const key of [...map.keys()]) map.delete(key);
      return;
    }
    map.set('header', { ...setting.header });
    map.set('footer', { ...setting.footer });
    map.set('firstPage', setting.firstPage);
  });
}

export function observeHeaderFooter(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(headerFooterMapName);
  const observer = () => listener();
  map.observe(observer);
  return () => map.unobserve(observer);
}

/** What the page view reads of a document's header and footer and its metadata. */
export type HeaderFooterSheets = {
  headerFooter(): HeaderFooter | null;
  meta(): ScreenplayMeta;
  subscribe(listener: () => void): () => void;
};

export type MetaSource = {
  getState(): { meta: ScreenplayMeta };
  subscribe(listener: (state: { meta: ScreenplayMeta }, previous: { meta: ScreenplayMeta }) => void): () => void;
};

export function headerFooterSheets(doc: Y.Doc, session: MetaSource): HeaderFooterSheets {
  return {
    headerFooter: () => readHeaderFooter(doc),
    meta: () => session.getState().meta,
    subscribe(listener) {
      const stopMap = observeHeaderFooter(doc, listener);
      const stopMeta = session.subscribe((state, previous) => {
        if (state.meta !== previous.meta && readHeaderFooter(doc) !== null) listener();
      });
      return () => {
        stopMap();
        stopMeta();
      };
    },
  };
}
