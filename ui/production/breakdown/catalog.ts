/**
 * The breakdown catalogue in the project's shared document: the map `elements` (id → nested map
 * with category, name, aliases, description, notes, photos and an optional redirect), read
 * defensively whatever a peer stored, the lookup that resolves redirects and earlier names, the
 * writes (find or create, update, merge, remove; each one transaction) and what a scene needs.
 */
import * as Y from 'yjs';
import { jointCueNames } from '../../screenplay/cast';
import { breakdownCategories, type BreakdownCategory } from '../../screenplay/contentSchema';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import { newUuidV7 } from '../../screenplay/ids';
import { applied } from '../applied';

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

/** Calls `listener` after every change of the catalogue, nested fields included. */
export function observeCatalog(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(elementsMapName);
  const observer = () => listener();
  map.observeDeep(observer);
  return () => map.unobserveDeep(observer);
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

/** The category's place in the fixed order, from 0; anything else sorts after all of them. */
export const categoryPosition = (category: string): number => {
  const at = (breakdownCategories as readonly string[]).indexOf(category);
  return at < 0 ? breakdownCategories.length : at;
};

const byCategoryAndName = (a: { category: string; name: string }, b: { category: string; name: string }) =>
  categoryPosition(a.category) - categoryPosition(b.category) || collator.compare(a.name, b.name);

export function catalogLookup(read: readonly CatalogElement[]): CatalogLookup {
  const all = new Map(read.map((element) => [element.id, element]));
  const byId = (id: string): CatalogElement | null => {
    let element = all.get(id) ?? null;
    for (let step = 0; element?.mergedInto != null && step < catalogLimits.chain; step++) element = all.get(element.mergedInto) ?? null;
    return element === null || element.mergedInto !== null ? null : element;
  };
  const elements = read
    .filter((element) => element.mergedInto === null)
    .sort((a, b) => byCategoryAndName(a, b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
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

/** The lookup while the catalogue is not open: it knows nothing. */
export const emptyCatalogLookup: CatalogLookup = catalogLookup([]);

/**
 * The element known by that name, a new one, or the reason nothing was created: an empty name,
 * or a catalogue that holds 5000 entries already (which a view shows as a notice).
 */
export type FindOrCreateResult = { id: string; created: boolean } | { id: null; refused: FindOrCreateRefusal };
/** `notOpen` is the store's answer while the project document is not open. */
export type FindOrCreateRefusal = 'emptyName' | 'catalogFull' | 'notOpen';

export function findOrCreate(doc: Y.Doc, category: BreakdownCategory, name: string): FindOrCreateResult {
  const clean = cleanElementName(name);
  if (clean === '') return { id: null, refused: 'emptyName' };
  const known = catalogLookup(readCatalog(doc)).byName(category, clean);
  if (known !== null) return { id: known.id, created: false };
  const map = doc.getMap<unknown>(elementsMapName);
  if (map.size >= catalogLimits.entries) return { id: null, refused: 'catalogFull' };
  const id = newUuidV7();
  doc.transact(() => {
    const element = new Y.Map<unknown>();
    map.set(id, element);
    element.set('category', category);
    element.set('name', clean);
  });
  return { id, created: true };
}

/** The id of the element known by that name, or of a new one; none for an empty name or a full catalogue. */
export function findOrCreateElement(doc: Y.Doc, category: BreakdownCategory, name: string): string | null {
  return findOrCreate(doc, category, name).id;
}

export type ElementPatch = Partial<Pick<CatalogElement, 'name' | 'category' | 'description' | 'notes' | 'photos'>>;

function storedElement(doc: Y.Doc, id: string): { map: Y.Map<unknown>; element: CatalogElement } | null {
  const map = doc.getMap<unknown>(elementsMapName).get(id);
  const element = readElement(id, map);
  return element === null ? null : { map: map as Y.Map<unknown>, element };
}

/** Names in order, without those whose key is empty or already taken; `taken` grows with them. */
function newNames(names: readonly string[], taken: Set<string>): string[] {
  const added: string[] = [];
  for (const name of names) {
    const key = elementNameKey(name);
    if (key === '' || taken.has(key)) continue;
    taken.add(key);
    added.push(cleanElementName(name));
  }
  return added;
}

// Aliases and photos are each written whole, so concurrent writers keep the last write.
const setList = (map: Y.Map<unknown>, key: string, items: readonly string[]) => map.set(key, Y.Array.from([...items]));

/**
 * Changes an element in one transaction; an id without a readable element is ignored. A new name
 * keeps the old one as an alias unless the two differ only in spacing or case.
 */
export function updateElement(doc: Y.Doc, id: string, patch: ElementPatch): boolean {
  const stored = storedElement(doc, id);
  if (stored === null) return false;
  const { map, element } = stored;
  return applied(doc, () => {
    const name = patch.name === undefined ? '' : cleanElementName(patch.name);
    if (name !== '' && name !== element.name) {
      const key = elementNameKey(name);
      const aliases = element.aliases.filter((alias) => elementNameKey(alias) !== key);
      const oldKey = elementNameKey(element.name);
      if (oldKey !== key && !aliases.some((alias) => elementNameKey(alias) === oldKey)) aliases.push(element.name);
      setList(map, 'aliases', aliases.slice(-catalogLimits.aliases));
      map.set('name', name);
    }
    if (patch.category !== undefined && isCategory(patch.category) && patch.category !== map.get('category')) map.set('category', patch.category);
    for (const field of ['description', 'notes'] as const) {
      const value = patch[field]?.slice(0, catalogLimits.text);
      if (value !== undefined && map.get(field) !== value) map.set(field, value);
    }
    if (patch.photos !== undefined) setList(map, 'photos', patch.photos.slice(0, catalogLimits.photos));
  });
}

/** Writes an element's description, cut to 20,000 characters, when it differs; an unknown id is ignored. */
export function setElementDescription(doc: Y.Doc, id: string, description: string): boolean {
  return updateElement(doc, id, { description });
}

/**
 * Makes `fromId` a redirect to `intoId`, which takes over its names as aliases, its description
 * when it has none and its photos. Refused (false) for equal ids, a missing element, or a target
 * that already resolves to the source, which would close a cycle. Notes stay with the source.
 */
export function mergeElements(doc: Y.Doc, fromId: string, intoId: string): boolean {
  if (fromId === intoId) return false;
  const from = storedElement(doc, fromId);
  const into = storedElement(doc, intoId);
  if (from === null || into === null) return false;
  if (catalogLookup(readCatalog(doc)).byId(intoId)?.id === fromId) return false;
  const target = into.element;
  const source = from.element;
  doc.transact(() => {
    const taken = new Set([elementNameKey(target.name), ...target.aliases.map(elementNameKey)]);
    const added = newNames([source.name, ...source.aliases], taken);
    if (added.length > 0) setList(into.map, 'aliases', [...target.aliases, ...added].slice(-catalogLimits.aliases));
    if (target.description === '' && source.description !== '') into.map.set('description', source.description);
    const photos = [...new Set([...target.photos, ...source.photos])].slice(0, catalogLimits.photos);
    if (photos.length > 0) setList(into.map, 'photos', photos);
    from.map.set('mergedInto', intoId);
  });
  return true;
}

/**
 * Deletes an element and the redirects that point straight at it, in one transaction. Marks in
 * the screenplays stay and count for no element any more.
 */
export function removeElement(doc: Y.Doc, id: string): boolean {
  const map = doc.getMap<unknown>(elementsMapName);
  if (!map.has(id)) return false;
  return applied(doc, () => {
    const redirects: string[] = [];
    map.forEach((value, key) => {
      if (value instanceof Y.Map && value.get('mergedInto') === id) redirects.push(key);
    });
    map.delete(id);
    for (const key of redirects) map.delete(key);
  });
}

/** What a scene needs: a catalogue element, or a listed name that no element knows. */
export type SceneItem = {
  /** The final element's id, or category, ":" and the name key for a loose name. */
  key: string;
  element: CatalogElement | null;
  category: BreakdownCategory;
  name: string;
  /** The scene's text carries a mark for it. */
  tagged: boolean;
  /** The scene's data lists it. */
  listed: boolean;
};

export type BreakdownScene = Pick<SceneEntry, 'tags' | 'meta'>;

/** The scene's marked and listed items, one per element or loose name, by category and then name. */
export function sceneBreakdownItems(scene: BreakdownScene, lookup: CatalogLookup): SceneItem[] {
  const items = new Map<string, SceneItem>();
  const add = (item: SceneItem) => {
    const known = items.get(item.key);
    if (known === undefined) items.set(item.key, item);
    else {
      known.tagged ||= item.tagged;
      known.listed ||= item.listed;
    }
  };
  const ofElement = (element: CatalogElement, tagged: boolean): SceneItem => ({
    key: element.id,
    element,
    category: element.category,
    name: element.name,
    tagged,
    listed: !tagged,
  });
  for (const id of scene.tags) {
    const element = lookup.byId(id);
    if (element !== null) add(ofElement(element, true));
  }
  const lists = scene.meta?.breakdown;
  if (lists !== undefined) {
    for (const category of breakdownCategories) {
      for (const listed of lists[category] ?? []) {
        const name = cleanElementName(listed);
        if (name === '') continue;
        const element = lookup.byName(category, name);
        add(element !== null ? ofElement(element, false) : { key: `${category}:${elementNameKey(name)}`, element: null, category, name, tagged: false, listed: true });
      }
    }
  }
  return [...items.values()].sort(byCategoryAndName);
}

const noNames: ReadonlySet<string> = new Set();

/**
 * The scene's characters, then its cast items upper-cased in the locale, each name once. A joint
 * cue of names in `spoken` counts as each of them.
 */
export function castOfScene(
  scene: BreakdownScene & Pick<SceneEntry, 'characters'>,
  lookup: CatalogLookup,
  locale: string,
  spoken: ReadonlySet<string> = noNames,
): string[] {
  const cast = new Set<string>();
  for (const name of scene.characters) for (const part of jointCueNames(name, spoken) ?? [name]) cast.add(part);
  for (const item of sceneBreakdownItems(scene, lookup)) {
    if (item.category === 'cast') cast.add(item.name.toLocaleUpperCase(locale));
  }
  return [...cast];
}

/** A screenplay as the usage reads it: its document, its mark (may be empty) and its scenes. */
export type UsageScript = { documentId: string; mark: string; scenes: readonly (BreakdownScene & Pick<SceneEntry, 'id' | 'number'>)[] };
export type UsageScene = { documentId: string; sceneId: string; number: string };
export type ElementUsage = { item: SceneItem; scenes: UsageScene[] };

/** For every item key, the item as the first scene that has it found it, and the scenes that have it, in order. */
export function elementUsage(scripts: readonly UsageScript[], lookup: CatalogLookup): Map<string, ElementUsage> {
  const usage = new Map<string, ElementUsage>();
  for (const script of scripts) {
    for (const scene of script.scenes) {
      const at: UsageScene = { documentId: script.documentId, sceneId: scene.id, number: script.mark === '' ? scene.number : `${script.mark}.${scene.number}` };
      for (const item of sceneBreakdownItems(scene, lookup)) {
        const known = usage.get(item.key);
        if (known === undefined) usage.set(item.key, { item, scenes: [at] });
        else known.scenes.push(at);
      }
    }
  }
  return usage;
}

/** Every stored element id, redirects included, to the category of the element it resolves to. */
export function tagCategories(read: readonly CatalogElement[], lookup: CatalogLookup): Map<string, BreakdownCategory> {
  const categories = new Map<string, BreakdownCategory>();
  for (const element of read) {
    const target = lookup.byId(element.id);
    if (target !== null) categories.set(element.id, target.category);
  }
  return categories;
}
