/**
 * Changes and readings of the device's writing log: words added by instant, pruning to the days
 * kept, fitting into the size limit, and the sums the goals show (days, hours, streak).
 * Functions that change the log return the very same log when nothing changes.
 */
import { isScriptKey } from '../keys';
import { addDays, localHour } from '../dates';
import { localDay } from '../../shell/localDays';
import { maxLoggedWords, type WritingLog, type WritingLogEntry } from '../writingLog';

export const keptDays = 400;
export const logSizeLimit = 60_000;
const maxStreak = 400;

const clamp = (value: number) => Math.max(-maxLoggedWords, Math.min(maxLoggedWords, value));

export function addLoggedWords(log: WritingLog, key: string, instant: number, words: number): WritingLog {
  if (!Number.isInteger(words) || words === 0 || !isScriptKey(key)) return log;
  const day = localDay(instant);
  const month = day.slice(0, 7);
  const hour = localHour(instant);
  const entry: WritingLogEntry = log[key] ?? { days: {}, hours: {} };
  const value = clamp((entry.days[day] ?? 0) + words);
  const days = { ...entry.days };
  delete days[day];
  if (value !== 0) days[day] = value;
  const perHour = [...(entry.hours[month] ?? new Array<number>(24).fill(0))];
  perHour[hour] = clamp((perHour[hour] ?? 0) + words);
  return { ...log, [key]: { days, hours: { ...entry.hours, [month]: perHour } } };
}

export function pruneWritingLog(log: WritingLog, today: string, keep = keptDays): WritingLog {
  const cutoff = addDays(today, -(keep - 1));
  let removed = false;
  const next: WritingLog = {};
  for (const [key, entry] of Object.entries(log)) {
    const days = Object.fromEntries(Object.entries(entry.days).filter(([day]) => day >= cutoff));
    const hours = Object.fromEntries(
      Object.entries(entry.hours).filter(([month, perHour]) => `${month}-01` >= cutoff && perHour.some((value) => value !== 0)),
    );
    if (Object.keys(days).length !== Object.keys(entry.days).length || Object.keys(hours).length !== Object.keys(entry.hours).length) removed = true;
    if (Object.keys(days).length > 0 || Object.keys(hours).length > 0) next[key] = removed ? { days, hours } : entry;
    else removed = true;
  }
  return removed ? next : log;
}

const sizeOf = (log: WritingLog) => JSON.stringify(log).length;

function latestDay(entry: WritingLogEntry): string {
  let latest = '';
  for (const day of Object.keys(entry.days)) if (day > latest) latest = day;
  return latest;
}

export function fitWritingLog(log: WritingLog, today: string, limit = logSizeLimit): WritingLog {
  if (sizeOf(log) <= limit) return log;
  for (const keep of [300, 200, 100, 30]) {
    const pruned = pruneWritingLog(log, today, keep);
    if (sizeOf(pruned) <= limit) return pruned;
  }
  const week = { ...pruneWritingLog(log, today, 7) };
  // Oldest latest day first; a script without days counts as oldest. The sort is stable.
  const order = Object.keys(week).sort((a, b) => {
    const left = latestDay(week[a]!);
    const right = latestDay(week[b]!);
    return left < right ? -1 : left > right ? 1 : 0;
  });
  for (const key of order) {
    if (sizeOf(week) <= limit) break;
    delete week[key];
  }
  return week;
}

const scope = (log: WritingLog, key: string | null): WritingLogEntry[] =>
  key === null ? Object.values(log) : log[key] ? [log[key]] : [];

export function wordsOnDay(log: WritingLog, key: string | null, day: string): number {
  return scope(log, key).reduce((sum, entry) => sum + (entry.days[day] ?? 0), 0);
}

/**
 * A count as shown: the log keeps net words, so a day or hour on which more was deleted than
 * written (an imported text cut down, say) counts below zero; it shows as nothing written.
 */
export function shownWords(words: number): number {
  return Math.max(0, words);
}

export function lastDays(log: WritingLog, key: string | null, today: string, count = 30): { day: string; words: number }[] {
  return Array.from({ length: count }, (_, i) => {
    const day = addDays(today, i - (count - 1));
    return { day, words: wordsOnDay(log, key, day) };
  });
}

export function hourTotals(log: WritingLog, key: string | null): number[] {
  const totals = new Array<number>(24).fill(0);
  for (const entry of scope(log, key)) {
    for (const perHour of Object.values(entry.hours)) perHour.forEach((value, hour) => (totals[hour]! += value));
  }
  return totals;
}

export function streakDays(log: WritingLog, key: string, today: string, daily: number | null): number {
  const threshold = daily ?? 1;
  const counts = (day: string) => wordsOnDay(log, key, day) >= threshold;
  let day = counts(today) ? today : addDays(today, -1);
  let streak = 0;
  while (streak < maxStreak && counts(day)) {
    streak += 1;
    day = addDays(day, -1);
  }
  return streak;
}
