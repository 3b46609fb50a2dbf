/** Texts of the project search dialog. */
import type { SameKeys, TextGroup } from './table';

export const projectSearchGerman = {
  title: 'Im Projekt suchen',
  field: 'Suchen nach',
  placeholder: 'Wort oder Satz …',
  caseSensitive: 'Groß- und Kleinschreibung beachten',
  wholeWord: 'Nur ganze Wörter',
  loading: 'Die Drehbücher werden gelesen …',
  tooShort: 'Mindestens zwei Zeichen.',
  nothing: 'Nichts gefunden.',
  summary_one: '{{count}} Treffer in {{scripts}}',
  summary_other: '{{count}} Treffer in {{scripts}}',
  scripts_one: '{{count}} Drehbuch',
  scripts_other: '{{count}} Drehbüchern',
  shown: 'Gezeigt werden die ersten {{shown}}.',
  results: 'Treffer',
  scene: 'Szene {{number}} · {{heading}}',
  beforeFirstScene: 'Vor der ersten Szene',
  failed: 'Die Drehbücher konnten nicht gelesen werden.',
  close: 'Schließen',
} as const satisfies TextGroup;

export const projectSearchEnglish: SameKeys<typeof projectSearchGerman> = {
  title: 'Search the project',
  field: 'Search for',
  placeholder: 'Word or phrase …',
  caseSensitive: 'Match case',
  wholeWord: 'Whole words only',
  loading: 'Reading the scripts …',
  tooShort: 'At least two characters.',
  nothing: 'Nothing found.',
  summary_one: '{{count}} hit in {{scripts}}',
  summary_other: '{{count}} hits in {{scripts}}',
  scripts_one: '{{count}} script',
  scripts_other: '{{count}} scripts',
  shown: 'Showing the first {{shown}}.',
  results: 'Hits',
  scene: 'Scene {{number}} · {{heading}}',
  beforeFirstScene: 'Before the first scene',
  failed: 'The scripts could not be read.',
  close: 'Close',
};
