/**
 * Places and locations: the places gathered from the scene headings under one key per spelling,
 * the places' own records (map `places`: description, notes, photos, the location) and the
 * locations where they are shot (map `sites`), read defensively and written one transaction each.
 */
import * as Y from 'yjs';
import { newUuidV7 } from '../../screenplay/ids';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import { applied } from '../applied';

export const placesMapName = 'places';
export const sitesMapName = 'sites';
export const placeLimits = { sites: 1000, text: 20_000, short: 200, photos: 24, siteRef: 64 } as const;

/** The location text trimmed, white space runs made one blank, upper-cased in the locale. */
export const placeKey = (location: string, locale: string): string => location.trim().replace(/\s+/gu, ' ').toLocaleUpperCase(locale);

export type PlaceScene = { documentId: string; sceneId: string; number: string };
export type PlaceUse = { key: string; name: string; settings: string[]; times: string[]; scenes: PlaceScene[]; eighths: number };
export type PlaceScript = { documentId: string; mark: string; scenes: readonly Pick<SceneEntry, 'id' | 'number' | 'heading' | 'eighths'>[] };

/** One entry per place key, in the order the keys first occur. */
export function gatherPlaces(scripts: readonly PlaceScript[], locale: string): Map<string, PlaceUse> {
  const places = new Map<string, PlaceUse>();
  for (const script of scripts) {
    for (const scene of script.scenes) {
      const location = scene.heading.location.trim();
      if (location === '') continue;
      const key = placeKey(location, locale);
      let use = places.get(key);
      if (use === undefined) {
        use = { key, name: location, settings: [], times: [], scenes: [], eighths: 0 };
        places.set(key, use);
      }
      const prefix = scene.heading.prefix ?? '';
      if (prefix !== '' && !use.settings.includes(prefix)) use.settings.push(prefix);
      if (scene.heading.time !== '' && !use.times.includes(scene.heading.time)) use.times.push(scene.heading.time);
      use.scenes.push({ documentId: script.documentId, sceneId: scene.id, number: script.mark === '' ? scene.number : `${script.mark}.${scene.number}` });
      use.eighths += scene.eighths;
    }
  }
  return places;
}

export type PlaceInfo = { key: string; siteId: string | null; description: string; notes: string; photos: string[] };
export const siteFields = ['name', 'address', 'contact', 'phone', 'hospital', 'parking', 'notes'] as const;
export type SiteField = (typeof siteFields)[number];
export type Site = { id: string; photos: string[] } & Record<SiteField, string>;
export type PlacesData = { places: Map<string, PlaceInfo>; sites: Site[] };

const textOf = (value: unknown, max: number) => (typeof value === 'string' ? value.slice(0, max) : '');
const photosOf = (value: unknown): string[] =>
  value instanceof Y.Array || Array.isArray(value)
    ? (value instanceof Y.Array ? value.toArray() : value).filter((item): item is string => typeof item === 'string' && item.length > 0).slice(0, placeLimits.photos)
    : [];
const shortField = (field: SiteField) => field === 'name' || field === 'phone';

const collator = new Intl.Collator('de');

export function readPlaces(doc: Y.Doc): PlacesData {
  const sites: Site[] = [];
  doc.getMap<unknown>(sitesMapName).forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    const site = { id, photos: photosOf(value.get('photos')) } as Site;
    for (const field of siteFields) site[field] = textOf(value.get(field), shortField(field) ? placeLimits.short : placeLimits.text);
    sites.push(site);
  });
  sites.sort((a, b) => collator.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const known = new Set(sites.map((site) => site.id));
  const places = new Map<string, PlaceInfo>();
  doc.getMap<unknown>(placesMapName).forEach((value, key) => {
    if (!(value instanceof Y.Map)) return;
    const siteId = textOf(value.get('siteId'), placeLimits.siteRef);
    places.set(key, {
      key,
      siteId: known.has(siteId) ? siteId : null,
      description: textOf(value.get('description'), placeLimits.text),
      notes: textOf(value.get('notes'), placeLimits.text),
      photos: photosOf(value.get('photos')),
    });
  });
  return { places, sites };
}

export function observePlaces(doc: Y.Doc, listener: () => void): () => void {
  const maps = [doc.getMap<unknown>(placesMapName), doc.getMap<unknown>(sitesMapName)];
  const observer = () => listener();
  for (const map of maps) map.observeDeep(observer);
  return () => {
    for (const map of maps) map.unobserveDeep(observer);
  };
}

