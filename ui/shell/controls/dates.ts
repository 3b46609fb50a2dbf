/**
 * Relative date labels: "heute, 09:05", "gestern, 23:59", otherwise day and short month, with
 * the year only when it differs from the current one. Days are counted between local midnights,
 * so a change to or from summer time does not shift a label.
 */
export type DateLocale = 'de-DE' | 'en-US';
export type RelativeWords = { today: string; yesterday: string };

const dayMs = 86_400_000;

const localMidnight = (instant: number) => {
  const date = new Date(instant);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
};

type Shape = 'time' | 'day' | 'dayAndYear';

const shapes: Record<Shape, Intl.DateTimeFormatOptions> = {
  time: { hour: '2-digit', minute: '2-digit' },
  day: { day: 'numeric', month: 'short' },
  dayAndYear: { day: 'numeric', month: 'short', year: 'numeric' },
};

// Building a formatter costs far more than formatting with it, and a list labels hundreds of
// dates in one render: each locale and shape is built once and kept. A formatter keeps the time
// zone it was built in.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string, shape: Shape): Intl.DateTimeFormat {
  const key = `${shape}|${locale}`;
  let built = formatters.get(key);
  if (!built) {
    built = new Intl.DateTimeFormat(locale, shapes[shape]);
    formatters.set(key, built);
  }
  return built;
}

export function timeLabel(instant: number, locale: string): string {
  return formatter(locale, 'time').format(instant);
}

function dayDifference(instant: number, now: number): number {
  return Math.round((localMidnight(now) - localMidnight(instant)) / dayMs);
}

function dateOnly(instant: number, locale: string, now: number): string {
  const sameYear = new Date(instant).getFullYear() === new Date(now).getFullYear();
  return formatter(locale, sameYear ? 'day' : 'dayAndYear').format(instant);
}

function relative(instant: number, locale: string, words: RelativeWords, now: number, withTime: boolean): string {
  const difference = dayDifference(instant, now);
  if (difference === 0) return `${words.today}, ${timeLabel(instant, locale)}`;
  if (difference === 1) return `${words.yesterday}, ${timeLabel(instant, locale)}`;
  const date = dateOnly(instant, locale, now);
  return withTime ? `${date}, ${timeLabel(instant, locale)}` : date;
}

export function relativeDateLabel(instant: number, locale: string, words: RelativeWords, now: number = Date.now()): string {
  return relative(instant, locale, words, now, false);
}

export function relativeDateTimeLabel(
  instant: number,
  locale: string,
  words: RelativeWords,
  now: number = Date.now(),
): string {
  return relative(instant, locale, words, now, true);
}
