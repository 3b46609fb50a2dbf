import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { conventionsFor } from '../../screenplay/conventions';
import { parseHeading } from '../../screenplay/headings';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import { buildCallSheet, callSheetDocument } from '../callsheets/callSheet';
import { boardScenes, buildBoard, type BoardDay, type StripItem } from '../schedule/board';
import { emptyShootingDay, type ShootingDayInfo } from '../schedule/schedule';
import { placeKey, placesMapName, sitesMapName, readPlaces } from '../contacts/places';
import {
  calendarDaysOf,
  calendarEventsMapName,
  calendarLimits,
  deleteCalendarEvent,
  eventsOnDate,
  isValidTime,
  observeCalendarEvents,
  placeNamer,
  readCalendarEvents,
  sceneHeadingText,
  writeCalendarEvent,
  type CalendarEvent,
  type CalendarEventFields,
} from './events';

const fields = (patch: Partial<CalendarEventFields> = {}): CalendarEventFields => ({
  title: 'Leseprobe',
  kind: 'rehearsal',
  date: '2026-05-04',
  endDate: '2026-05-04',
  start: '',
  end: '',
  place: '',
  notes: '',
  ...patch,
});

/** Stores raw values as a peer might, bypassing the writer. */
function stored(entries: Record<string, unknown>): Y.Doc {
  const doc = new Y.Doc();
  const map = doc.getMap<unknown>(calendarEventsMapName);
  for (const [id, value] of Object.entries(entries)) {
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      const entry = new Y.Map<unknown>();
      for (const [name, field] of Object.entries(value)) entry.set(name, field);
      map.set(id, entry);
    } else map.set(id, value);
  }
  return doc;
}

describe('reading the calendar events', () => {
  it.each([
    ['a clean all-day event', { date: '2026-05-04', endDate: '2026-05-06', title: 'Dreh', kind: 'prep' }, { date: '2026-05-04', endDate: '2026-05-06', title: 'Dreh', kind: 'prep', start: '', end: '' }],
    ['a date with a time after it', { date: '2026-03-05T10:00' }, { date: '2026-03-05', endDate: '2026-03-05' }],
    ['an end date before the date', { date: '2026-05-04', endDate: '2026-05-01' }, { endDate: '2026-05-04' }],
    ['an invalid end date', { date: '2026-05-04', endDate: '2026-05-32' }, { endDate: '2026-05-04' }],
    ['a start of 9:00', { date: '2026-05-04', start: '9:00', end: '10:00' }, { start: '', end: '' }],
    ['a start of 09:00 and an end of 25:00', { date: '2026-05-04', start: '09:00', end: '25:00' }, { start: '09:00', end: '' }],
    ['a timed event with a later end date', { date: '2026-05-04', endDate: '2026-05-09', start: '22:00', end: '02:00' }, { endDate: '2026-05-04', start: '22:00', end: '02:00' }],
    ['an unknown kind and non-text fields', { date: '2026-05-04', kind: 'party', title: 7, place: true, notes: ['x'] }, { kind: 'other', title: '', place: '', notes: '' }],
    [
      'over-long texts',
      { date: '2026-05-04', title: 'a'.repeat(301), place: 'b'.repeat(501), notes: 'c'.repeat(5001) },
      { title: 'a'.repeat(300), place: 'b'.repeat(500), notes: 'c'.repeat(5000) },
    ],
  ])('reads %s', (_, value, expected) => {
    const [event] = readCalendarEvents(stored({ e1: value }));
    expect(event).toMatchObject({ id: 'e1', ...expected });
  });

  it.each([
    ['a date that does not exist', { date: '2026-02-30' }],
    ['no date', { title: 'Ohne' }],
    ['a date of the wrong form', { date: '4.5.2026' }],
    ['a value that is no map', 'text'],
    ['a plain object', 12],
  ])('skips %s', (_, value) => {
    expect(readCalendarEvents(stored({ bad: value, good: { date: '2026-05-04' } })).map((event) => event.id)).toEqual(['good']);
  });

  it('sorts by date, all-day events first, then by start', () => {
    const doc = stored({
      c: { date: '2026-05-05', start: '08:00' },
      b: { date: '2026-05-04', start: '14:00' },
      a: { date: '2026-05-04', start: '09:30' },
      d: { date: '2026-05-04' },
    });
    expect(readCalendarEvents(doc).map((event) => event.id)).toEqual(['d', 'a', 'b', 'c']);
  });

  it.each([
    ['00:00', true],
    ['23:59', true],
    ['7:30', false],
    ['24:00', false],
    ['12:60', false],
    ['12:5', false],
  ])('time %s is valid: %s', (text, valid) => expect(isValidTime(text)).toBe(valid));
});

