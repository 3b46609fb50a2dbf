/** Texts of the spell check: the spelling menu and the project dictionary. */
import type { SameKeys, TextGroup } from './table';

export const spellingGerman = {
  button: 'Rechtschreibung',
  check: 'Rechtschreibung prüfen',
  checkDescription: 'Namen von Rollen, Motiven und Elementen bleiben unmarkiert',
  add: '„{{word}}“ ins Wörterbuch',
  addNone: 'Wort ins Wörterbuch (Cursor auf ein Wort setzen)',
  known: '„{{word}}“ steht schon im Wörterbuch',
  edit: 'Wörterbuch …',
  count_one: '{{count}} eigenes Wort',
  count_other: '{{count}} eigene Wörter',
  dictionary: 'Wörterbuch des Projekts',
  dictionaryHint:
    'Wörter, die die Rechtschreibprüfung in diesem Projekt nicht anstreichen soll. Namen von Rollen, Motiven und Elementen kennt sie schon.',
  newWord: 'Neues Wort',
  addButton: 'Aufnehmen',
  notAWord: 'Bitte ein einzelnes Wort ohne Leerzeichen.',
  words: 'Eigene Wörter',
  remove: '„{{word}}“ entfernen',
  empty: 'Noch keine eigenen Wörter.',
  done: 'Fertig',
} as const satisfies TextGroup;

export const spellingEnglish: SameKeys<typeof spellingGerman> = {
  button: 'Spelling',
  check: 'Check spelling',
  checkDescription: 'Names of roles, places and elements are not marked',
  add: 'Add “{{word}}” to the dictionary',
  addNone: 'Add a word (put the cursor on a word)',
  known: '“{{word}}” is in the dictionary',
  edit: 'Dictionary …',
  count_one: '{{count}} word of your own',
  count_other: '{{count}} words of your own',
  dictionary: 'Project dictionary',
  dictionaryHint: 'Words the spell checker is not to mark in this project. It knows the names of roles, places and elements already.',
  newWord: 'New word',
  addButton: 'Add',
  notAWord: 'A single word without spaces, please.',
  words: 'Words of your own',
  remove: 'Remove “{{word}}”',
  empty: 'No words of your own yet.',
  done: 'Done',
};
