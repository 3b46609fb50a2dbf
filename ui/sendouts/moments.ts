/** Moments of the send-out views from the service's date texts; a text that is no date shows nothing. */
import { relativeDateTimeLabel, type RelativeWords } from '../shell/controls/dates';

const instantOf = (text: string | null | undefined): number | null => {
  if (text === null || text === undefined || text.trim() === '') return null;
  const instant = Date.parse(text);
  return Number.isNaN(instant) ? null : instant;
};

export function momentText(text: string | null | undefined, locale: string, words: RelativeWords, now: number = Date.now()): string {
  const instant = instantOf(text);
  return instant === null ? '' : relativeDateTimeLabel(instant, locale, words, now);
}

export function mediumDateText(text: string | null | undefined, locale: string): string {
  const instant = instantOf(text);
  return instant === null ? '' : new Intl.DateTimeFormat(locale, { dateStyle: 'medium' }).format(instant);
}
