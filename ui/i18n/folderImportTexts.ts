/** Texts of the dialog that imports a file's scripts as episodes of a series. */
import type { SameKeys, TextGroup } from './table';

export const folderImportGerman = {
  title: 'Folgen importieren',
  several_one: 'Die Datei enthält {{count}} Drehbuch: {{list}}',
  several_other: 'Die Datei enthält {{count}} Drehbücher, jedes wird eine Folge: {{list}}',
  season: 'In Staffel',
  where_one: 'Die Folge kommt ans Ende von {{season}}.',
  where_other: 'Die {{count}} Folgen kommen ans Ende von {{season}}.',
  submit_one: 'Als Folge hinzufügen',
  submit_other: 'Als {{count}} Folgen hinzufügen',
} satisfies TextGroup;

export const folderImportEnglish: SameKeys<typeof folderImportGerman> = {
  title: 'Import episodes',
  several_one: 'The file contains {{count}} script: {{list}}',
  several_other: 'The file contains {{count}} scripts, each becomes an episode: {{list}}',
  season: 'Into season',
  where_one: 'The episode is added at the end of {{season}}.',
  where_other: 'The {{count}} episodes are added at the end of {{season}}.',
  submit_one: 'Add as episode',
  submit_other: 'Add as {{count}} episodes',
};
