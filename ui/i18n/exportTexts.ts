/** Texts of the export menu, the PDF export dialog and PDF protection. */
import type { SameKeys, TextGroup } from './table';

export const exportGerman = {
  button: 'Exportieren',
  working: 'Wird exportiert …',
  done: 'Exportiert: {{file}}',
  failed: 'Export fehlgeschlagen: {{message}}',
  dialogTitle: 'Drehbuch exportieren',
  fallbackName: 'Drehbuch',
  formatsSection: 'Formate',
  formats: { pdf: 'PDF', fdx: 'Final Draft', docx: 'Word', fountain: 'Fountain', txt: 'Text' },
  descriptions: {
    pdf: 'Zum Drucken und Weitergeben',
    fdx: 'Für Final Draft und andere Profi-Programme, ohne Notizen und Abschnitte',
    docx: 'Zum Weiterschreiben in Word, eine Formatvorlage je Element, ohne Notizen und Abschnitte',
    fountain: 'Offenes Textformat für andere Drehbuchprogramme',
    txt: 'Reiner Text mit Seitenlayout',
  },
} satisfies TextGroup;

export const exportEnglish: SameKeys<typeof exportGerman> = {
  button: 'Export',
  working: 'Exporting …',
  done: 'Exported: {{file}}',
  failed: 'Export failed: {{message}}',
  dialogTitle: 'Export screenplay',
  fallbackName: 'Screenplay',
  formatsSection: 'Formats',
  formats: { pdf: 'PDF', fdx: 'Final Draft', docx: 'Word', fountain: 'Fountain', txt: 'Text' },
  descriptions: {
    pdf: 'For printing and passing on',
    fdx: 'For Final Draft and other professional programs, without notes and sections',
    docx: 'For further writing in Word, one style per element, without notes and sections',
    fountain: 'Open text format for other screenwriting programs',
    txt: 'Plain text with page layout',
  },
};

export const pdfExportGerman = {
  title: 'Als PDF',
  scenes: 'Szenen',
  allScenes: 'Alle',
  someScenes: 'Ausgewählte',
  selection: 'Welche Szenen',
  selectionPlaceholder: 'z. B. 1, 4–7, 12A',
  selectionHint: 'Nummern und Bereiche, durch Komma getrennt. Die Szenen behalten ihre Nummern.',
  actor: 'Schauspieler-Fassung',
  noActor: 'Keine Rolle hervorheben',
  watermark: 'Wasserzeichen',
  watermarkPlaceholder: 'z. B. Kopie für Anna Berg',
  sceneNumbers: 'Szenennummern am Rand',
  revisionColors: 'Revisionsseiten in ihrer Farbe',
  noRevisions: 'Dieses Drehbuch hat noch keine Revisionsrunde.',
  headerFooterOwn: 'Eigene Kopf- und Fußzeilen',
  headerFooterStandard: 'Standard: Seitenzahl oben rechts ab Seite 2',
  headerFooterEdit: 'Kopf- und Fußzeilen …',
  save: 'Als PDF speichern',
  unknownScenes: 'Diese Szenen gibt es nicht: {{scenes}}',
  noScenes: 'Bitte nenne mindestens eine Szene.',
} satisfies TextGroup;

export const pdfExportEnglish: SameKeys<typeof pdfExportGerman> = {
  title: 'As PDF',
  scenes: 'Scenes',
  allScenes: 'All',
  someScenes: 'Selected',
  selection: 'Which scenes',
  selectionPlaceholder: 'e.g. 1, 4–7, 12A',
  selectionHint: 'Numbers and ranges, separated by commas. The scenes keep their numbers.',
  actor: "Actor's copy",
  noActor: 'Highlight no role',
  watermark: 'Watermark',
  watermarkPlaceholder: 'e.g. Copy for Anna Berg',
  sceneNumbers: 'Scene numbers in the margin',
  revisionColors: 'Revised pages in their colour',
  noRevisions: 'This screenplay has no revision round yet.',
  headerFooterOwn: 'Own header and footer',
  headerFooterStandard: 'Standard: page number top right from page 2',
  headerFooterEdit: 'Header and footer …',
  save: 'Save as PDF',
  unknownScenes: 'These scenes do not exist: {{scenes}}',
  noScenes: 'Please name at least one scene.',
};

export const protectionGerman = {
  pdf: {
    protect: 'Mit Passwort schützen',
    protectDescription: 'Die PDF öffnet sich nur mit dem Passwort. Drucken bleibt erlaubt. Das Programm merkt sich das Passwort nicht.',
    password: 'Passwort',
    passwordHint: 'Mindestens {{min}} Zeichen.',
    again: 'Passwort wiederholen',
    missing: 'Bitte gib ein Passwort ein.',
    short: 'Das Passwort braucht mindestens {{min}} Zeichen.',
    mismatch: 'Die beiden Passwörter stimmen nicht überein.',
  },
} satisfies TextGroup;

export const protectionEnglish: SameKeys<typeof protectionGerman> = {
  pdf: {
    protect: 'Protect with a password',
    protectDescription: 'The PDF opens only with the password. Printing stays allowed. The program does not keep the password.',
    password: 'Password',
    passwordHint: 'At least {{min}} characters.',
    again: 'Repeat password',
    missing: 'Please enter a password.',
    short: 'The password needs at least {{min}} characters.',
    mismatch: 'The two passwords do not match.',
  },
};
