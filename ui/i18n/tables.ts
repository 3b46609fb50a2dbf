/**
 * The text tables and the choice of language, without the text service: the page's entry fetches
 * the table of the system's language with this before the rest of its code has arrived.
 */
import type { germanTexts } from './de';
import type { SameKeys } from './table';

export type Language = 'de' | 'en';
export type LanguageSetting = 'system' | 'de' | 'en';

/** "system" follows the web view's language: German when it begins with "de", else English. */
export function resolveLanguage(
  setting: LanguageSetting,
  systemLanguage: string = typeof navigator === 'undefined' ? '' : navigator.language,
): Language {
  if (setting === 'de' || setting === 'en') return setting;
  return systemLanguage.toLowerCase().startsWith('de') ? 'de' : 'en';
}

export type TextTable = SameKeys<typeof germanTexts>;

const tableImports: Record<Language, () => Promise<TextTable>> = {
  de: async () => (await import('./de')).germanTexts,
  en: async () => (await import('./en')).englishTexts,
};

const tables = new Map<Language, Promise<TextTable>>();

/** The table of one language, fetched once; a failed fetch is tried again on the next call. */
export function loadTable(language: Language): Promise<TextTable> {
  let table = tables.get(language);
  if (!table) {
    table = tableImports[language]();
    tables.set(language, table);
    table.catch(() => tables.delete(language));
  }
  return table;
}

/** The start-up failure text, read straight from the table of the web view's language. */
export async function startupErrorText(
  systemLanguage: string = typeof navigator === 'undefined' ? '' : navigator.language,
): Promise<string> {
  return (await loadTable(systemLanguage.toLowerCase().startsWith('de') ? 'de' : 'en')).app.startupError;
}
