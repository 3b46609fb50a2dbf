/**
 * The production calendar: a month grid with the board's dated shooting days and the project's own
 * events, the panel of the selected date, the event dialog and the iCalendar export. Shooting days
 * are only shown here; they are planned on the stripboard.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Switch } from 'react-aria-components';
import { CaretLeft, CaretRight, FilmSlate, PencilSimple, Trash } from '@phosphor-icons/react';
import { useServices } from '../../shell/services';
import { useProjectDoc } from '../../documents/projectDoc';
import { useSaveStatus } from '../../material/saveStatus';
import { newElementId } from '../../screenplay/ids';
import { formatEighths } from '../../screenplay/pageMeasures';
import { Button, Dialog, DialogActions, IconButton, Select, TextInput, useDateLocale } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { useBoard } from '../schedule/board';
import { isValidDate } from '../dates';
import { useDateLabel } from '../labels';
import type { CalendarViewProps } from '../schedule/slots';
import { usePlaces } from '../contacts/usePlaces';
import scheduleStyles from '../schedule/schedule.module.css';
import {
  calendarDaysOf,
  calendarLimits,
  deleteCalendarEvent,
  eventKindColor,
  eventKinds,
  eventsOnDate,
  isValidTime,
  observeCalendarEvents,
  placeNamer,
  readCalendarEvents,
  writeCalendarEvent,
  type CalendarDay,
  type CalendarEvent,
  type EventKind,
} from './events';
import { buildICalendar, calendarFileName, type ICalendarTexts } from './ical';
import { firstWeekdayOf, localToday, monthOf, monthWeeks, shiftMonth } from './month';
import styles from './calendar.module.css';
import { DateInput } from '../DateInput';

type Entries = { title: string; kind: EventKind; allDay: boolean; date: string; endDate: string; start: string; end: string; place: string; notes: string };
type Editing = { id: string; isNew: boolean; entries: Entries };

const entriesOf = (event: CalendarEvent): Entries => ({
  title: event.title,
  kind: event.kind,
  allDay: event.start === '',
  date: event.date,
  endDate: event.endDate === event.date ? '' : event.endDate,
  start: event.start,
  end: event.end,
  place: event.place,
  notes: event.notes,
});

/** Which of the dialog's entries are wrong; the entries are valid when none is and the title is not blank. */
export function entryProblems(entries: Entries): { date: boolean; endDate: boolean; start: boolean; end: boolean; valid: boolean } {
  const date = !isValidDate(entries.date);
  const endDate = entries.allDay && entries.endDate !== '' && (!isValidDate(entries.endDate) || (!date && entries.endDate < entries.date));
  const start = !entries.allDay && !isValidTime(entries.start);
  const end = !entries.allDay && entries.end !== '' && !isValidTime(entries.end);
  return { date, endDate, start, end, valid: entries.title.trim() !== '' && !date && !endDate && !start && !end };
}

