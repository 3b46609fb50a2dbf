/**
 * The device's writing log (setting `goals.log`): per script, net words by local day and by
 * local hour of each month. Normalising accepts any stored value, never fails and drops only
 * what does not fit.
 */
import { isIntegerIn, isPlainObject } from '../shell/json';
import { isCalendarDay, isCalendarMonth, isScriptKey } from './keys';

export const maxLoggedWords = 10_000_000;

export type WritingLogEntry = { days: Record<string, number>; hours: Record<string, number[]> };
export type WritingLog = Record<string, WritingLogEntry>;

const isLoggedWords = (value: unknown): value is number => isIntegerIn(value, -maxLoggedWords, maxLoggedWords);

export function normalizeWritingLog(value: unknown): WritingLog {
  const log: WritingLog = {};
  if (!isPlainObject(value)) return log;
  for (const [key, entry] of Object.entries(value)) {
    if (!isScriptKey(key) || !isPlainObject(entry)) continue;
    const days: Record<string, number> = {};
    if (isPlainObject(entry.days)) {
      for (const [day, words] of Object.entries(entry.days)) {
        if (isCalendarDay(day) && isLoggedWords(words) && words !== 0) days[day] = words;
      }
    }
    const hours: Record<string, number[]> = {};
    if (isPlainObject(entry.hours)) {
      for (const [month, perHour] of Object.entries(entry.hours)) {
        if (isCalendarMonth(month) && Array.isArray(perHour) && perHour.length === 24 && perHour.every(isLoggedWords)) {
          hours[month] = [...perHour];
        }
      }
    }
    if (Object.keys(days).length > 0 || Object.keys(hours).length > 0) log[key] = { days, hours };
  }
  return log;
}
