/**
 * The text service: one i18next instance per start of the interface, holding the German and
 * English tables in the default bundle "translation". The language is chosen once at start and
 * never changes for the life of the page. Lookups fall back to English, then to the key; a
 * placeholder without a value stays in the text as written.
 */
import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { branding } from './branding';
import { germanTexts } from './de';
import { englishTexts } from './en';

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

/** The start-up failure text, read straight from the tables by the web view's language. */
export function startupErrorText(
  systemLanguage: string = typeof navigator === 'undefined' ? '' : navigator.language,
): string {
  const table = systemLanguage.toLowerCase().startsWith('de') ? germanTexts : englishTexts;
  return table.app.startupError;
}

export async function createTextService(language: Language): Promise<TextService> {
  const service = i18next.createInstance();
  service.use(initReactI18next);
  await service.init({
    resources: {
      de: { translation: germanTexts },
      en: { translation: englishTexts },
    },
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