export function ProductionCalendar({ projectId, scripts, projectTitle, switcher }: CalendarViewProps) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const longLabel = useDateLabel('long');
  const { board, schedule } = useBoard(projectId, scripts, locale);
  const places = usePlaces(projectId);
  const { data: stored, doc } = useProjectDoc(projectId, readCalendarEvents, observeCalendarEvents);
  const events = useMemo(() => stored ?? [], [stored]);
  const { status, busy, run } = useSaveStatus('reports');

  const today = localToday();
  const [selected, setSelected] = useState(today);
  const [month, setMonth] = useState(monthOf(today));
  const [jumped, setJumped] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);

  const scheduleData = schedule.data;
  const days = useMemo(
    () => (board === null ? [] : calendarDaysOf(board.days, (key) => scheduleData?.days[key], placeNamer(places.data))),
    [board, scheduleData, places.data],
  );
  // Two shooting days on one date: the later one in board order is shown.
  const dayByDate = useMemo(() => new Map(days.map((day) => [day.date, day])), [days]);
  const total = board?.days.length ?? 0;

  // Once per opening, the first dated shooting day is shown as soon as the board has one.
  if (!jumped && days.length > 0) {
    setJumped(true);
    setSelected(days[0]!.date);
    setMonth(monthOf(days[0]!.date));
  }

  const show = (date: string) => {
    setSelected(date);
    setMonth(monthOf(date));
  };
  const openNew = () =>
    setEditing({ id: newElementId(), isNew: true, entries: { title: '', kind: 'meeting', allDay: true, date: selected, endDate: '', start: '', end: '', place: '', notes: '' } });

  const texts = (): ICalendarTexts => ({
    calendarName: projectTitle,
    shootingDayOf: (day, count) => t('calendar.shootingDayOf', { day, total: count }),
    shootingDay: t('calendar.shootingDay'),
    generalCall: t('calendar.generalCall'),
    crewCall: t('calendar.crewCall'),
    pages: t('calendar.pages'),
    kindLabel: (kind) => t(`calendar.kinds.${kind}`),
  });
  const exportCalendar = () =>
    void run(() =>
      platform.saveFile({
        title: t('calendar.export'),
        suggestedName: calendarFileName(projectTitle, t('calendar.title')),
        type: { name: t('calendar.fileType'), extensions: ['ics'] },
        data: new TextEncoder().encode(buildICalendar(days, total, events, texts(), new Date())),
      }),
    );

  return (
    <section className={scheduleStyles.view} aria-labelledby="calendar-title">
      <header className={scheduleStyles.header}>
        <div className={scheduleStyles.heading}>
          <h2 id="calendar-title" className={scheduleStyles.title}>
            {t('calendar.title')}
          </h2>
          <span className={scheduleStyles.facts} data-testid="calendar-facts">
            {[t('calendar.days', { count: days.length }), t('calendar.events', { count: events.length })].join(' · ')}
          </span>
          {total > days.length && <span className={scheduleStyles.hint}>{t('calendar.undated')}</span>}
          <span role="status" className={scheduleStyles.status} data-kind={status?.kind}>
            {status?.text ?? ''}
          </span>
        </div>
        <div className={scheduleStyles.tools}>
          {switcher}
          <Button size="sm" onPress={() => show(today)}>
            {t('calendar.today')}
          </Button>
          <Button size="sm" isDisabled={busy} onPress={exportCalendar}>
            {t('calendar.export')}
          </Button>
          <Button size="sm" variant="primary" isDisabled={!canEdit || doc === null} onPress={openNew}>
            {t('calendar.addEvent')}
          </Button>
        </div>
      </header>

      <div className={styles.body}>
        <MonthGrid month={month} selected={selected} today={today} dayByDate={dayByDate} events={events} onSelect={setSelected} onMonth={setMonth} />
        <DayPanel
          date={selected}
          day={dayByDate.get(selected) ?? null}
          total={total}
          events={eventsOnDate(events, selected)}
          canEdit={canEdit && doc !== null}
          onAdd={openNew}
          onEdit={(event) => setEditing({ id: event.id, isNew: false, entries: entriesOf(event) })}
          onDelete={(event) => doc !== null && deleteCalendarEvent(doc, event.id)}
          longLabel={longLabel}
        />
      </div>

      {editing !== null && (
        <EventDialog
          editing={editing}
          canEdit={canEdit && doc !== null}
          onClose={() => setEditing(null)}
          onSave={(entries) => {
            if (doc === null) return false;
            const stored = writeCalendarEvent(doc, editing.id, {
              title: entries.title.trim(),
              kind: entries.kind,
              date: entries.date,
              endDate: entries.allDay && entries.endDate !== '' ? entries.endDate : entries.date,
              start: entries.allDay ? '' : entries.start,
              end: entries.allDay ? '' : entries.end,
              place: entries.place,
              notes: entries.notes,
            });
            if (!stored) return false;
            setEditing(null);
            show(entries.date);
            return true;
          }}
        />
      )}
    </section>
  );
}

type GridProps = {
  month: string;
  selected: string;
  today: string;
  dayByDate: ReadonlyMap<string, CalendarDay>;
  events: readonly CalendarEvent[];
  onSelect: (date: string) => void;
  onMonth: (month: string) => void;
};

