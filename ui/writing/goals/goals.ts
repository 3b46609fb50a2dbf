/**
 * A script's writing goals (the map `goals` of its shared document): target length in pages or
 * words, deadline and daily words; and the progress computed from them.
 */
import * as Y from 'yjs';
import { formatEighths } from '../../screenplay/pageMeasures';
import { isCalendarDay } from '../keys';
import { daysBetween } from '../dates';

export type GoalUnit = 'pages' | 'words';
export type ScriptGoals = { unit: GoalUnit; target: number | null; deadline: string | null; daily: number | null };
export type GoalTotals = { pages: number; words: number };
export type GoalProgress = {
  unit: GoalUnit;
  target: number;
  current: number;
  remaining: number;
  daysLeft: number | null;
  perDay: number | null;
};

export const goalsMapName = 'goals';
export const targetLimit: Record<GoalUnit, number> = { pages: 999, words: 1_000_000 };
export const dailyLimit = 100_000;
export const noGoals: ScriptGoals = { unit: 'pages', target: null, deadline: null, daily: null };

const wholeIn = (value: unknown, max: number): value is number => Number.isInteger(value) && (value as number) >= 1 && (value as number) <= max;

export function readScriptGoals(doc: Y.Doc | null | undefined): ScriptGoals {
  if (!doc) return noGoals;
  const map = doc.getMap<unknown>(goalsMapName);
  const unit: GoalUnit = map.get('unit') === 'words' ? 'words' : 'pages';
  const target = map.get('target');
  const deadline = map.get('deadline');
  const daily = map.get('daily');
  return {
    unit,
    target: wholeIn(target, targetLimit[unit]) ? target : null,
    deadline: typeof deadline === 'string' && isCalendarDay(deadline) ? deadline : null,
    daily: wholeIn(daily, dailyLimit) ? daily : null,
  };
}

export function hasGoal(goals: ScriptGoals): boolean {
  return goals.target !== null || goals.deadline !== null || goals.daily !== null;
}

/** One transaction; a null deletes its key, and without a target no unit is kept. */
export function writeScriptGoals(doc: Y.Doc, goals: ScriptGoals): void {
  const map = doc.getMap<unknown>(goalsMapName);
  const values: [keyof ScriptGoals, unknown][] = [
    ['unit', goals.target === null ? null : goals.unit],
    ['target', goals.target],
    ['deadline', goals.deadline],
    ['daily', goals.daily],
  ];
  doc.transact(() => {
    for (const [key, value] of values) {
      if (value === null) {
        if (map.has(key)) map.delete(key);
      } else if (map.get(key) !== value) map.set(key, value);
    }
  });
}

export function observeScriptGoals(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap(goalsMapName);
  map.observe(listener);
  return () => map.unobserve(listener);
}

export function goalProgress(goals: ScriptGoals, totals: GoalTotals, today: string): GoalProgress | null {
  if (goals.target === null) return null;
  const current = goals.unit === 'pages' ? totals.pages : totals.words;
  const remaining = Math.max(0, goals.target - current);
  const daysLeft = goals.deadline === null ? null : Math.max(0, daysBetween(today, goals.deadline) + 1);
  const perDay = daysLeft === null || daysLeft === 0 || remaining === 0 ? null : remaining / daysLeft;
  return { unit: goals.unit, target: goals.target, current, remaining, daysLeft, perDay };
}

/** A page amount in eighths of a page. */
export function pagesText(pages: number): string {
  return formatEighths(Math.round(pages * 8));
}

/** Pages per day rounded up to the next eighth. */
export function pagesPerDay(perDay: number): number {
  return Math.ceil(perDay * 8) / 8;
}

export function wordsPerDay(perDay: number): number {
  return Math.ceil(perDay);
}

const groupedNumber = /^(?:\d+|\d{1,3}(?:[.,'’\s]\d{3})+)$/u;

/**
 * The goal form's number: null for an empty text, NaN for a text that is no number; digits may
 * be grouped in threes by ".", ",", "'", "’" or white space.
 */
export function parseGoalNumber(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  if (!groupedNumber.test(trimmed)) return Number.NaN;
  return Number(trimmed.replace(/\D/g, ''));
}

export function isValidGoalNumber(value: number | null, limit: number): boolean {
  return value === null || wholeIn(value, limit);
}

/** value / maximum clamped to 0 … 1, 0 when the maximum is not positive. */
export function meterShare(value: number, maximum: number): number {
  if (!(maximum > 0)) return 0;
  return Math.min(1, Math.max(0, value / maximum));
}

export type GoalForm = { target: string; unit: GoalUnit; deadline: string; daily: string };
export type GoalFormCheck = { targetLimit: number | null; dailyLimit: number | null; goals: ScriptGoals | null };

/** The whole form: the limit of each invalid number field, and the goals to write when both are valid. */
export function checkGoalForm(form: GoalForm): GoalFormCheck {
  const target = parseGoalNumber(form.target);
  const daily = parseGoalNumber(form.daily);
  const targetOk = isValidGoalNumber(target, targetLimit[form.unit]);
  const dailyOk = isValidGoalNumber(daily, dailyLimit);
  return {
    targetLimit: targetOk ? null : targetLimit[form.unit],
    dailyLimit: dailyOk ? null : dailyLimit,
    goals: targetOk && dailyOk ? { unit: form.unit, target, deadline: isCalendarDay(form.deadline) ? form.deadline : null, daily } : null,
  };
}

export function goalFormOf(goals: ScriptGoals): GoalForm {
  return {
    target: goals.target === null ? '' : String(goals.target),
    unit: goals.unit,
    deadline: goals.deadline ?? '',
    daily: goals.daily === null ? '' : String(goals.daily),
  };
}
