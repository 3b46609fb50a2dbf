/**
 * The back end's own texts of the file commands and the export writer. The German table is the
 * back end's wording, letter for letter (it stays the text on the wire and in the log); the page
 * recognises a failure's message by it and shows the text of the interface's language
 * (`ui/shell/backEndText.ts`). `message` stands for a further back-end text, the other
 * placeholders for names and figures carried over as they came.
 */
import type { SameKeys, TextGroup } from './table';

export const backEndGerman = {
  storage: 'Speicherfehler: {{message}}',
  internal: 'Interner Fehler: {{message}}',
  fileSystem: 'Dateisystem: {{message}}',
  diskFull: 'Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.',
  // In place of the system's own (English) text for a name the file system refuses as too long.
  fileNameTooLong: 'Der Dateiname ist zu lang (höchstens {{limit}} Byte).',
  dialogTitle: 'Ungültiger Dialogtitel.',
  fileTypes: 'Ungültige Dateitypen.',
  fileType: 'Ungültiger Dateityp: {{name}}',
  openPath: 'Ungültige Datei.',
  notImportable: 'Dieser Dateityp kann nicht importiert werden.',
  fileTooLarge: 'Die Datei ist größer als {{limit}} MB.',
  exportTooLarge: 'Die Exportdatei ist zu groß.',
  exportData: 'Ungültiger Dateiinhalt.',
  location: 'Ungültiger Speicherort.',
  fileName: 'Ungültiger Dateiname.',
  writeProtected: 'Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet.',
  targetExists: 'Die Datei {{file}} gibt es schon. Bitte wähle einen anderen Namen.',
  // The page's own PDF writer, whose code loads when the first PDF is made (`ui/export/pdfLib.ts`).
  pdfCode: 'Der PDF-Teil des Programms konnte nicht geladen werden. Starte das Programm neu und versuch es dann noch einmal.',
} satisfies TextGroup;

export const backEndEnglish: SameKeys<typeof backEndGerman> = {
  storage: 'Storage error: {{message}}',
  internal: 'Internal error: {{message}}',
  fileSystem: 'File system: {{message}}',
  diskFull: 'This device has no space left. Free up some space and try again.',
  fileNameTooLong: 'The file name is too long (at most {{limit}} bytes).',
  dialogTitle: 'Invalid dialog title.',
  fileTypes: 'Invalid file types.',
  fileType: 'Invalid file type: {{name}}',
  openPath: 'Invalid file.',
  notImportable: 'This file type cannot be imported.',
  fileTooLarge: 'The file is larger than {{limit}} MB.',
  exportTooLarge: 'The export file is too large.',
  exportData: 'Invalid file content.',
  location: 'Invalid location.',
  fileName: 'Invalid file name.',
  writeProtected: 'The file is write-protected or open in another program.',
  targetExists: 'The file {{file}} already exists. Please choose another name.',
  pdfCode: 'The part of the program that writes PDFs could not be loaded. Restart the program and try again.',
};
