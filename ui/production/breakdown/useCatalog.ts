/**
 * The breakdown catalogue of one project for a view: the read elements while the project document
 * is open (null until then), one lookup built per change and shared by the caller's functions, and
 * the writes, each one transaction. While the document is not open the lookup knows nothing and
 * the writes do nothing.
 */
import { useMemo } from 'react';
import type * as Y from 'yjs';
import { useProjectDoc } from '../../documents/projectDoc';
import type { BreakdownCategory } from '../../screenplay/contentSchema';
import {
  catalogLookup,
  emptyCatalogLookup,
  findOrCreate,
  mergeElements,
  observeCatalog,
  readCatalog,
  removeElement,
  updateElement,
  type CatalogElement,
  type CatalogLookup,
  type ElementPatch,
  type FindOrCreateResult,
} from './catalog';

export type Catalog = {
  elements: CatalogElement[] | null;
  lookup: CatalogLookup;
  error: string | null;
  findOrCreate: (category: BreakdownCategory, name: string) => FindOrCreateResult;
  update: (id: string, patch: ElementPatch) => void;
  /** False when the merge was refused or the catalogue is not open. */
  merge: (fromId: string, intoId: string) => boolean;
  remove: (id: string) => void;
};

export function useCatalog(projectId: string | null | undefined): Catalog {
  const { data, doc, error } = useProjectDoc(projectId, readCatalog, observeCatalog);
  const lookup = useMemo(() => (data === null ? emptyCatalogLookup : catalogLookup(data)), [data]);
  return useMemo(() => {
    const open = (change: (target: Y.Doc) => void) => {
      if (doc) change(doc);
    };
    return {
      elements: data,
      lookup,
      error,
      findOrCreate: (category, name) => (doc ? findOrCreate(doc, category, name) : { id: null, refused: 'notOpen' }),
      update: (id, patch) => open((target) => updateElement(target, id, patch)),
      merge: (fromId, intoId) => (doc ? mergeElements(doc, fromId, intoId) : false),
      remove: (id) => open((target) => removeElement(target, id)),
    };
  }, [data, doc, error, lookup]);
}