describe('writing calendar events', () => {
  it('stores all eight fields of a new event and reads them back', () => {
    const doc = new Y.Doc();
    expect(writeCalendarEvent(doc, 'e1', fields({ start: '09:30', end: '11:00', place: 'Studio', notes: 'mit Kaffee' }))).toBe(true);
    const entry = doc.getMap(calendarEventsMapName).get('e1') as Y.Map<unknown>;
    expect([...entry.keys()].sort()).toEqual(['date', 'end', 'endDate', 'kind', 'notes', 'place', 'start', 'title']);
    expect(readCalendarEvents(doc)).toEqual([{ id: 'e1', ...fields({ start: '09:30', end: '11:00', place: 'Studio', notes: 'mit Kaffee' }) }]);
  });

  it('cuts over-long texts when writing', () => {
    const doc = new Y.Doc();
    writeCalendarEvent(doc, 'e1', fields({ title: 'ä'.repeat(400), place: 'p'.repeat(600), notes: 'n'.repeat(6000) }));
    const entry = doc.getMap(calendarEventsMapName).get('e1') as Y.Map<string>;
    expect([entry.get('title')!.length, entry.get('place')!.length, entry.get('notes')!.length]).toEqual([300, 500, 5000]);
  });

  it('sets only the fields that changed, so a peer edit of another field survives', () => {
    const mine = new Y.Doc();
    writeCalendarEvent(mine, 'e1', fields());
    const theirs = new Y.Doc();
    Y.applyUpdate(theirs, Y.encodeStateAsUpdate(mine));
    (theirs.getMap(calendarEventsMapName).get('e1') as Y.Map<unknown>).set('place', 'Halle 3');
    writeCalendarEvent(mine, 'e1', fields({ title: 'Stellprobe' }));
    Y.applyUpdate(mine, Y.encodeStateAsUpdate(theirs));
    Y.applyUpdate(theirs, Y.encodeStateAsUpdate(mine));
    for (const doc of [mine, theirs]) expect(readCalendarEvents(doc)[0]).toMatchObject({ title: 'Stellprobe', place: 'Halle 3' });
  });

  it('refuses a new event at the limit but still edits a stored one', () => {
    const doc = new Y.Doc();
    doc.transact(() => {
      for (let i = 0; i < calendarLimits.events - 1; i++) writeCalendarEvent(doc, `e${i}`, fields());
    });
    expect(writeCalendarEvent(doc, 'last', fields())).toBe(true);
    const before = Y.encodeStateVector(doc);
    expect(writeCalendarEvent(doc, 'one-more', fields())).toBe(false);
    expect(Y.encodeStateVector(doc)).toEqual(before);
    expect(writeCalendarEvent(doc, 'e5', fields({ title: 'Geändert' }))).toBe(true);
    expect(doc.getMap(calendarEventsMapName).size).toBe(calendarLimits.events);
    expect(readCalendarEvents(doc).find((event) => event.id === 'e5')?.title).toBe('Geändert');
  });

  it('deletes an event and tells the observer about every change, nested ones too', () => {
    const doc = new Y.Doc();
    let calls = 0;
    const stop = observeCalendarEvents(doc, () => calls++);
    writeCalendarEvent(doc, 'e1', fields());
    writeCalendarEvent(doc, 'e1', fields({ title: 'Neu' }));
    deleteCalendarEvent(doc, 'e1');
    stop();
    writeCalendarEvent(doc, 'e2', fields());
    expect(calls).toBe(3);
    expect(readCalendarEvents(doc).map((event) => event.id)).toEqual(['e2']);
  });
});

describe('the events of a date', () => {
  const event = (id: string, patch: Partial<CalendarEvent>): CalendarEvent => ({ id, ...fields(), ...patch });
  const events = [
    event('z', { title: 'B', start: '10:00', end: '11:00' }),
    event('y', { title: 'A', start: '10:00' }),
    event('x', { title: 'A', start: '10:00' }),
    event('w', { title: 'Block', date: '2026-05-01', endDate: '2026-05-05' }),
    event('n', { title: 'Nacht', date: '2026-05-03', endDate: '2026-05-03', start: '22:00', end: '02:00' }),
  ];

  it('orders all-day first, then start, title and id', () => {
    expect(eventsOnDate(events, '2026-05-04').map((each) => each.id)).toEqual(['w', 'x', 'y', 'z']);
  });

  it.each([
    ['2026-04-30', []],
    ['2026-05-01', ['w']],
    ['2026-05-03', ['w', 'n']],
    ['2026-05-05', ['w']],
    ['2026-05-06', []],
  ])('on %s shows a five-day event on its days and a night event on its date only', (date, expected) => {
    expect(eventsOnDate(events.slice(3), date).map((each) => each.id)).toEqual(expected);
  });
});

