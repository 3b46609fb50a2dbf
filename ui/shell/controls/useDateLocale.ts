/** The locale of dates and times: "en-US" when the text language is English, else "de-DE". */
import { useTranslation } from 'react-i18next';
import type { DateLocale } from './dates';

export function dateLocaleFor(language: string | undefined): DateLocale {
  return language === 'en' ? 'en-US' : 'de-DE';
}

export function useDateLocale(): DateLocale {
  const { i18n } = useTranslation();
  return dateLocaleFor(i18n.resolvedLanguage ?? i18n.language);
}
