/** Fixtures of the calendar's tests: events and days as read, and the German export texts. */
import { calendarGerman } from '../../i18n/calendarTexts';
import type { CalendarDay, CalendarEvent } from './events';
import type { ICalendarTexts } from './ical';

export const germanICalendarTexts = (calendarName: string): ICalendarTexts => ({
  calendarName,
  shootingDayOf: (day, total) => calendarGerman.shootingDayOf.replace('{{day}}', String(day)).replace('{{total}}', String(total)),
  shootingDay: calendarGerman.shootingDay,
  generalCall: calendarGerman.generalCall,
  crewCall: calendarGerman.crewCall,
  pages: calendarGerman.pages,
  kindLabel: (kind) => calendarGerman.kinds[kind],
});

export const calendarEvent = (id: string, patch: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id,
  title: 'Termin',
  kind: 'meeting',
  date: '2026-05-04',
  endDate: patch.date ?? '2026-05-04',
  start: '',
  end: '',
  place: '',
  notes: '',
  ...patch,
});

export const calendarDay = (day: number, date: string, patch: Partial<CalendarDay> = {}): CalendarDay => ({
  day,
  breakId: `day:${day}`,
  date,
  scenes: [],
  places: [],
  eighths: 0,
  generalCall: '',
  crewCall: '',
  notes: '',
  ...patch,
});