function MonthGrid({ month, selected, today, dayByDate, events, onSelect, onMonth }: GridProps) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const weeks = useMemo(() => monthWeeks(month, firstWeekdayOf(locale)), [month, locale]);
  const monthTitle = new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric', timeZone: 'UTC' }).format(new Date(`${month}-01T00:00:00Z`));
  const weekdayName = new Intl.DateTimeFormat(locale, { weekday: 'short', timeZone: 'UTC' });
  const cellLabel = useDateLabel('long');
  const kindLabel = (event: CalendarEvent) => (event.title === '' ? t(`calendar.kinds.${event.kind}`) : event.title);
  return (
    <div className={styles.month}>
      <div className={styles.monthBar}>
        <IconButton size="sm" icon={<CaretLeft size={14} aria-hidden="true" />} label={t('calendar.previousMonth')} onPress={() => onMonth(shiftMonth(month, -1))} />
        <h3 className={styles.monthTitle} data-testid="calendar-month">
          {monthTitle}
        </h3>
        <IconButton size="sm" icon={<CaretRight size={14} aria-hidden="true" />} label={t('calendar.nextMonth')} onPress={() => onMonth(shiftMonth(month, 1))} />
      </div>
      <div role="grid" aria-labelledby="calendar-title" className={styles.grid}>
        <div role="row" className={styles.week}>
          {weeks[0]!.map((date) => (
            <span role="columnheader" key={date} className={styles.weekday}>
              {weekdayName.format(new Date(`${date}T00:00:00Z`))}
            </span>
          ))}
        </div>
        {weeks.map((week) => (
          <div role="row" key={week[0]} className={styles.week}>
            {week.map((date) => {
              const day = dayByDate.get(date);
              const onDate = eventsOnDate(events, date);
              const shown = onDate.slice(0, day === undefined ? 2 : 1);
              const more = onDate.length - shown.length;
              return (
                <div role="gridcell" key={date} aria-selected={date === selected} className={styles.cellWrap}>
                  <button
                    type="button"
                    className={styles.cell}
                    data-outside={monthOf(date) !== month || undefined}
                    data-today={date === today || undefined}
                    data-selected={date === selected || undefined}
                    data-date={date}
                    aria-label={cellLabel(date)}
                    onClick={() => onSelect(date)}
                  >
                    <span className={styles.dayNumber}>{Number(date.slice(8))}</span>
                    {day !== undefined && (
                      <span className={styles.badge}>
                        <FilmSlate size={12} aria-hidden="true" />
                        {t('calendar.shootingDayShort', { day: day.day })}
                      </span>
                    )}
                    {shown.map((event) => (
                      <span key={event.id} className={styles.cellEvent} style={{ color: eventKindColor[event.kind] }}>
                        {event.start === '' ? '' : `${event.start} `}
                        {kindLabel(event)}
                      </span>
                    ))}
                    {more > 0 && <span className={styles.more}>{t('calendar.more', { count: more })}</span>}
                  </button>
                </div>
              );
            })}
          </div>
        ))}
      </div>
    </div>
  );
}

type PanelProps = {
  date: string;
  day: CalendarDay | null;
  total: number;
  events: readonly CalendarEvent[];
  canEdit: boolean;
  onAdd: () => void;
  onEdit: (event: CalendarEvent) => void;
  onDelete: (event: CalendarEvent) => void;
  longLabel: (date: string) => string;
};

