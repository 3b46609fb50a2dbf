/**
 * The device's sprint history (setting `sprints.history`): the 20 newest finished sprints,
 * newest first. Normalising accepts any stored value and never fails.
 */
import { isIntegerIn, isPlainObject } from '../shell/json';

export const sprintHistoryLimit = 20;

export type SprintSummary = { startedAt: number; minutes: number; seconds: number; words: number; eighths: number };

function readSummary(item: unknown): SprintSummary | null {
  if (!isPlainObject(item)) return null;
  const { startedAt, minutes, seconds, words, eighths } = item;
  if (!isIntegerIn(startedAt, 0, Number.MAX_SAFE_INTEGER)) return null;
  if (!isIntegerIn(minutes, 5, 90)) return null;
  if (!isIntegerIn(seconds, 0, minutes * 60)) return null;
  if (!isIntegerIn(words, -1_000_000, 1_000_000)) return null;
  if (!isIntegerIn(eighths, -80_000, 80_000)) return null;
  return { startedAt, minutes, seconds, words, eighths };
}

export function normalizeSprintHistory(value: unknown): SprintSummary[] {
  if (!Array.isArray(value)) return [];
  return value
    .map(readSummary)
    .filter((summary): summary is SprintSummary => summary !== null)
    .sort((a, b) => b.startedAt - a.startedAt)
    .slice(0, sprintHistoryLimit);
}
