/**
 * The breakdown catalogue in the project's shared document: the map `elements` (id → nested map
 * with category, name, aliases, description, notes, photos and an optional redirect), read
 * defensively whatever a peer stored, the lookup that resolves redirects and earlier names, and
 * the writes that find or create an element and change its texts.
 */
import * as Y from 'yjs';
import { breakdownCategories, type BreakdownCategory } from '../screenplay/contentSchema';
import { newUuidV7 } from '../screenplay/ids';

export const elementsMapName = 'elements';
export const catalogLimits = { entries: 5000, name: 120, aliases: 50, photos: 24, text: 20_000, chain: 16, redirect: 64 } as const;

export type CatalogElement = {
  id: string;
  category: BreakdownCategory;
  name: string;
  aliases: string[];
  description: string;
  notes: string;
  photos: string[];
  mergedInto: string | null;
};

const collapse = (name: string) => name.trim().replace(/\s+/gu, ' ');

/** Trimmed, white space runs made one blank, cut to 120 characters. */
export const cleanElementName = (name: string): string => Array.from(collapse(name)).slice(0, catalogLimits.name).join('');

/** Two names are one name when their keys are equal. */
export const elementNameKey = (name: string): string => collapse(name).toLowerCase();

const isCategory = (value: unknown): value is BreakdownCategory => typeof value === 'string' && (breakdownCategories as readonly string[]).includes(value);
const textOf = (value: unknown, max: number) => (typeof value === 'string' ? value.slice(0, max) : '');
const textItems = (value: unknown, max: number): string[] =>
  value instanceof Y.Array || Array.isArray(value)
    ? (value instanceof Y.Array ? value.toArray() : value).filter((item): item is string => typeof item === 'string' && item.length > 0).slice(0, max)
    : [];

function readElement(id: string, value: unknown): CatalogElement | null {
  if (!(value instanceof Y.Map)) return null;
  const category = value.get('category');
  const name = cleanElementName(textOf(value.get('name'), catalogLimits.text));
  if (!isCategory(category) || name === '') return null;
  const redirect = textOf(value.get('mergedInto'), catalogLimits.redirect);
  return {
    id,
    category,
    name,
    aliases: textItems(value.get('aliases'), catalogLimits.aliases).map(cleanElementName),
    description: textOf(value.get('description'), catalogLimits.text),
    notes: textOf(value.get('notes'), catalogLimits.text),
    photos: textItems(value.get('photos'), catalogLimits.photos),
    mergedInto: redirect === '' || redirect === id ? null : redirect,
  };
}

/** The readable elements, in the map's own order. */
export function readCatalog(doc: Y.Doc): CatalogElement[] {
  const elements: CatalogElement[] = [];
  doc.getMap<unknown>(elementsMapName).forEach((value, id) => {
    const element = readElement(id, value);
    if (element !== null) elements.push(element);
  });
  return elements;
}

export type CatalogLookup = {
  elements: CatalogElement[];
  byId(id: string): CatalogElement | null;
  byName(category: BreakdownCategory, name: string): CatalogElement | null;
};

const collator = new Intl.Collator('de', { sensitivity: 'base' });

export function catalogLookup(read: readonly CatalogElement[]): CatalogLookup {
  const all = new Map(read.map((element) => [element.id, element]));
  const byId = (id: string): CatalogElement | null => {
    let element = all.get(id) ?? null;
    for (let step = 0; element?.mergedInto != null && step < catalogLimits.chain; step++) element = all.get(element.mergedInto) ?? null;
    return element === null || element.mergedInto !== null ? null : element;
  };
  const order = (category: BreakdownCategory) => breakdownCategories.indexOf(category);
  const elements = read
    .filter((element) => element.mergedInto === null)
    .sort((a, b) => order(a.category) - order(b.category) || collator.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const names = new Map<string, CatalogElement>();
  const key = (category: string, name: string) => `${category}:${elementNameKey(name)}`;
  for (const element of elements) names.set(key(element.category, element.name), element);
  for (const element of read) {
    const target = byId(element.id);
    if (target === null) continue;
    for (const name of [element.name, ...element.aliases]) {
      const at = key(element.category, name);
      if (!names.has(at)) names.set(at, target);
    }
  }
  return { elements, byId, byName: (category, name) => names.get(key(category, name)) ?? null };
}

/** The id of the element known by that name, or of a new one; none for an empty name or a full catalogue. */
export function findOrCreateElement(doc: Y.Doc, category: BreakdownCategory, name: string): string | null {
  const clean = cleanElementName(name);
  if (clean === '') return null;
  const known = catalogLookup(readCatalog(doc)).byName(category, clean);
  if (known !== null) return known.id;
  const map = doc.getMap<unknown>(elementsMapName);
  if (map.size >= catalogLimits.entries) return null;
  const id = newUuidV7();
  doc.transact(() => {
    const element = new Y.Map<unknown>();
    map.set(id, element);
    element.set('category', category);
    element.set('name', clean);
  });
  return id;
}

/** Writes an element's description, cut to 20,000 characters, when it differs; an unknown id is ignored. */
export function setElementDescription(doc: Y.Doc, id: string, description: string): void {
  const element = doc.getMap<unknown>(elementsMapName).get(id);
  const value = description.slice(0, catalogLimits.text);
  if (element instanceof Y.Map && element.get('description') !== value) doc.transact(() => element.set('description', value));
}
