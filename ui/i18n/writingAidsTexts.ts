/** Texts of the writing aids on the page: character highlights and structure colours. */
import type { SameKeys, TextGroup } from './table';

export const writingAidsGerman = {
  highlight: {
    cueMenu: 'Figur {{name}}',
    cue: 'Hervorheben',
    marked: 'markiert in {{color}}',
    clear: 'Alle Hervorhebungen aufheben',
    toggle: '{{name}} hervorheben',
    colors: { yellow: 'Gelb', green: 'Grün', blue: 'Blau', violet: 'Violett', orange: 'Orange', teal: 'Petrol' },
  },
  structure: {
    menu: 'Farbe für „{{name}}“',
    color: 'Farbe',
    levels: { 1: 'Akt', 2: 'Sequenz', 3: 'Teil' },
  },
} as const satisfies TextGroup;

export const writingAidsEnglish: SameKeys<typeof writingAidsGerman> = {
  highlight: {
    cueMenu: 'Character {{name}}',
    cue: 'Highlight',
    marked: 'marked in {{color}}',
    clear: 'Clear all highlights',
    toggle: 'Highlight {{name}}',
    colors: { yellow: 'Yellow', green: 'Green', blue: 'Blue', violet: 'Violet', orange: 'Orange', teal: 'Teal' },
  },
  structure: {
    menu: 'Colour for “{{name}}”',
    color: 'Colour',
    levels: { 1: 'Act', 2: 'Sequence', 3: 'Part' },
  },
};
