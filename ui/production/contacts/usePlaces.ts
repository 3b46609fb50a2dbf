/**
 * The places' records and the locations of one project for a view, while the project document is
 * open (null until then), and their writers, each one transaction. While the document is not open
 * the writers do nothing and `addSite` answers nothing.
 */
import { useMemo } from 'react';
import type * as Y from 'yjs';
import { useProjectDoc } from '../../documents/projectDoc';
import {
  addSite,
  deleteSite,
  observePlaces,
  placeAtNewSite,
  readPlaces,
  setPlaceField,
  setPlacePhotos,
  setPlaceSite,
  setSiteField,
  setSitePhotos,
  type PlacesData,
  type SiteField,
} from './places';

export type Places = {
  data: PlacesData | null;
  error: string | null;
  setPlaceField: (key: string, field: 'description' | 'notes', value: string) => void;
  setPlacePhotos: (key: string, photos: readonly string[]) => void;
  setPlaceSite: (key: string, siteId: string | null) => void;
  addSite: (name: string) => string | null;
  /** A new location for the place, named by the typed text or the place; null when none was made. */
  placeAtNewSite: (key: string, typed: string, placeName: string) => string | null;
  setSiteField: (id: string, field: SiteField, value: string) => void;
  setSitePhotos: (id: string, photos: readonly string[]) => void;
  deleteSite: (id: string) => void;
};

export function usePlaces(projectId: string | null | undefined): Places {
  const { data, doc, error } = useProjectDoc(projectId, readPlaces, observePlaces);
  return useMemo(() => {
    const open = (change: (target: Y.Doc) => void) => {
      if (doc) change(doc);
    };
    return {
      data,
      error,
      setPlaceField: (key, field, value) => open((target) => setPlaceField(target, key, field, value)),
      setPlacePhotos: (key, photos) => open((target) => setPlacePhotos(target, key, photos)),
      setPlaceSite: (key, siteId) => open((target) => setPlaceSite(target, key, siteId)),
      addSite: (name) => (doc ? addSite(doc, name) : null),
      placeAtNewSite: (key, typed, placeName) => (doc ? placeAtNewSite(doc, key, typed, placeName) : null),
      setSiteField: (id, field, value) => open((target) => setSiteField(target, id, field, value)),
      setSitePhotos: (id, photos) => open((target) => setSitePhotos(target, id, photos)),
      deleteSite: (id) => open((target) => deleteSite(target, id)),
    };
  }, [data, doc, error]);
}
