/**
 * The production calendar's own events in the project's shared document, and the dated shooting
 * days it shows beside them. Reading turns whatever a peer stored into clean events and never
 * fails; an entry without a valid date is skipped, nothing is repaired in the document.
 */
import * as Y from 'yjs';
import type { ParsedHeading } from '../../screenplay/headings';
import type { BoardDay } from '../schedule/board';
import { clockTimeText, isValidDate } from '../dates';
import { placeKey, type PlacesData } from '../contacts/places';
import { cut, emptyShootingDay, type ShootingDayInfo } from '../schedule/schedule';
import { applied } from '../applied';

export const calendarEventsMapName = 'calendarEvents';
export const calendarLimits = { events: 2000, title: 300, place: 500, notes: 5000 } as const;

export const eventKinds = ['prep', 'rehearsal', 'scout', 'meeting', 'deadline', 'other'] as const;
export type EventKind = (typeof eventKinds)[number];
export const isEventKind = (value: unknown): value is EventKind => typeof value === 'string' && (eventKinds as readonly string[]).includes(value);

/** The colour each kind is drawn in, borrowed from the breakdown categories. */
export const eventKindColor: Record<EventKind, string> = {
  prep: 'var(--breakdown-wardrobe)',
  rehearsal: 'var(--breakdown-props)',
  scout: 'var(--breakdown-extras)',
  meeting: 'var(--breakdown-stunts)',
  deadline: 'var(--breakdown-cast)',
  other: 'var(--text-muted)',
};

/** HH:MM with two-digit hour 00–23 and minute 00–59. */
export const isValidTime = (text: unknown): text is string => typeof text === 'string' && /^(?:[01]\d|2[0-3]):[0-5]\d$/u.test(text);

export type CalendarEventFields = {
  title: string;
  kind: EventKind;
  date: string;
  endDate: string;
  start: string;
  end: string;
  place: string;
  notes: string;
};
export type CalendarEvent = { id: string } & CalendarEventFields;

const fieldNames = ['title', 'kind', 'date', 'endDate', 'start', 'end', 'place', 'notes'] as const;
const textOf = (value: unknown, max: number): string => (typeof value === 'string' ? cut(value, max) : '');

const collator = new Intl.Collator();
const compareText = (a: string, b: string) => collator.compare(a, b);

function readEvent(id: string, entry: Y.Map<unknown>): CalendarEvent | null {
  const date = textOf(entry.get('date'), 10);
  if (!isValidDate(date)) return null;
  const start = textOf(entry.get('start'), 5);
  const timed = isValidTime(start);
  const endDate = textOf(entry.get('endDate'), 10);
  const end = textOf(entry.get('end'), 5);
  const kind = entry.get('kind');
  return {
    id,
    title: textOf(entry.get('title'), calendarLimits.title),
    kind: isEventKind(kind) ? kind : 'other',
    date,
    endDate: !timed && isValidDate(endDate) && endDate > date ? endDate : date,
    start: timed ? start : '',
    end: timed && isValidTime(end) ? end : '',
    place: textOf(entry.get('place'), calendarLimits.place),
    notes: textOf(entry.get('notes'), calendarLimits.notes),
  };
}

const eventsMap = (doc: Y.Doc) => doc.getMap<unknown>(calendarEventsMapName);

/** The events by date, all-day ones (empty start) first on their day, then by start time. */
export function readCalendarEvents(doc: Y.Doc): CalendarEvent[] {
  const events: CalendarEvent[] = [];
  eventsMap(doc).forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    const event = readEvent(id, value as Y.Map<unknown>);
    if (event !== null) events.push(event);
  });
  return events.sort((a, b) => compareText(a.date, b.date) || compareText(a.start, b.start));
}

export function observeCalendarEvents(doc: Y.Doc, callback: () => void): () => void {
  const map = eventsMap(doc);
  const listener = () => callback();
  map.observeDeep(listener);
  return () => map.unobserveDeep(listener);
}

