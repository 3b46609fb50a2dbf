/**
 * The exported file read by independent parsers and imported by two calendar programs, each given
 * its own temporary home and configuration.
 */
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import ICAL from 'ical.js';
import { afterAll, describe, expect, it } from 'vitest';
import { hasTool, python, runTool, scratchFolder } from '../../screenplay/testing/tools';
import { buildICalendar } from './ical';
import { calendarDay, calendarEvent, germanICalendarTexts } from './testing';

const days = [
  calendarDay(1, '2026-03-29', { breakId: 'day:a1', generalCall: '07:00', eighths: 35, places: ['Villa, Seestr. 4', 'Hof'], scenes: [{ number: '1', heading: 'INT. KÜCHE – TAG' }] }),
  calendarDay(2, '2026-10-25', { breakId: 'day:b2', crewCall: '06:30', eighths: 8, notes: 'Nachtdreh; Regen' }),
  calendarDay(3, '2026-10-25', { breakId: 'day:c3', eighths: 4 }),
];
const longTitle = `Besprechung mit der Szenenbildnerin über die Farben der Küche, der Treppe und des Hofs ${'ä'.repeat(40)}`;
const events = [
  calendarEvent('ev1', { title: 'Leseprobe', kind: 'rehearsal', date: '2026-03-29', start: '09:30', end: '11:00', place: 'Probebühne', notes: 'Text\nmitbringen' }),
  calendarEvent('ev2', { title: 'Nachtprobe', kind: 'rehearsal', date: '2026-03-28', start: '22:00', end: '02:00' }),
  calendarEvent('ev3', { title: 'Kaffee, Kuchen; Plan \\ B', kind: 'other', date: '2026-10-25', start: '09:30' }),
  calendarEvent('ev4', { title: 'Bau', kind: 'prep', date: '2026-10-24', endDate: '2026-10-27' }),
  calendarEvent('ev5', { title: longTitle, date: '2026-10-25', start: '10:00', end: '10:00' }),
  calendarEvent('ev6', { title: 'A\rB\u0007C', kind: 'deadline', date: '2026-05-04' }),
];
const build = (list: typeof events) => buildICalendar(days, 5, list, germanICalendarTexts('Der Film'), new Date(Date.UTC(2026, 11, 14, 18, 40, 12)));
const text = build(events);
const bytes = new TextEncoder().encode(text);

type Read = { uid: string; summary: string; start: string; end: string; location: string; description: string; categories: string };

// What every reader must find: all-day events as dates with an exclusive end, timed ones as floating local times.
const expected: Read[] = [
  {
    uid: 'shooting-day-day:a1@quillhaven.net',
    summary: 'Drehtag 1 von 5 – Der Film',
    start: '2026-03-29',
    end: '2026-03-30',
    location: 'Villa, Seestr. 4; Hof',
    description: 'Drehbeginn: 07:00\nSeiten: 4 3/8\n\n1  INT. KÜCHE – TAG',
    categories: 'Drehtag',
  },
  { uid: 'shooting-day-day:b2@quillhaven.net', summary: 'Drehtag 2 von 5 – Der Film', start: '2026-10-25', end: '2026-10-26', location: '', description: 'Team: 06:30\nSeiten: 1\n\nNachtdreh; Regen\n', categories: 'Drehtag' },
  { uid: 'shooting-day-day:c3@quillhaven.net', summary: 'Drehtag 3 von 5 – Der Film', start: '2026-10-25', end: '2026-10-26', location: '', description: 'Seiten: 4/8\n', categories: 'Drehtag' },
  { uid: 'event-ev1@quillhaven.net', summary: 'Leseprobe', start: '2026-03-29T09:30:00', end: '2026-03-29T11:00:00', location: 'Probebühne', description: 'Text\nmitbringen', categories: 'Probe' },
  { uid: 'event-ev2@quillhaven.net', summary: 'Nachtprobe', start: '2026-03-28T22:00:00', end: '2026-03-29T02:00:00', location: '', description: '', categories: 'Probe' },
  { uid: 'event-ev3@quillhaven.net', summary: 'Kaffee, Kuchen; Plan \\ B', start: '2026-10-25T09:30:00', end: '2026-10-25T10:30:00', location: '', description: '', categories: 'Sonstiges' },
  { uid: 'event-ev4@quillhaven.net', summary: 'Bau', start: '2026-10-24', end: '2026-10-28', location: '', description: '', categories: 'Vorbereitung' },
  { uid: 'event-ev5@quillhaven.net', summary: longTitle, start: '2026-10-25T10:00:00', end: '2026-10-26T10:00:00', location: '', description: '', categories: 'Besprechung' },
  { uid: 'event-ev6@quillhaven.net', summary: 'A\nBC', start: '2026-05-04', end: '2026-05-05', location: '', description: '', categories: 'Abgabe' },
];

const scratch = scratchFolder('ics');
const file = scratch.file('kalender.ics', bytes);
afterAll(() => scratch.dispose());

