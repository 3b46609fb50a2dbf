/**
 * Local calendar days written YYYY-MM-DD. Day arithmetic works on the calendar date itself, so a
 * change to or from summer time never shifts a day.
 */
import { dayNumber } from '../production/dates';
import { localDay } from '../shell/localDays';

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

/**
 * `localDay` for instants read one after another, as each edit reads the clock: the day is written
 * anew only once an instant leaves the last one's day, and at least every minute, so that a change
 * of the device's time zone is followed.
 */
export function localDayReader(): (instant: number) => string {
  let from = 0;
  let to = -1;
  let day = '';
  return (instant) => {
    if (instant < from || instant >= to) {
      const date = new Date(instant);
      from = new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
      to = Math.min(new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime(), instant + 60_000);
      day = localDay(instant);
    }
    return day;
  };
}
