/** Texts the printed reports share: their status line, subtitle, page label, file types and columns. */
import type { SameKeys, TextGroup } from './table';

export const reportsGerman = {
  working: 'Wird erstellt …',
  saved: 'Gespeichert: {{file}}',
  failed: 'Speichern fehlgeschlagen: {{message}}',
  subtitle: '{{script}} · Stand {{date}}',
  page: 'Seite {{page}} von {{pages}}',
  csv: 'Als Tabelle (CSV)',
  pdf: 'Als PDF speichern',
  fileTypes: {
    csv: 'Tabelle (CSV)',
    pdf: 'PDF-Dokument',
  },
  columns: {
    number: 'Nr.',
    setting: 'I/A',
    location: 'Motiv',
    time: 'Zeit',
    length: 'Länge',
    synopsis: 'Synopsis',
    role: 'Rolle',
  },
} as const satisfies TextGroup;

export const reportsEnglish: SameKeys<typeof reportsGerman> = {
  working: 'Creating …',
  saved: 'Saved: {{file}}',
  failed: 'Saving failed: {{message}}',
  subtitle: '{{script}} · as of {{date}}',
  page: 'Page {{page}} of {{pages}}',
  csv: 'As table (CSV)',
  pdf: 'Save as PDF',
  fileTypes: {
    csv: 'Table (CSV)',
    pdf: 'PDF document',
  },
  columns: {
    number: 'No.',
    setting: 'I/E',
    location: 'Location',
    time: 'Time',
    length: 'Length',
    synopsis: 'Synopsis',
    role: 'Role',
  },
};
