/**
 * Filtering of the palette's entries by the typed query: every term must occur in the entry's
 * label (followed by its keywords), with case and accents ignored as a base-strength collation
 * would.
 */
import type { PaletteEntry, PaletteGroup } from './types';

/** The query trimmed and cut at blanks; empty terms are dropped. */
export function queryTerms(query: string): string[] {
  return query
    .trim()
    .split(' ')
    .filter((term) => term !== '');
}

/**
 * Text folded to its base letters: lower case, "ß" as "ss", combining marks removed, and the
 * ligatures and letters that base strength counts as their plain forms.
 */
export function foldText(text: string, locale?: string): string {
  return text
    .toLocaleLowerCase(locale)
    .normalize('NFKD')
    .replace(/\p{M}/gu, '')
    .replace(/ß/g, 'ss')
    .replace(/æ/g, 'ae')
    .replace(/œ/g, 'oe')
    .replace(/ø/g, 'o')
    .replace(/đ/g, 'd')
    .replace(/ł/g, 'l');
}

export function searchedText(entry: Pick<PaletteEntry, 'label' | 'keywords'>): string {
  return entry.keywords ? `${entry.label} ${entry.keywords}` : entry.label;
}

export function entryMatches(entry: Pick<PaletteEntry, 'label' | 'keywords'>, terms: readonly string[], locale?: string): boolean {
  if (terms.length === 0) return true;
  const text = foldText(searchedText(entry), locale);
  return terms.every((term) => text.includes(foldText(term, locale)));
}

/** The group whose entry searches the project for the query: it matches every query. */
const projectSearchGroup = 'search';

/**
 * The groups with the entries the query keeps; groups left empty disappear. The project search
 * matches whatever is typed, so it follows the entries that match: Enter runs the command the
 * query names, not a search for its letters.
 */
export function filterGroups(groups: readonly PaletteGroup[], query: string, locale?: string): PaletteGroup[] {
  const terms = queryTerms(query);
  const kept = groups.flatMap((group) => {
    const entries = group.entries.filter((entry) => entryMatches(entry, terms, locale));
    return entries.length === 0 ? [] : [{ ...group, entries }];
  });
  const search = kept.filter((group) => group.id === projectSearchGroup);
  return [...kept.filter((group) => group.id !== projectSearchGroup), ...search];
}
