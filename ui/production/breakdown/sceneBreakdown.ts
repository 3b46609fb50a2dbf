/**
 * Changes of a scene's breakdown lists as the inspector makes them: taking an item out (its
 * listed names, whatever spelling resolves to it) and listing a name once per element.
 */
import { breakdownCategories, type Breakdown, type BreakdownCategory } from '../../screenplay/contentSchema';
import { cleanElementName, elementNameKey, type CatalogLookup, type SceneItem } from './catalog';

/** A category's list holds at most this many names. */
export const listedNamesMax = 200;

/** The lists in category order, only the non-empty ones; null when none is left. */
function compact(lists: Partial<Record<BreakdownCategory, string[]>>): Breakdown | null {
  const kept: Partial<Record<BreakdownCategory, string[]>> = {};
  for (const category of breakdownCategories) {
    const names = lists[category];
    if (names !== undefined && names.length > 0) kept[category] = names;
  }
  return Object.keys(kept).length === 0 ? null : kept;
}

/** Whether a listed name stands for the item: the same element, or the same name key for a loose name. */
function namesItem(name: string, category: BreakdownCategory, item: Pick<SceneItem, 'element' | 'name'>, lookup: CatalogLookup): boolean {
  const element = lookup.byName(category, cleanElementName(name));
  if (item.element !== null) return element?.id === item.element.id;
  return element === null && elementNameKey(name) === elementNameKey(item.name);
}

/** The breakdown without the item's names in its category. */
export function withoutItem(breakdown: Breakdown | undefined, item: SceneItem, lookup: CatalogLookup): Breakdown | null {
  const lists: Partial<Record<BreakdownCategory, string[]>> = { ...breakdown };
  const names = lists[item.category];
  if (names !== undefined) lists[item.category] = names.filter((name) => !namesItem(name, item.category, item, lookup));
  return compact(lists);
}

/**
 * The breakdown with the name appended to its category's list, or null when nothing changes: an
 * empty name, a name of an element the list already holds (or, without element, the same name
 * key), or a full list.
 */
export function withListedName(breakdown: Breakdown | undefined, category: BreakdownCategory, name: string, lookup: CatalogLookup): Breakdown | null {
  const clean = cleanElementName(name);
  if (clean === '') return null;
  const names = breakdown?.[category] ?? [];
  const item = { element: lookup.byName(category, clean), name: clean };
  if (names.length >= listedNamesMax || names.some((listed) => namesItem(listed, category, item, lookup))) return null;
  return compact({ ...breakdown, [category]: [...names, clean] });
}

/** The scene's mark ids that resolve to the item's element, in order. */
export function tagsOfItem(tags: readonly string[], item: SceneItem, lookup: CatalogLookup): string[] {
  if (item.element === null) return [];
  const id = item.element.id;
  return tags.filter((tag) => lookup.byId(tag)?.id === id);
}
