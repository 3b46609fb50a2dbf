import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { createTextService, type TextService } from '../i18n/textService';
import { backEndFailureText, backEndText } from './backEndText';

const services = new Map<string, Promise<TextService>>();
const textsOf = (language: 'de' | 'en') => {
  if (!services.has(language)) services.set(language, createTextService(language));
  return services.get(language)!;
};
const word = async (language: 'de' | 'en', message: string) => {
  const texts = await textsOf(language);
  return backEndText(texts.t.bind(texts), message);
};

describe('the back end’s texts in the interface’s language', () => {
  it.each<[backEnd: string, english: string]>([
    ['Die Datei ist größer als 25 MB.', 'The file is larger than 25 MB.'],
    ['Die Datei Entwurf.fountain gibt es schon. Bitte wähle einen anderen Namen.', 'The file Entwurf.fountain already exists. Please choose another name.'],
    ['Dieser Dateityp kann nicht importiert werden.', 'This file type cannot be imported.'],
    ['Ungültiger Dateityp: Archiv', 'Invalid file type: Archiv'],
    ['Ungültige Datei.', 'Invalid file.'],
    ['Ungültiger Speicherort.', 'Invalid location.'],
    ['Ungültiger Dateiname.', 'Invalid file name.'],
    ['Die Exportdatei ist zu groß.', 'The export file is too large.'],
    ['Speicherfehler: Dateisystem: No such file or directory', 'Storage error: File system: No such file or directory'],
    ['Speicherfehler: Dateisystem: failed to write whole buffer', 'Storage error: File system: failed to write whole buffer'],
    ['Speicherfehler: Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet.', 'Storage error: The file is write-protected or open in another program.'],
    [
      'Speicherfehler: Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.',
      'Storage error: This device has no space left. Free up some space and try again.',
    ],
    ['Interner Fehler: Ungültiger Dialogtitel.', 'Internal error: Invalid dialog title.'],
    // Names are carried over as they came, even when they read like a text of the table.
    ['Die Datei Ungültige Datei. gibt es schon. Bitte wähle einen anderen Namen.', 'The file Ungültige Datei. already exists. Please choose another name.'],
    ['Ungültiger Dateityp: {{name}} Speicherfehler: x', 'Invalid file type: {{name}} Speicherfehler: x'],
    ['Die Datei ist größer als 25 MB. Und mehr.', 'Die Datei ist größer als 25 MB. Und mehr.'],
    ['Etwas ganz anderes', 'Etwas ganz anderes'],
  ])('%s', async (backEnd, english) => {
    await expect(word('en', backEnd)).resolves.toBe(english);
    await expect(word('de', backEnd)).resolves.toBe(backEnd);
  });

  it('reads the message of any failure value', async () => {
    const texts = await textsOf('en');
    const t = texts.t.bind(texts);
    expect(backEndFailureText(t, { code: 'invalid_input', message: 'Die Datei ist größer als 25 MB.' })).toBe('The file is larger than 25 MB.');
    expect(backEndFailureText(t, new Error('Ungültiger Speicherort.'))).toBe('Invalid location.');
    expect(backEndFailureText(t, 'Ungültige Datei.')).toBe('Invalid file.');
  });

  // Every text of the file commands and the export writer that can reach the page, read from
  // the back end's sources: the German table holds it letter for letter, the English one its own.
  it('knows every text of the file commands and the export writer', async () => {
    const constants = new Map<string, string>();
    for (const source of ['../../src/commands/file.hpp', '../../src/storage/exchange.hpp', '../../src/storage/connection.hpp']) {
      const text = readFileSync(new URL(source, import.meta.url), 'utf8');
      for (const match of text.matchAll(/constexpr std::string_view (\w+)\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);/g)) {
        constants.set(match[1]!, [...match[2]!.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((part) => part[1]).join(''));
      }
    }
    const of = (name: string) => {
      expect(constants.has(name), name).toBe(true);
      return constants.get(name)!;
    };
    const shown = [
      ...[...constants.keys()].filter((name) => name.endsWith('_text')).map(of),
      of('invalid_filter_prefix') + 'Archiv',
      of('file_too_large_prefix') + '25' + of('file_too_large_suffix'),
      of('save_target_exists_prefix') + 'Entwurf.fdx' + of('save_target_exists_suffix'),
      of('export_invalid_location'),
      of('export_invalid_file_name'),
      'Speicherfehler: ' + of('export_write_protected'),
      'Speicherfehler: Dateisystem: ' + of('export_short_write'),
      'Speicherfehler: ' + of('disk_full_text'),
    ];
    expect(shown.length).toBeGreaterThan(14);
    for (const text of shown) {
      await expect(word('de', text), text).resolves.toBe(text);
      const english = await word('en', text);
      expect(english, text).not.toBe(text);
      expect(english, text).not.toMatch(/[äöüß]|Ungültig|Datei |Speicher/);
    }
  });
});