/** The place's record, made in the running transaction when it has none. */
function placeRecord(doc: Y.Doc, key: string): Y.Map<unknown> {
  const map = doc.getMap<unknown>(placesMapName);
  const known = map.get(key);
  if (known instanceof Y.Map) return known as Y.Map<unknown>;
  const record = new Y.Map<unknown>();
  map.set(key, record);
  return record;
}

export function setPlaceField(doc: Y.Doc, key: string, field: 'description' | 'notes', value: string): boolean {
  return applied(doc, () => placeRecord(doc, key).set(field, value.slice(0, placeLimits.text)));
}

export function setPlacePhotos(doc: Y.Doc, key: string, photos: readonly string[]): boolean {
  return applied(doc, () => placeRecord(doc, key).set('photos', Y.Array.from(photos.slice(0, placeLimits.photos))));
}

export function setPlaceSite(doc: Y.Doc, key: string, siteId: string | null): boolean {
  return applied(doc, () => {
    const record = placeRecord(doc, key);
    if (siteId === null) record.delete('siteId');
    else record.set('siteId', siteId);
  });
}

/** The new location's id, or null at 1000 locations. */
export function addSite(doc: Y.Doc, name: string): string | null {
  const map = doc.getMap<unknown>(sitesMapName);
  if (map.size >= placeLimits.sites) return null;
  const id = newUuidV7();
  doc.transact(() => {
    const site = new Y.Map<unknown>();
    map.set(id, site);
    site.set('name', name.trim().slice(0, placeLimits.short));
  });
  return id;
}

function storedSite(doc: Y.Doc, id: string): Y.Map<unknown> | null {
  const value = doc.getMap<unknown>(sitesMapName).get(id);
  return value instanceof Y.Map ? (value as Y.Map<unknown>) : null;
}

export function setSiteField(doc: Y.Doc, id: string, field: SiteField, value: string): boolean {
  const site = storedSite(doc, id);
  if (site === null || !(siteFields as readonly string[]).includes(field)) return false;
  return applied(doc, () => site.set(field, value.slice(0, shortField(field) ? placeLimits.short : placeLimits.text)));
}

export function setSitePhotos(doc: Y.Doc, id: string, photos: readonly string[]): boolean {
  const site = storedSite(doc, id);
  if (site === null) return false;
  return applied(doc, () => site.set('photos', Y.Array.from(photos.slice(0, placeLimits.photos))));
}

/** Deletes the location and takes it off every place that named it, in one transaction. */
export function deleteSite(doc: Y.Doc, id: string): boolean {
  return applied(doc, () => {
    doc.getMap<unknown>(sitesMapName).delete(id);
    doc.getMap<unknown>(placesMapName).forEach((value) => {
      if (value instanceof Y.Map && value.get('siteId') === id) value.delete('siteId');
    });
  });
}

/**
 * The place from its view: creates a location named by the typed text (or the place's name when
 * blank) and assigns the place to it; at 1000 locations nothing changes and the answer is null.
 */
export function placeAtNewSite(doc: Y.Doc, key: string, typed: string, placeName: string): string | null {
  const id = addSite(doc, typed.trim() === '' ? placeName : typed);
  if (id !== null) setPlaceSite(doc, key, id);
  return id;
}

export type PlaceEntry = { key: string; name: string; use: PlaceUse | null; info: PlaceInfo | null };

const holdsSomething = (info: PlaceInfo) => info.description !== '' || info.notes !== '' || info.photos.length > 0 || info.siteId !== null;

/** Every gathered place with its record, and records without scenes that still hold something, by name. */
export function placeEntries(gathered: ReadonlyMap<string, PlaceUse>, data: PlacesData): PlaceEntry[] {
  const entries: PlaceEntry[] = [...gathered.values()].map((use) => ({ key: use.key, name: use.name, use, info: data.places.get(use.key) ?? null }));
  for (const info of data.places.values()) if (!gathered.has(info.key) && holdsSomething(info)) entries.push({ key: info.key, name: info.key, use: null, info });
  return entries.sort((a, b) => collator.compare(a.name, b.name));
}

/** One section per location with matching entries, in the locations' order, then those without. */
export function placeSections(entries: readonly PlaceEntry[], sites: readonly Site[], query: string): { site: Site | null; entries: PlaceEntry[] }[] {
  const needle = query.trim().toLocaleLowerCase('de');
  const shown = needle === '' ? entries : entries.filter((entry) => entry.name.toLocaleLowerCase('de').includes(needle));
  const sections = sites
    .map((site) => ({ site: site as Site | null, entries: shown.filter((entry) => entry.info?.siteId === site.id) }))
    .filter((section) => section.entries.length > 0);
  const without = shown.filter((entry) => entry.info?.siteId == null);
  return without.length > 0 ? [...sections, { site: null, entries: without }] : sections;
}
