/** Texts of the import dialog. */
import type { SameKeys, TextGroup } from './table';

export const importGerman = {
  title: 'Drehbuch importieren',
  source: 'Aus „{{file}}“',
  reading: 'Wird gelesen …',
  found: '{{scenes}} · {{characters}} · {{pages}}',
  scenes_one: '{{count}} Szene',
  scenes_other: '{{count}} Szenen',
  characters_one: '{{count}} Figur',
  characters_other: '{{count}} Figuren',
  pages_one: 'etwa {{count}} Seite',
  pages_other: 'etwa {{count}} Seiten',
  episodes: 'Die {{count}} Drehbücher werden Folgen einer Serie: {{list}}',
  catalog: {
    found_one: 'Dazu aus dem Katalog: {{count}} Eintrag (Rollen und Elemente)',
    found_other: 'Dazu aus dem Katalog: {{count}} Einträge (Rollen und Elemente)',
    fullName: 'Voller Name',
    function: 'Funktion',
    keywords: 'Schlagwörter',
  },
  warnings: {
    unknown_title_fields: 'Einige Felder der Titelseite gibt es in {{productName}} nicht; sie wurden weggelassen.',
    boneyard: 'Auskommentierter Text (/* … */) gehört in Fountain nicht zum Drehbuch und wurde nicht übernommen.',
    unknown_paragraphs: 'Absatzarten, die {{productName}} nicht kennt, stehen jetzt als Szenenbeschreibung im Drehbuch.',
    notes_at_end: 'Notizen aus der Datei stehen gesammelt am Ende des Drehbuchs.',
    layout_guess: 'Die Elemente wurden am Seitenbild erkannt. Lies das Drehbuch einmal quer, ob alles am richtigen Platz steht.',
    scene_numbers_dropped: 'Einige Szenennummern der Datei sind länger als 16 Zeichen; diese Szenen werden automatisch nummeriert.',
  },
  create: 'Importieren',
} satisfies TextGroup;

export const importEnglish: SameKeys<typeof importGerman> = {
  title: 'Import screenplay',
  source: 'From “{{file}}”',
  reading: 'Reading …',
  found: '{{scenes}} · {{characters}} · {{pages}}',
  scenes_one: '{{count}} scene',
  scenes_other: '{{count}} scenes',
  characters_one: '{{count}} character',
  characters_other: '{{count}} characters',
  pages_one: 'about {{count}} page',
  pages_other: 'about {{count}} pages',
  episodes: 'The {{count}} scripts become episodes of a series: {{list}}',
  catalog: {
    found_one: 'Plus from the catalog: {{count}} entry (roles and elements)',
    found_other: 'Plus from the catalog: {{count}} entries (roles and elements)',
    fullName: 'Full name',
    function: 'Function',
    keywords: 'Keywords',
  },
  warnings: {
    unknown_title_fields: 'Some title page fields do not exist in {{productName}} and were left out.',
    boneyard: 'Commented-out text (/* … */) is not part of a Fountain script and was not imported.',
    unknown_paragraphs: 'Paragraph types {{productName}} does not know are now action.',
    notes_at_end: 'Notes from the file are collected at the end of the script.',
    layout_guess: 'The elements were recognized from the page layout. Skim the script to check that everything is in place.',
    scene_numbers_dropped: 'Some scene numbers in the file are longer than 16 characters; those scenes are numbered automatically.',
  },
  create: 'Import',
};