describe('calendar days of the board', () => {
  const strip = (number: string, location: string, eighths: number, prefix?: string, time = ''): StripItem => ({
    kind: 'scene',
    id: `s:${number}`,
    scene: { key: number, documentId: 'd', sceneId: number, number, heading: { prefix, setting: undefined, location, time, timeCategory: 'unknown' }, eighths, cast: [], synopsis: '' },
    color: 'white',
    cast: [],
    day: 1,
  });
  const days: BoardDay[] = [
    { day: 1, breakId: 'day:a', date: '2026-05-04', strips: [strip('1', 'KÜCHE', 5, 'INT', 'TAG'), strip('2', ' FLUR ', 30), strip('3', 'KÜCHE', 3, 'INT', 'NACHT')] },
    { day: 2, breakId: 'day:b', date: null, strips: [strip('4', 'HOF', 8)] },
    { day: 3, breakId: 'day:c', date: '2026-05-06', strips: [strip('5', '', 8, 'EXT', 'TAG')] },
  ];
  const info: ShootingDayInfo = { ...emptyShootingDay, generalCall: '07:00', notes: 'Regen' };

  it('lists the dated days with scenes, distinct places, eighths and calls', () => {
    const result = calendarDaysOf(days, (key) => (key === 'day:a' ? info : undefined), (location) => (location === 'FLUR' ? '' : location.toLowerCase()));
    expect(result).toEqual([
      {
        day: 1,
        breakId: 'day:a',
        date: '2026-05-04',
        scenes: [
          { number: '1', heading: 'INT. KÜCHE – TAG' },
          { number: '2', heading: ' FLUR ' },
          { number: '3', heading: 'INT. KÜCHE – NACHT' },
        ],
        places: ['küche'],
        eighths: 38,
        generalCall: '07:00',
        crewCall: '',
        notes: 'Regen',
      },
      { day: 3, breakId: 'day:c', date: '2026-05-06', scenes: [{ number: '5', heading: 'EXT. – TAG' }], places: [], eighths: 8, generalCall: '', crewCall: '', notes: '' },
    ]);
  });

  it.each([
    [{ prefix: 'INT', location: 'KÜCHE', time: 'TAG' }, 'INT. KÜCHE – TAG'],
    [{ prefix: undefined, location: 'KÜCHE', time: '' }, 'KÜCHE'],
    [{ prefix: 'EXT', location: '', time: '' }, 'EXT.'],
  ])('writes the heading %o as %s', (heading, text) => expect(sceneHeadingText(heading)).toBe(text));

  it.each([
    ['INT./EXT. AUTO – TAG', 'en', 'INT./EXT.', 'INT./EXT. AUTO – TAG'],
    ['Int./Ext. Auto - Tag', 'en', 'INT./EXT.', 'INT./EXT. AUTO – TAG'],
    ['INT/EXT AUTO – TAG', 'en', 'INT/EXT', 'INT/EXT. AUTO – TAG'],
    ['I/E. AUTO – TAG', 'en', 'I/E.', 'I/E. AUTO – TAG'],
    ['INNEN/AUSSEN HOF – NACHT', 'de', 'INNEN/AUSSEN', 'INNEN/AUSSEN. HOF – NACHT'],
    ['KÜCHE', 'de', '', 'KÜCHE'],
  ] as const)('keeps the prefix of "%s" as written on the call sheet and in the calendar', (text, language, callSheetPrefix, calendarHeading) => {
    const scene = { id: '1', number: '1', headingText: text, heading: parseHeading(text, conventionsFor(language)), eighths: 8, meta: undefined } as unknown as SceneEntry;
    const scenes = boardScenes([{ documentId: 'd', documentPart: 'd', mark: '', index: { scenes: [scene], characters: [] } }], () => []);
    const board = buildBoard([scenes[0]!.key, 'day:1'], scenes, [], {}, { startDate: '2026-05-04', workDays: [1, 2, 3, 4, 5], dates: {} });
    expect(calendarDaysOf(board.days, () => undefined, (location) => location)[0]!.scenes[0]!.heading).toBe(calendarHeading);
    const sheet = buildCallSheet({ day: board.days[0]!, totalDays: 1, next: null, info: null, siteOf: () => null, cast: [], actors: new Map(), contacts: [], itemsOf: () => [], wrap: '' });
    const table = callSheetDocument(sheet, { t: (key) => key, locale: 'de-DE' }, 'Film').blocks.find((block) => block.kind === 'table' && block.columns[1]?.title === 'reports.columns.setting');
    expect(table?.kind === 'table' ? table.rows[0]![1] : null).toBe(callSheetPrefix);
  });

  it('names a place by its location, its name and address, or the heading text', () => {
    const doc = new Y.Doc();
    const sites = doc.getMap<unknown>(sitesMapName);
    const places = doc.getMap<unknown>(placesMapName);
    const site = (id: string, name: string, address: string) => {
      const entry = new Y.Map<unknown>();
      entry.set('name', name);
      entry.set('address', address);
      sites.set(id, entry);
    };
    const place = (location: string, siteId: string) => {
      const entry = new Y.Map<unknown>();
      entry.set('siteId', siteId);
      places.set(placeKey(location, 'de'), entry);
    };
    site('s1', 'Villa Borg', 'Seestr. 4, Berlin');
    site('s2', '', '');
    place('Küche', 's1');
    place('Keller', 's2');
    place('Dach', 'gone');
    const name = placeNamer(readPlaces(doc));
    expect(['küche', 'Keller', 'Dach', 'Hof'].map(name)).toEqual(['Villa Borg, Seestr. 4, Berlin', '', 'Dach', 'Hof']);
    expect(placeNamer(null)('Hof')).toBe('Hof');
  });
});
