/**
 * Local calendar days written YYYY-MM-DD. Day arithmetic works on the calendar date itself, so a
 * change to or from summer time never shifts a day.
 */
const datePattern = /^(\d{4})-(\d{2})-(\d{2})$/;
const dayMs = 86_400_000;

const pad = (value: number, width = 2) => String(value).padStart(width, '0');

/** The device's local date of an instant. */
export function localDay(instant: number): string {
  const date = new Date(instant);
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function localHour(instant: number): number {
  return new Date(instant).getHours();
}

function utcMidnight(day: string): number | null {
  const match = datePattern.exec(day);
  if (!match) return null;
  const date = new Date(0);
  date.setUTCFullYear(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return date.getTime();
}

/** The date n days after (or before) a date; a text that is no date comes back unchanged. */
export function addDays(day: string, n: number): string {
  const start = utcMidnight(day);
  if (start === null) return day;
  const date = new Date(start + n * dayMs);
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

/** Days from `from` to `to`; 0 when either is no date. */
export function daysBetween(from: string, to: string): number {
  const a = utcMidnight(from);
  const b = utcMidnight(to);
  return a === null || b === null ? 0 : Math.round((b - a) / dayMs);
}

/** Milliseconds from an instant to one second after the next local midnight. */
export function untilAfterMidnight(instant: number): number {
  const date = new Date(instant);
  const next = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime();
  return next - instant + 1000;
}
