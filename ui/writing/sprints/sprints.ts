/**
 * Writing sprints: a timed stretch of 5 to 90 minutes whose net words and eighths of a page are
 * counted, its summary for the device's history, and the texts of its clock and pages.
 */
import { formatEighths } from '../../screenplay/pageMeasures';
import { sprintHistoryLimit, type SprintSummary } from '../sprintHistory';

export type Sprint = { startedAt: number; minutes: number; words: number; eighths: number };

export const minuteMs = 60_000;
export const minSprintMinutes = 5;
export const maxSprintMinutes = 90;

export function createSprint(now: number, minutes: number): Sprint {
  const length = Math.min(maxSprintMinutes, Math.max(minSprintMinutes, Math.round(minutes)));
  return { startedAt: now, minutes: length, words: 0, eighths: 0 };
}

export const sprintEnd = (sprint: Sprint) => sprint.startedAt + sprint.minutes * minuteMs;
export const sprintFinished = (sprint: Sprint, t: number) => t >= sprintEnd(sprint);
export const sprintRemaining = (sprint: Sprint, t: number) => Math.max(0, sprintEnd(sprint) - t);

export function sprintProgress(sprint: Sprint, t: number): number {
  return Math.min(1, Math.max(0, (t - sprint.startedAt) / (sprint.minutes * minuteMs)));
}

export function addToSprint(sprint: Sprint, words: number, eighths: number): Sprint {
  if (words === 0 && eighths === 0) return sprint;
  return { ...sprint, words: sprint.words + words, eighths: sprint.eighths + eighths };
}

export function sprintSummary(sprint: Sprint, t: number): SprintSummary {
  const ranUntil = Math.min(sprintEnd(sprint), Math.max(sprint.startedAt, t));
  return {
    startedAt: sprint.startedAt,
    minutes: sprint.minutes,
    seconds: Math.round((ranUntil - sprint.startedAt) / 1000),
    words: sprint.words,
    eighths: sprint.eighths,
  };
}

export function insertSummary(history: readonly SprintSummary[], summary: SprintSummary): SprintSummary[] {
  return [summary, ...history].sort((a, b) => b.startedAt - a.startedAt).slice(0, sprintHistoryLimit);
}

export function sprintPace(summary: Pick<SprintSummary, 'seconds' | 'words'>): number {
  return summary.seconds < 60 ? 0 : Math.round((summary.words * 60) / summary.seconds);
}

export function clockText(ms: number): string {
  const seconds = Math.max(0, Math.ceil(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export function sprintPagesText(eighths: number): string {
  return `${eighths < 0 ? '\u2212' : ''}${formatEighths(Math.abs(eighths))}`;
}

/** The start form's minutes: a whole number from 5 to 90, or null. */
export function parseSprintMinutes(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '' || !/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= minSprintMinutes && value <= maxSprintMinutes ? value : null;
}

export function asSprint(value: unknown): Sprint | null {
  if (typeof value !== 'object' || value === null) return null;
  const sprint = value as Sprint;
  return Number.isFinite(sprint.startedAt) && Number.isFinite(sprint.minutes) ? sprint : null;
}
