/**
 * Local calendar days written YYYY-MM-DD. Day arithmetic works on the calendar date itself, so a
 * change to or from summer time never shifts a day.
 */
import { dayNumber } from '../production/dates';

export { addDays } from '../production/dates';

const pad = (value: number, width = 2) => String(value).padStart(width, '0');

/** The device's local date of an instant. */
export function localDay(instant: number): string {
  const date = new Date(instant);
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function localHour(instant: number): number {
  return new Date(instant).getHours();
}

/** Days from `from` to `to`; 0 when either is no date. */
export function daysBetween(from: string, to: string): number {
  const a = dayNumber(from);
  const b = dayNumber(to);
  return a === null || b === null ? 0 : b - a;
}

/** Milliseconds from an instant to one second after the next local midnight. */
export function untilAfterMidnight(instant: number): number {
  const date = new Date(instant);
  const next = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime();
  return next - instant + 1000;
}