describe('the exported file', () => {
  it('has no byte-order mark, CRLF after every line and no physical line over 75 octets', () => {
    expect([...bytes.slice(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf]);
    expect(text.endsWith('\r\n')).toBe(true);
    const physical = text.slice(0, -2).split('\r\n');
    expect(physical.some((line) => line.includes('\n') || line.includes('\r'))).toBe(false);
    expect(Math.max(...physical.map((line) => new TextEncoder().encode(line).length))).toBeLessThanOrEqual(75);
    expect(physical.some((line) => line.startsWith(' '))).toBe(true);
  });

  it('reads back in ical.js with floating times and the texts unescaped', () => {
    const calendar = new ICAL.Component(ICAL.parse(text));
    expect(calendar.getFirstPropertyValue('x-wr-calname')).toBe('Der Film');
    const read = calendar.getAllSubcomponents('vevent').map((component): Read => {
      const event = new ICAL.Event(component);
      for (const time of [event.startDate, event.endDate]) if (!time.isDate) expect(time.zone?.tzid).toBe('floating');
      return {
        uid: event.uid,
        summary: event.summary,
        start: event.startDate.toString(),
        end: event.endDate.toString(),
        location: event.location ?? '',
        description: event.description ?? '',
        categories: String(component.getFirstPropertyValue('categories')),
      };
    });
    expect(read).toEqual(expected);
  });

  it.skipIf(!hasTool('python3'))("reads back in Python's icalendar with naive times", () => {
    const program = `
import sys, json, datetime
from icalendar import Calendar
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = []
for ev in cal.walk('VEVENT'):
    start = ev.decoded('DTSTART')
    end = ev.decoded('DTEND') if 'DTEND' in ev else start + ev.decoded('DURATION')
    for t in (start, end):
        if isinstance(t, datetime.datetime) and t.tzinfo is not None:
            raise SystemExit('zoned time ' + str(t))
    cats = ev.get('CATEGORIES')
    out.append({'uid': str(ev['UID']), 'summary': str(ev['SUMMARY']), 'start': start.isoformat(), 'end': end.isoformat(),
                'location': str(ev.get('LOCATION', '')), 'description': str(ev.get('DESCRIPTION', '')),
                'categories': ','.join(str(c) for c in cats.cats)})
print(json.dumps({'name': str(cal['X-WR-CALNAME']), 'events': out}))
`;
    const read = JSON.parse(python(program, [file])) as { name: string; events: Read[] };
    expect(read.name).toBe('Der Film');
    expect(read.events).toEqual(expected);
  });
});

describe('importing the file into calendar programs', () => {
  const home = join(scratch.path, 'home');
  const env = { ...process.env, TZ: 'Europe/Berlin', HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'), TMPDIR: scratch.path };

  it.skipIf(!hasTool('khal'))('khal shows the days and times at their dates across both summer-time changes', () => {
    const config = scratch.file(
      'khal.conf',
      [
        '[calendars]',
        '[[production]]',
        `path = ${join(scratch.path, 'khal')}`,
        'type = calendar',
        '[locale]',
        'timeformat = %H:%M',
        'dateformat = %Y-%m-%d',
        'longdateformat = %Y-%m-%d',
        'datetimeformat = %Y-%m-%d %H:%M',
        'longdatetimeformat = %Y-%m-%d %H:%M',
        'local_timezone = Europe/Berlin',
        'default_timezone = Europe/Berlin',
        '',
      ].join('\n'),
    );
    runTool('mkdir', ['-p', join(scratch.path, 'khal'), home]);
    const imported = runTool('khal', ['-c', config, 'import', '--batch', '-a', 'production', file], { env });
    expect(imported.stderr).toBe('');
    expect(imported.status).toBe(0);
    const listed = runTool('khal', ['-c', config, 'list', '--format', '{start} | {end} | {title}', '--day-format', '', '2026-03-28', '2026-10-30'], { env });
    expect(listed.status).toBe(0);
    const rows = new Set(listed.stdout.split('\n').filter((line) => line !== ''));
    for (const row of [
      '2026-03-29 | 2026-03-29 | Drehtag 1 von 5 – Der Film',
      '2026-03-29 09:30 | 2026-03-29 11:00 | Leseprobe',
      '2026-03-28 22:00 | 2026-03-29 02:00 | Nachtprobe',
      '2026-10-25 | 2026-10-25 | Drehtag 2 von 5 – Der Film',
      '2026-10-25 | 2026-10-25 | Drehtag 3 von 5 – Der Film',
      '2026-10-25 09:30 | 2026-10-25 10:30 | Kaffee, Kuchen; Plan \\ B',
      '2026-10-24 | 2026-10-27 | Bau',
    ])
      expect(rows).toContain(row);
  });

  // calcurse keeps no line break in a title and skips such an event, so it gets the file without that one.
  it.skipIf(!hasTool('calcurse'))('calcurse imports every event without skipping one', () => {
    const folder = join(scratch.path, 'calcurse');
    runTool('mkdir', ['-p', folder, home]);
    const plain = scratch.file('plain.ics', build(events.filter((event) => !event.title.includes('\r'))));
    const imported = runTool('calcurse', ['-C', folder, '-D', folder, '-i', plain], { env });
    expect(imported.status).toBe(0);
    expect(imported.stdout).toMatch(/\b4 apps \/ 4 events \/ 0 todos \/ 0 skipped\b/u);
    const appointments = readFileSync(join(folder, 'apts'), 'utf8');
    // An event with a description gets a note reference before its title.
    expect(appointments).toMatch(/^03\/29\/2026 @ 09:30 -> 03\/29\/2026 @ 11:00(?:>[0-9a-f]+ )?\|Leseprobe$/mu);
    expect(appointments).toContain('10/25/2026 @ 09:30 -> 10/25/2026 @ 10:30|Kaffee, Kuchen; Plan \\ B');
  });
});
