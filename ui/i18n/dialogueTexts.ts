/** Texts of dialogue alternates: the panel, the marker and the element menu's section. */
import type { SameKeys, TextGroup } from './table';

export const dialogueGerman = {
  alternates: {
    title: 'Alternativen',
    position: '{{index}} von {{count}} im Drehbuch',
    previous: 'Vorige Alternative',
    next: 'Nächste Alternative',
    list: 'Alternativen dieses Dialogs',
    number: 'Alternative {{number}}',
    empty: '(leer)',
    inScript: 'im Drehbuch',
    use: 'Verwenden',
    useNamed: 'Alternative {{number}} verwenden',
    remove: 'Alternative {{number}} löschen',
    none: 'Dieser Dialog hat noch keine Alternativen.',
    add: 'Neue Alternative',
    addHint: 'Der jetzige Text bleibt als Alternative, die neue schreibst du direkt ins Drehbuch.',
    limit: 'Mehr als {{max}} Alternativen hat ein Dialog nicht.',
    readOnly: 'Alternativen ändert, wer im Projekt schreiben darf.',
    markTitle: 'Alternative {{index}} von {{count}} steht im Drehbuch. Ein Klick zeigt alle.',
  },
  menu: {
    section: 'Alternativen',
    add: 'Neue Alternative',
    addDescription: 'Den Text behalten und einen anderen schreiben',
    show: 'Alternativen zeigen …',
    showDescription: 'Alle Alternativen dieses Dialogs',
    next: 'Nächste Alternative',
    previous: 'Vorige Alternative',
  },
} as const satisfies TextGroup;

export const dialogueEnglish: SameKeys<typeof dialogueGerman> = {
  alternates: {
    title: 'Alternates',
    position: '{{index}} of {{count}} in the script',
    previous: 'Previous alternate',
    next: 'Next alternate',
    list: 'Alternates of this dialogue',
    number: 'Alternate {{number}}',
    empty: '(empty)',
    inScript: 'in the script',
    use: 'Use',
    useNamed: 'Use alternate {{number}}',
    remove: 'Delete alternate {{number}}',
    none: 'This dialogue has no alternates yet.',
    add: 'New alternate',
    addHint: 'The current words stay as an alternate; you write the new ones right in the script.',
    limit: 'A dialogue has at most {{max}} alternates.',
    readOnly: 'Alternates are changed by those who may write in the project.',
    markTitle: 'Alternate {{index}} of {{count}} is in the script. Click to see them all.',
  },
  menu: {
    section: 'Alternates',
    add: 'New alternate',
    addDescription: 'Keep these words and write others',
    show: 'Show alternates …',
    showDescription: 'All alternates of this dialogue',
    next: 'Next alternate',
    previous: 'Previous alternate',
  },
};
