/** The month grid's arithmetic on UTC days: whole weeks around a month, from the locale's first weekday. */
import { dateOfDayNumber, dayNumber, weekdayOf } from '../dates';

/** "YYYY-MM" of a date. */
export const monthOf = (date: string): string => date.slice(0, 7);

/** The month n months after a "YYYY-MM" month. */
export function shiftMonth(month: string, n: number): string {
  const index = Number(month.slice(0, 4)) * 12 + Number(month.slice(5, 7)) - 1 + n;
  return `${String(Math.floor(index / 12)).padStart(4, '0')}-${String((index % 12) + 1).padStart(2, '0')}`;
}

/** Monday for German, Sunday for English (0 = Sunday). */
export const firstWeekdayOf = (locale: string): number => (locale.toLowerCase().startsWith('de') ? 1 : 0);

/** The dates of the weeks that hold the month, each week from the first weekday. */
export function monthWeeks(month: string, firstWeekday: number): string[][] {
  const first = dayNumber(`${month}-01`)!;
  const last = dayNumber(`${shiftMonth(month, 1)}-01`)! - 1;
  let day = first - ((weekdayOf(first) - firstWeekday + 7) % 7);
  const weeks: string[][] = [];
  while (day <= last) {
    weeks.push(Array.from({ length: 7 }, (_, i) => dateOfDayNumber(day + i)));
    day += 7;
  }
  return weeks;
}

/** Today in the device's time zone. */
export function localToday(now = new Date()): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}
