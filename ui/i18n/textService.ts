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
import { loadTable, type Language } from './tables';

export { loadTable, resolveLanguage, startupErrorText, type Language, type LanguageSetting, type TextTable } from './tables';

export type TextService = i18n;

export function localeForLanguage(language: string): 'de-DE' | 'en-US' {
  return language === 'de' ? 'de-DE' : 'en-US';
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
