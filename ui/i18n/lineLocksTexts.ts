/** Texts of line protection in the editor. */
import type { SameKeys, TextGroup } from './table';

export const lineLocksGerman = {
  section: 'Schutz',
  lock_one: 'Zeile sperren',
  lock_other: '{{count}} Zeilen sperren',
  unlock_one: 'Zeile entsperren',
  unlock_other: '{{count}} Zeilen entsperren',
  lockDescription: 'Niemand ändert sie mehr, bis sie entsperrt ist.',
  lockedBy: 'Gesperrt von {{name}}, {{moment}}',
  lockedAt: 'Gesperrt, {{moment}}',
  onlyLocker: 'Entsperren kann nur {{name}} oder wer das Team verwaltet.',
  onlyAdmins: 'Entsperren kann nur, wer das Team verwaltet.',
  refusedBy: 'Diese Zeile hat {{name}} gesperrt ({{moment}}).',
  refusedAt: 'Diese Zeile ist gesperrt ({{moment}}).',
  refusedUndo: 'Rückgängig würde eine gesperrte Zeile ändern. Entsperre sie zuerst.',
  keywords: 'sperren entsperren schützen gesperrt schreibgeschützt Zeile',
} satisfies TextGroup;

export const lineLocksEnglish: SameKeys<typeof lineLocksGerman> = {
  section: 'Protection',
  lock_one: 'Lock line',
  lock_other: 'Lock {{count}} lines',
  unlock_one: 'Unlock line',
  unlock_other: 'Unlock {{count}} lines',
  lockDescription: 'Nobody changes it any more until it is unlocked.',
  lockedBy: 'Locked by {{name}}, {{moment}}',
  lockedAt: 'Locked, {{moment}}',
  onlyLocker: 'Only {{name}} or whoever runs the team can unlock it.',
  onlyAdmins: 'Only whoever runs the team can unlock it.',
  refusedBy: '{{name}} locked this line ({{moment}}).',
  refusedAt: 'This line is locked ({{moment}}).',
  refusedUndo: 'Undo would change a locked line. Unlock it first.',
  keywords: 'lock unlock protect locked read-only line',
};
