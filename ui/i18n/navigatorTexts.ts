/** Texts of the scene navigator. */
import type { SameKeys, TextGroup } from './table';

export const navigatorGerman = {
  title: 'Szenen',
  results: '{{count}} von {{total}}',
  search: 'Szenen durchsuchen',
  searchPlaceholder: 'Nummer, Ort, Figur …',
  clear: 'Suche löschen',
  empty: 'Noch keine Szenen. Beginne eine Zeile mit INT. oder EXT.',
  noResults: 'Keine passende Szene.',
  untitled: 'Ohne Ortsangabe',
  current: 'aktuelle Szene',
  move: 'Szene {{number}} verschieben',
  page: 'S. {{page}}',
  pageHint: 'Beginnt auf Seite {{page}}',
  lengthHint_one: 'Länge {{length}} Seite',
  lengthHint_other: 'Länge {{length}} Seiten',
} as const satisfies TextGroup;

export const navigatorEnglish: SameKeys<typeof navigatorGerman> = {
  title: 'Scenes',
  results: '{{count}} of {{total}}',
  search: 'Search scenes',
  searchPlaceholder: 'Number, place, character …',
  clear: 'Clear search',
  empty: 'No scenes yet. Start a line with INT. or EXT.',
  noResults: 'No matching scene.',
  untitled: 'No location',
  current: 'current scene',
  move: 'Move scene {{number}}',
  page: 'p. {{page}}',
  pageHint: 'Starts on page {{page}}',
  lengthHint_one: 'Length {{length}} page',
  lengthHint_other: 'Length {{length}} pages',
};
