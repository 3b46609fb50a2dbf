/** Texts of the revision menu of the workspace. */
import type { SameKeys, TextGroup } from './table';

export const revisionsGerman = {
  label: 'Revisionen',
  button: 'Revision',
  buttonActive: 'Rev. {{name}}',
  current: 'Runde {{name}} seit {{date}}',
  none: 'Noch keine Runde',
  track: 'Änderungen markieren',
  trackDescription: 'Jede Änderung bekommt ein Sternchen der Runde {{name}}.',
  next: 'Neue Runde: {{name}}',
  nextDescription: 'Beginnt die nächste Runde mit heutigem Datum und markiert ab jetzt in ihrer Farbe.',
  clear: 'Alle Markierungen entfernen …',
  clearDescription: 'Entfernt alle Sternchen und Runden. Der Text bleibt, wie er ist.',
  clearTitle: 'Alle Revisionsmarkierungen entfernen?',
  clearBody: 'Alle Sternchen im Text und alle Revisionsrunden werden entfernt. Der Text selbst bleibt unverändert.',
  clearConfirm: 'Entfernen',
} satisfies TextGroup;

export const revisionsEnglish: SameKeys<typeof revisionsGerman> = {
  label: 'Revisions',
  button: 'Revision',
  buttonActive: 'Rev. {{name}}',
  current: 'Round {{name}} since {{date}}',
  none: 'No round yet',
  track: 'Mark changes',
  trackDescription: 'Every change gets an asterisk of the {{name}} round.',
  next: 'New round: {{name}}',
  nextDescription: "Starts the next round with today's date and marks in its colour from now on.",
  clear: 'Remove all marks …',
  clearDescription: 'Removes all asterisks and rounds. The text stays as it is.',
  clearTitle: 'Remove all revision marks?',
  clearBody: 'All asterisks in the text and all revision rounds are removed. The text itself stays unchanged.',
  clearConfirm: 'Remove',
};
