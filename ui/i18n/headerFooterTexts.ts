/** Texts of the header and footer dialog. */
import type { SameKeys, TextGroup } from './table';

export const headerFooterGerman = {
  title: 'Kopf- und Fußzeilen',
  intro: 'Für die gedruckten Seiten dieses Drehbuchs: PDF, Word, Final Draft und die Seitenansicht. Die Titelseite bleibt frei.',
  header: 'Kopfzeile',
  footer: 'Fußzeile',
  parts: { left: 'Links', center: 'Mitte', right: 'Rechts' },
  insert: 'Feld einfügen',
  insertInto: 'Fügt in „{{band}} {{part}}“ ein',
  fields: { page: 'Seite', pages: 'Seitenzahl gesamt', title: 'Titel', date: 'Datum', revision: 'Revision' },
  fieldDescriptions: {
    page: 'Die Nummer der Seite, bei festgeschriebenen Seiten auch 12A',
    pages: 'Wie viele Seiten das Drehbuch hat, ohne Titelseite',
    title: 'Der Titel von der Titelseite',
    date: 'Das Datum des Drucks',
    revision: 'Die Revision der Seite mit ihrem Datum, auf unveränderten Seiten leer',
  },
  firstPage: 'Auch auf der ersten Seite',
  firstPageHint: 'Sonst beginnen Kopf- und Fußzeile auf Seite 2, wie die Seitenzahl.',
  preview: 'Vorschau: Seite {{page}} von {{pages}}',
  overflow: 'Nicht alles passt nebeneinander in eine Zeile. Was nicht passt, rückt in die nächste Zeile, höchstens drei.',
  elsewhere:
    'In Word und Final Draft bleibt „Revision“ leer, dort gilt keine Seite als überarbeitet. Final Draft setzt jeden Teil in eine eigene Zeile.',
  readOnly: 'Nur wer in diesem Projekt schreiben darf, kann das ändern.',
  standard: 'Standard',
  apply: 'Übernehmen',
  cancel: 'Abbrechen',
} as const satisfies TextGroup;

export const headerFooterEnglish: SameKeys<typeof headerFooterGerman> = {
  title: 'Headers and footers',
  intro: 'For the printed pages of this script: PDF, Word, Final Draft and the page view. The title page stays blank.',
  header: 'Header',
  footer: 'Footer',
  parts: { left: 'Left', center: 'Centre', right: 'Right' },
  insert: 'Insert field',
  insertInto: 'Inserts into “{{band}} {{part}}”',
  fields: { page: 'Page', pages: 'Total pages', title: 'Title', date: 'Date', revision: 'Revision' },
  fieldDescriptions: {
    page: 'The number of the page, on locked pages also 12A',
    pages: 'How many pages the script has, without the title page',
    title: 'The title from the title page',
    date: 'The date of printing',
    revision: 'The revision of the page with its date, empty on unchanged pages',
  },
  firstPage: 'On the first page too',
  firstPageHint: 'Otherwise header and footer begin on page 2, like the page number.',
  preview: 'Preview: page {{page}} of {{pages}}',
  overflow: 'Not everything fits side by side on one line. What does not fit moves to the next line, three at most.',
  elsewhere: 'In Word and Final Draft “Revision” stays empty; no page counts as revised there. Final Draft puts each part on a line of its own.',
  readOnly: 'Only those who may write in this project can change this.',
  standard: 'Standard',
  apply: 'Apply',
  cancel: 'Cancel',
};
