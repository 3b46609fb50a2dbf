/**
 * The production calendar as one iCalendar file: every dated shooting day as an all-day event
 * with its calls, pages, places and scenes, then the project's own events, with floating local
 * times. Lines are folded at 75 octets without splitting a character and end in CRLF.
 */
import { exportNameStem } from '../../export/csv';
import { formatEighths } from '../../screenplay/pageMeasures';
import { addDays } from '../dates';
import type { CalendarDay, CalendarEvent, EventKind } from './events';

/** The fixed domain of the UIDs: the program's id read backwards. */
export const uidDomain = 'quillhaven.net';

export type ICalendarTexts = {
  calendarName: string;
  shootingDayOf: (day: number, total: number) => string;
  shootingDay: string;
  generalCall: string;
  crewCall: string;
  pages: string;
  kindLabel: (kind: EventKind) => string;
};

/**
 * A text value: backslash, ";" and "," escaped, every line break (a lone carriage return too)
 * written as "\n". Other control characters are dropped: peers' texts must not end a content
 * line early and add properties of their own.
 */
export function escapeText(text: string): string {
  return text
    .replace(/\r\n?|\n/gu, '\n')
    .replace(/[\u0000-\u0008\u000B-\u001F\u007F]/gu, '')
    .replace(/[\\;,\n]/gu, (char) => (char === '\n' ? '\\n' : `\\${char}`));
}

const encoder = new TextEncoder();

/** Cuts a content line into pieces of at most 75 octets (74 after the first, which get a blank). */
export function foldLine(line: string): string {
  const pieces: string[] = [];
  let piece = '';
  let octets = 0;
  for (const char of line) {
    const size = encoder.encode(char).length;
    const limit = pieces.length === 0 ? 75 : 74;
    if (octets + size > limit) {
      pieces.push(piece);
      piece = '';
      octets = 0;
    }
    piece += char;
    octets += size;
  }
  pieces.push(piece);
  return pieces.join('\r\n ');
}

const dateValue = (date: string) => date.replaceAll('-', '');
const dateTime = (date: string, time: string) => `${dateValue(date)}T${time.replace(':', '')}00`;
const pad = (value: number) => String(value).padStart(2, '0');
const stampOf = (now: Date) =>
  `${now.getUTCFullYear()}${pad(now.getUTCMonth() + 1)}${pad(now.getUTCDate())}T${pad(now.getUTCHours())}${pad(now.getUTCMinutes())}${pad(now.getUTCSeconds())}Z`;

function shootingDayDescription(day: CalendarDay, texts: ICalendarTexts): string {
  const lines: string[] = [];
  if (day.generalCall !== '') lines.push(`${texts.generalCall}: ${day.generalCall}`);
  if (day.crewCall !== '') lines.push(`${texts.crewCall}: ${day.crewCall}`);
  lines.push(`${texts.pages}: ${formatEighths(day.eighths)}`);
  if (day.notes.trim() !== '') lines.push('', day.notes.trim());
  lines.push('');
  for (const scene of day.scenes) lines.push(`${scene.number}  ${scene.heading}`);
  return lines.join('\n');
}

function shootingDayLines(day: CalendarDay, total: number, texts: ICalendarTexts, stamp: string): string[] {
  const lines = [
    'BEGIN:VEVENT',
    `UID:shooting-day-${escapeText(day.breakId)}@${uidDomain}`,
    `DTSTAMP:${stamp}`,
    `DTSTART;VALUE=DATE:${dateValue(day.date)}`,
    `DTEND;VALUE=DATE:${dateValue(addDays(day.date, 1))}`,
    `SUMMARY:${escapeText(`${texts.shootingDayOf(day.day, total)} – ${texts.calendarName}`)}`,
  ];
  if (day.places.length > 0) lines.push(`LOCATION:${escapeText(day.places.join('; '))}`);
  lines.push(`DESCRIPTION:${escapeText(shootingDayDescription(day, texts))}`, `CATEGORIES:${escapeText(texts.shootingDay)}`, 'TRANSP:OPAQUE', 'END:VEVENT');
  return lines;
}

function eventLines(event: CalendarEvent, texts: ICalendarTexts, stamp: string): string[] {
  const lines = ['BEGIN:VEVENT', `UID:event-${escapeText(event.id)}@${uidDomain}`, `DTSTAMP:${stamp}`];
  if (event.start !== '') {
    lines.push(`DTSTART:${dateTime(event.date, event.start)}`);
    if (event.end === '') lines.push('DURATION:PT1H');
    else lines.push(`DTEND:${dateTime(event.end > event.start ? event.date : addDays(event.date, 1), event.end)}`);
  } else {
    lines.push(`DTSTART;VALUE=DATE:${dateValue(event.date)}`, `DTEND;VALUE=DATE:${dateValue(addDays(event.endDate, 1))}`);
  }
  lines.push(`SUMMARY:${escapeText(event.title)}`);
  if (event.place.trim() !== '') lines.push(`LOCATION:${escapeText(event.place.trim())}`);
  if (event.notes.trim() !== '') lines.push(`DESCRIPTION:${escapeText(event.notes.trim())}`);
  lines.push(`CATEGORIES:${escapeText(texts.kindLabel(event.kind))}`, 'END:VEVENT');
  return lines;
}

/** The file's text for dated shooting days (in board order), the board's day count and the events as read. */
export function buildICalendar(days: readonly CalendarDay[], total: number, events: readonly CalendarEvent[], texts: ICalendarTexts, now: Date): string {
  const stamp = stampOf(now);
  const lines = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//Quillhaven//Produktionskalender//DE',
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
    `X-WR-CALNAME:${escapeText(texts.calendarName)}`,
    ...days.flatMap((day) => shootingDayLines(day, total, texts, stamp)),
    ...events.flatMap((event) => eventLines(event, texts, stamp)),
    'END:VCALENDAR',
  ];
  return `${lines.map(foldLine).join('\r\n')}\r\n`;
}

/** The suggested file name: the project title, a dash and the word, made safe for file names. */
export const calendarFileName = (projectTitle: string, word: string): string => `${exportNameStem(`${projectTitle} – ${word}`, word)}.ics`;