/** Stores an event's fields in one transaction; false, changing nothing, when a new one finds the map full. */
export function writeCalendarEvent(doc: Y.Doc, id: string, fields: CalendarEventFields): boolean {
  const map = eventsMap(doc);
  let stored = false;
  doc.transact(() => {
    const existing = map.get(id);
    if (!map.has(id) && map.size >= calendarLimits.events) return;
    const prepared: CalendarEventFields = {
      ...fields,
      title: cut(fields.title, calendarLimits.title),
      place: cut(fields.place, calendarLimits.place),
      notes: cut(fields.notes, calendarLimits.notes),
    };
    if (existing instanceof Y.Map) {
      const entry = existing as Y.Map<unknown>;
      for (const name of fieldNames) if (entry.get(name) !== prepared[name]) entry.set(name, prepared[name]);
    } else {
      const entry = new Y.Map<unknown>();
      for (const name of fieldNames) entry.set(name, prepared[name]);
      map.set(id, entry);
    }
    stored = true;
  });
  return stored;
}

export function deleteCalendarEvent(doc: Y.Doc, id: string): boolean {
  const map = eventsMap(doc);
  return map.has(id) && applied(doc, () => map.delete(id));
}

/** The events that cover a date, by start, then title, then id. */
export function eventsOnDate(events: readonly CalendarEvent[], date: string): CalendarEvent[] {
  return events
    .filter((event) => event.date <= date && date <= event.endDate)
    .sort((a, b) => compareText(a.start, b.start) || compareText(a.title, b.title) || compareText(a.id, b.id));
}

/**
 * "INT. KÜCHE – TAG": the prefix as the script writes it when that is known ("INT./EXT."), with
 * its closing period; empty parts are left out.
 */
export function sceneHeadingText(heading: Pick<ParsedHeading, 'prefix' | 'location' | 'time'>, prefixText?: string): string {
  const written = prefixText !== undefined && prefixText !== '' ? prefixText : (heading.prefix ?? '');
  const prefix = written === '' || written.endsWith('.') ? written : `${written}.`;
  return [prefix, heading.location, heading.time === '' ? '' : `– ${heading.time}`].filter((part) => part !== '').join(' ');
}

export type CalendarDay = {
  day: number;
  breakId: string;
  date: string;
  scenes: { number: string; heading: string }[];
  places: string[];
  eighths: number;
  generalCall: string;
  crewCall: string;
  notes: string;
};

/** The board's dated shooting days in board order, with their scenes, places, length and calls. */
export function calendarDaysOf(
  days: readonly BoardDay[],
  settingsOf: (breakId: string) => ShootingDayInfo | undefined,
  placeName: (location: string) => string,
): CalendarDay[] {
  const dated: CalendarDay[] = [];
  for (const day of days) {
    if (day.date === null) continue;
    const info = settingsOf(day.breakId) ?? emptyShootingDay;
    const places: string[] = [];
    for (const strip of day.strips) {
      const name = placeName(strip.scene.heading.location.trim());
      if (name !== '' && !places.includes(name)) places.push(name);
    }
    dated.push({
      day: day.day,
      breakId: day.breakId,
      date: day.date,
      scenes: day.strips.map((strip) => ({ number: strip.scene.number, heading: sceneHeadingText(strip.scene.heading, strip.scene.prefixText) })),
      places,
      eighths: day.strips.reduce((sum, strip) => sum + strip.scene.eighths, 0),
      generalCall: clockTimeText(info.generalCall),
      crewCall: clockTimeText(info.crewCall),
      notes: info.notes,
    });
  }
  return dated;
}

/**
 * How the calendar names the place of a heading's location: the location's name and address when
 * its place record names an existing location, else the location text itself.
 */
export function placeNamer(data: PlacesData | null): (location: string) => string {
  return (location) => {
    const info = data?.places.get(placeKey(location, 'de'));
    const site = info?.siteId == null ? undefined : data?.sites.find((each) => each.id === info.siteId);
    if (site === undefined) return location;
    return [site.name.trim(), site.address.trim()].filter((part) => part !== '').join(', ');
  };
}
