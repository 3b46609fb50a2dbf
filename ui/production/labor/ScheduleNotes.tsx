/**
 * The schedule notes on the stripboard: the summary above the list, which also computes the notes
 * once for the board, and the mark at each day break, which reads what the summary published.
 */
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { Info, Warning } from '@phosphor-icons/react';
import type { Board } from '../schedule/board';
import { useDayLabel } from '../labels';
import type { DayToolProps, ScheduleSlotProps } from '../schedule/slots';
import { notesByDay } from './notes';
import type { ScheduleWarning } from './warnings';
import { useScheduleNotes } from './useLaborCheck';
import styles from './labor.module.css';

type DayNotes = Map<string, ScheduleWarning[]>;
const noNotes: DayNotes = new Map();

// One computation serves every day break: the summary publishes the notes by project.
const published = new Map<string, DayNotes>();
const listeners = new Set<() => void>();
function publish(projectId: string, notes: DayNotes | null): void {
  if (notes === null) published.delete(projectId);
  else published.set(projectId, notes);
  for (const listener of listeners) listener();
}
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

/** The notes of the board's days, grouped by day; notes of days no longer on the board drop out. */
export function boardNotes(board: Board, notes: readonly ScheduleWarning[]): DayNotes {
  const keys = new Set(board.days.map((day) => day.breakId));
  return notesByDay(notes.filter((note) => keys.has(note.breakId)));
}

/** One note: icon, the level for assistive technology, the person, the text and the basis. */
export function NoteLine({ note }: { note: ScheduleWarning }) {
  const { t } = useTranslation();
  const Icon = note.level === 'warning' ? Warning : Info;
  return (
    <li className={styles.note} data-level={note.level} data-testid="schedule-note">
      <Icon size={14} aria-hidden="true" />
      <span>
        <span className="visually-hidden">{t(note.level === 'warning' ? 'scheduleWarnings.warning' : 'scheduleWarnings.notice')}: </span>
        {note.person !== '' && <span className={styles.notePerson}>{note.person} </span>}
        <span>{note.text}</span>
        {note.basis !== '' && <span className={styles.noteBasis}> · {note.basis}</span>}
      </span>
    </li>
  );
}

export function ScheduleNotesSummary({ projectId, board }: ScheduleSlotProps) {
  const { t } = useTranslation();
  const dayLabel = useDayLabel();
  const notes = useScheduleNotes(projectId, board);
  const byDay = useMemo(() => boardNotes(board, notes), [board, notes]);
  const count = [...byDay.values()].reduce((sum, list) => sum + list.length, 0);
  const serious = [...byDay.values()].some((list) => list.some((note) => note.level === 'warning'));
  useEffect(() => publish(projectId, byDay), [projectId, byDay]);
  useEffect(() => () => publish(projectId, null), [projectId]);
  if (count === 0) return null;
  return (
    <details className={styles.summary} data-testid="schedule-notes">
      <summary className={styles.summaryTitle} data-serious={serious}>
        {t('scheduleWarnings.title', { count })}
      </summary>
      <div className={styles.summaryBody}>
        {board.days
          .filter((day) => byDay.has(day.breakId))
          .map((day) => (
            <section key={day.breakId} className={styles.dayNotes} aria-label={dayLabel(day.day, day.date)}>
              <span className={styles.dayNotesLabel}>{dayLabel(day.day, day.date)}</span>
              <ul className={styles.noteList}>
                {byDay.get(day.breakId)!.map((note) => (
                  <NoteLine key={note.id} note={note} />
                ))}
              </ul>
            </section>
          ))}
        <p className={styles.disclaimer}>{t('scheduleWarnings.disclaimer')}</p>
      </div>
    </details>
  );
}

/** The notes of one day as the stripboard's summary published them. */
export const useDayNotes = (projectId: string, dayKey: string): ScheduleWarning[] =>
  useSyncExternalStore(subscribe, () => published.get(projectId) ?? noNotes).get(dayKey) ?? noDayNotes;
const noDayNotes: ScheduleWarning[] = [];

export function DayNotesMark({ projectId, day }: DayToolProps) {
  const { t } = useTranslation();
  const notes = useDayNotes(projectId, day.id);
  if (notes.length === 0) return null;
  const serious = notes.some((note) => note.level === 'warning');
  return (
    <span className={styles.dayMark} data-serious={serious} data-testid="day-notes">
      <Warning size={14} aria-hidden="true" />
      {t('scheduleWarnings.count', { count: notes.length })}
    </span>
  );
}