function DayPanel({ date, day, total, events, canEdit, onAdd, onEdit, onDelete, longLabel }: PanelProps) {
  const { t } = useTranslation();
  const calls = day === null ? [] : [day.generalCall === '' ? '' : `${t('calendar.generalCall')}: ${day.generalCall}`, day.crewCall === '' ? '' : `${t('calendar.crewCall')}: ${day.crewCall}`];
  const timeText = (event: CalendarEvent) =>
    event.start === '' ? t('calendar.allDay') : event.end === '' ? event.start : t('calendar.timeRange', { start: event.start, end: event.end });
  return (
    <aside className={styles.panel} aria-labelledby="calendar-day-title" data-testid="calendar-day">
      <h3 id="calendar-day-title" className={styles.panelTitle}>
        {longLabel(date)}
      </h3>
      {day !== null && (
        <section className={styles.section}>
          <h4 className={styles.sectionTitle}>{t('calendar.shootingDay')}</h4>
          <p className={styles.line}>
            {t('calendar.shootingDayOf', { day: day.day, total })} · {formatEighths(day.eighths)}
          </p>
          {calls.some((call) => call !== '') && <p className={styles.line}>{calls.filter((call) => call !== '').join(' · ')}</p>}
          {day.places.length > 0 && <p className={styles.line}>{day.places.join(' · ')}</p>}
          {day.scenes.length > 0 && (
            <ol className={styles.scenes}>
              {day.scenes.map((scene, i) => (
                <li key={i}>
                  <span className={styles.sceneNumber}>{scene.number}</span> {scene.heading}
                </li>
              ))}
            </ol>
          )}
          {day.notes.trim() !== '' && <p className={styles.notes}>{day.notes.trim()}</p>}
        </section>
      )}
      {events.length > 0 && (
        <section className={styles.section}>
          <h4 className={styles.sectionTitle}>{t('calendar.eventsOfDay')}</h4>
          <ul className={styles.events}>
            {events.map((event) => {
              const title = event.title === '' ? t(`calendar.kinds.${event.kind}`) : event.title;
              const details = [timeText(event), t(`calendar.kinds.${event.kind}`), event.place.trim(), event.endDate === event.date ? '' : t('calendar.until', { date: longLabel(event.endDate) })];
              return (
                <li key={event.id} className={styles.event}>
                  <span className={styles.dot} style={{ background: eventKindColor[event.kind] }} aria-hidden="true" />
                  <div className={styles.eventText}>
                    <strong>{title}</strong>
                    <span className={styles.details}>{details.filter((part) => part !== '').join(' · ')}</span>
                    {event.notes.trim() !== '' && <span className={styles.notes}>{event.notes.trim()}</span>}
                  </div>
                  <IconButton size="sm" icon={<PencilSimple size={14} aria-hidden="true" />} label={t('calendar.editEvent', { title })} isDisabled={!canEdit} onPress={() => onEdit(event)} />
                  <IconButton size="sm" icon={<Trash size={14} aria-hidden="true" />} label={t('calendar.deleteEvent', { title })} isDisabled={!canEdit} onPress={() => onDelete(event)} />
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {day === null && events.length === 0 && <p className={styles.nothing}>{t('calendar.nothing')}</p>}
      <Button size="sm" isDisabled={!canEdit} onPress={onAdd}>
        {t('calendar.addEventOn')}
      </Button>
    </aside>
  );
}

type DialogProps = { editing: Editing; canEdit: boolean; onClose: () => void; onSave: (entries: Entries) => boolean };

function EventDialog({ editing, canEdit, onClose, onSave }: DialogProps) {
  const { t } = useTranslation();
  const [entries, setEntries] = useState(editing.entries);
  const [full, setFull] = useState(false);
  const problems = entryProblems(entries);
  const set = (patch: Partial<Entries>) => setEntries((current) => ({ ...current, ...patch }));
  const kindOptions = eventKinds.map((kind) => ({ value: kind, label: t(`calendar.kinds.${kind}`), color: eventKindColor[kind] }));
  return (
    <Dialog title={t(editing.isNew ? 'calendar.newEvent' : 'calendar.changeEvent')} isOpen onOpenChange={(open) => !open && onClose()}>
      <form
        className={styles.form}
        onSubmit={(event) => {
          event.preventDefault();
          if (canEdit && problems.valid) setFull(!onSave(entries));
        }}
      >
        <TextInput label={t('calendar.fields.title')} value={entries.title} onChange={(title) => set({ title })} maxLength={calendarLimits.title} focusOnMount />
        <Select label={t('calendar.fields.kind')} value={entries.kind} options={kindOptions} onChange={(kind) => set({ kind })} />
        <Switch className={styles.switch} isSelected={entries.allDay} onChange={(allDay) => set({ allDay })}>
          <span className={styles.switchTrack} aria-hidden="true" />
          {t('calendar.fields.allDay')}
        </Switch>
        <div className={styles.row}>
          <DateInput label={t('calendar.fields.date')} value={entries.date} isInvalid={problems.date} onChange={(date) => set({ date })} />
          {entries.allDay ? (
            <DateInput label={t('calendar.fields.endDate')} value={entries.endDate} min={entries.date} isInvalid={problems.endDate} onChange={(endDate) => set({ endDate })} />
          ) : (
            <>
              <FieldInput label={t('calendar.fields.start')} value={entries.start} invalid={problems.start} onChange={(start) => set({ start })} />
              <FieldInput label={t('calendar.fields.end')} value={entries.end} invalid={problems.end} onChange={(end) => set({ end })} />
            </>
          )}
        </div>
        <TextInput label={t('calendar.fields.place')} value={entries.place} onChange={(place) => set({ place })} maxLength={calendarLimits.place} />
        <label className={styles.field}>
          <span className={styles.fieldLabel}>{t('calendar.fields.notes')}</span>
          <textarea className={styles.textArea} rows={4} value={entries.notes} maxLength={calendarLimits.notes} onChange={(event) => set({ notes: event.target.value })} />
        </label>
        {full && (
          <p role="alert" className={styles.full}>
            {t('calendar.full')}
          </p>
        )}
        <DialogActions>
          <Button onPress={onClose}>{t('common.cancel')}</Button>
          <Button type="submit" variant="primary" isDisabled={!canEdit || !problems.valid}>
            {t('calendar.save')}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

type FieldInputProps = { label: string; value: string; invalid: boolean; onChange: (value: string) => void };

/** A time of day. */
function FieldInput({ label, value, invalid, onChange }: FieldInputProps) {
  return (
    <label className={styles.field}>
      <span className={styles.fieldLabel}>{label}</span>
      <input type="time" className={styles.input} value={value} aria-invalid={invalid || undefined} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}
