/**
 * Findings as the schedule shows them: one note each, with its level, the person's label, the
 * filled text and the legal basis; also the notes of a day in the order they are listed.
 */
import type { LaborData } from '../schedule/schedule';
import type { LaborFinding } from './rules';
import type { ScheduleWarning, Texts } from './warnings';

import { clockText } from '../dates';

export { clockText };

/** "45 Min.", "3 Std." or "11 Std. 15 Min." in the interface language. */
export function durationText(minutes: number, t: Texts): string {
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return t('labor.duration.minutes', { minutes: rest });
  if (rest === 0) return t('labor.duration.hours', { hours });
  return t('labor.duration.hoursMinutes', { hours, minutes: rest });
}

/** The name and the roles in parentheses; either alone; "Ohne Namen" when both are empty. */
export function personLabel(name: string, roles: readonly string[], t: Texts): string {
  const trimmed = name.trim();
  const joined = roles.join(', ');
  if (trimmed === '' && joined === '') return t('contacts.unnamed');
  if (joined === '') return trimmed;
  return trimmed === '' ? joined : `${trimmed} (${joined})`;
}

const weekFormats = new Map<string, Intl.DateTimeFormat>();
function weekText(date: string, locale: string): string {
  let format = weekFormats.get(locale);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(locale, { weekday: 'short', day: '2-digit', month: '2-digit', timeZone: 'UTC' });
    weekFormats.set(locale, format);
  }
  return format.format(new Date(`${date}T00:00:00Z`));
}

export type LaborNoteState = { t: Texts; locale: string; labor: Pick<LaborData, 'state'> };

export function laborNote(finding: LaborFinding, state: LaborNoteState): ScheduleWarning {
  const { t, locale } = state;
  const { rule, values, person } = finding;
  const filled: Record<string, unknown> = {};
  for (const key of ['minutes', 'limit', 'pause'] as const) if (values[key] !== undefined) filled[key] = durationText(values[key], t);
  for (const key of ['from', 'to', 'windowFrom', 'windowTo'] as const) if (values[key] !== undefined) filled[key] = clockText(values[key]);
  for (const key of ['day', 'count', 'year', 'age'] as const) if (values[key] !== undefined) filled[key] = values[key];
  if (values.week !== undefined) filled.week = weekText(values.week, locale);
  if (values.holiday !== undefined) filled.holiday = t(`labor.holidays.${values.holiday}`);
  if (state.labor.state !== null) filled.state = t(`labor.states.${state.labor.state}`);
  const textKey = rule.id === 'childDays' && values.year === undefined ? 'childDaysUndated' : rule.text;
  return {
    id: `labor:${rule.id}:${finding.breakId}:${person?.key ?? ''}`,
    source: 'labor',
    level: rule.level,
    breakId: finding.breakId,
    person: person === null ? '' : personLabel(person.name, person.roles, t),
    text: t(`labor.texts.${textKey}`, filled),
    basis: rule.basis,
  };
}

/** The notes grouped by day key; within a day every warning before every notice, else in list order. */
export function notesByDay(notes: readonly ScheduleWarning[]): Map<string, ScheduleWarning[]> {
  const byDay = new Map<string, ScheduleWarning[]>();
  for (const note of notes) {
    const list = byDay.get(note.breakId);
    if (list === undefined) byDay.set(note.breakId, [note]);
    else list.push(note);
  }
  for (const list of byDay.values()) list.sort((a, b) => (a.level === b.level ? 0 : a.level === 'warning' ? -1 : 1));
  return byDay;
}
