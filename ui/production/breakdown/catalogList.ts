/**
 * The catalogue view's list: every listed element with its usage, then the names that scenes list
 * but the catalogue does not know, filtered by the search and sectioned by category.
 */
import type { BreakdownCategory } from '../../screenplay/contentSchema';
import { categoryPosition, elementNameKey, type CatalogElement, type CatalogLookup, type ElementUsage } from './catalog';

export type CatalogEntry = { key: string; category: BreakdownCategory; name: string; element: CatalogElement | null; usage: ElementUsage | null };

const collator = new Intl.Collator('de', { sensitivity: 'base' });

export function catalogEntries(lookup: CatalogLookup, usage: ReadonlyMap<string, ElementUsage>, query: string): CatalogEntry[] {
  const entries: CatalogEntry[] = lookup.elements.map((element) => ({ key: element.id, category: element.category, name: element.name, element, usage: usage.get(element.id) ?? null }));
  for (const [key, used] of usage) {
    if (used.item.element === null) entries.push({ key, category: used.item.category, name: used.item.name, element: null, usage: used });
  }
  const needle = elementNameKey(query);
  const shown =
    needle === ''
      ? entries
      : entries.filter((entry) => elementNameKey(entry.name).includes(needle) || (entry.element?.aliases.some((alias) => elementNameKey(alias).includes(needle)) ?? false));
  return shown.sort((a, b) => categoryPosition(a.category) - categoryPosition(b.category) || collator.compare(a.name, b.name));
}
