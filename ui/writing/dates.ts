/**
 * Local calendar days written YYYY-MM-DD. Day arithmetic works on the calendar date itself, so a
 * change to or from summer time never shifts a day.
 */
import { dayNumber } from '../production/dates';

export { addDays } from '../production/dates';

export function localHour(instant: number): number {
  return new Date(instant).getHours();
}

/** Days from `from` to `to`; 0 when either is no date. */
export function daysBetween(from: string, to: string): number {
  const a = dayNumber(from);
  const b = dayNumber(to);
  return a === null || b === null ? 0 : b - a;
}
