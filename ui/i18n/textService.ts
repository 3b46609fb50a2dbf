/**
 * The text service: one i18next instance per start of the interface, holding the table of its
 * language in the default bundle "translation". Each language's table is a chunk of its own,
 * fetched when that language is first used: at start for the language chosen then, later by
 * `switchLanguage`. Lookups fall back to English when its table is there, then to the key; a
 * placeholder without a value stays in the text as written.
 */
import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { branding } from './branding';
import type { germanTexts } from './de';
import type { SameKeys } from './table';

export type Language = 'de' | 'en';
export type LanguageSetting = 'system' | 'de' | 'en';
export type TextService = i18n;

/** "system" follows the web view's language: German when it begins with "de", else English. */
export function resolveLanguage(
  setting: LanguageSetting,
  systemLanguage: string = typeof navigator === 'undefined' ? '' : navigator.language,
): Language {
  if (setting === 'de' || setting === 'en') return setting;
  return systemLanguage.toLowerCase().startsWith('de') ? 'de' : 'en';
}

export function localeForLanguage(language: string): 'de-DE' | 'en-US' {
  return language === 'de' ? 'de-DE' : 'en-US';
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

export async function createTextService(language: Language): Promise<TextService> {
  const table = await loadTable(language);
  const service = i18next.createInstance();
  service.use(initReactI18next);
  await service.init({
    resources: { [language]: { translation: table } },
    lng: language,
    fallbackLng: 'en',
    interpolation: {
      // Texts are rendered as plain text; nothing is markup.
      escapeValue: false,
      defaultVariables: { productName: branding.productName },
    },
    // Keep "{{name}}" visible when the caller passes no value, also when it passes undefined.
    missingInterpolationHandler: (_text: string, match: RegExpExecArray) => match[0],
  });
  return service;
}

/**
 * Turns the service to `language`, fetching its table first when the service lacks it; the
 * service keeps its language when the fetch fails (the promise rejects).
 */
export async function switchLanguage(service: TextService, language: Language): Promise<void> {
  if (!service.hasResourceBundle(language, 'translation')) {
    service.addResourceBundle(language, 'translation', await loadTable(language));
  }
  await service.changeLanguage(language);
}
