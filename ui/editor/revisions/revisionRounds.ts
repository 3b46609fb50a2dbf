/**
 * The three operations of the revision menu on the screenplay's rounds: tracking on or off, a
 * new round, and clearing every mark with the rounds. Each writes the whole value at once and
 * does nothing without edit rights.
 */
import type { RevisionRounds } from '../../screenplay/contentSchema';
import { emptyRevisions, maxRevisionRound, startRound, todayIso } from '../../screenplay/revisions';

export interface RevisionTarget {
  canEdit: boolean;
  read(): RevisionRounds | undefined;
  write(value: RevisionRounds): void;
  /** Removes every revision mark from the text. */
  clearMarks(): void;
  today?(): string;
}

const copy = (value: RevisionRounds): RevisionRounds => ({ rounds: value.rounds.map((round) => ({ ...round })), tracking: value.tracking });

export function setRevisionTracking(target: RevisionTarget, on: boolean): void {
  if (!target.canEdit) return;
  const stored = target.read() ?? emptyRevisions;
  if (on && stored.rounds.length === 0) target.write(startRound(stored, (target.today ?? todayIso)()));
  else target.write({ ...copy(stored), tracking: on });
}

/** Whether another round can be started (rounds go up to 99). */
export function canStartRound(value: RevisionRounds | undefined): boolean {
  const rounds = value?.rounds ?? [];
  return (rounds[rounds.length - 1]?.round ?? 0) < maxRevisionRound && rounds.length < maxRevisionRound;
}

export function startRevisionRound(target: RevisionTarget): void {
  if (!target.canEdit || !canStartRound(target.read())) return;
  target.write(startRound(target.read(), (target.today ?? todayIso)()));
}

export function clearRevisions(target: RevisionTarget): void {
  if (!target.canEdit) return;
  target.clearMarks();
  target.write(copy(emptyRevisions));
}

/** The stored date in the medium style of the locale, or as stored when it is no calendar date. */
export function mediumDate(date: string, locale: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/u.exec(date);
  if (match === null) return date;
  const value = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium' }).format(value);
}
