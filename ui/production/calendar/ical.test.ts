import { describe, expect, it } from 'vitest';
import { buildICalendar, calendarFileName, escapeText, foldLine } from './ical';
import { calendarDay, calendarEvent, germanICalendarTexts } from './testing';

const now = new Date(Date.UTC(2026, 11, 14, 18, 40, 12));
const texts = germanICalendarTexts('Der Film');
const lines = (text: string) => text.split('\r\n');
const header = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Quillhaven//Produktionskalender//DE', 'CALSCALE:GREGORIAN', 'METHOD:PUBLISH', 'X-WR-CALNAME:Der Film'];

describe('the iCalendar text', () => {
  it('of an empty calendar is the six header lines and the end, each ended by CRLF', () => {
    expect(buildICalendar([], 0, [], texts, now)).toBe(`${[...header, 'END:VCALENDAR'].join('\r\n')}\r\n`);
  });

  it('writes dated shooting days with calls, pages, places and scenes, counting undated days in the total', () => {
    const days = [
      calendarDay(1, '2026-05-04', {
        breakId: 'day:k3',
        generalCall: '07:00',
        eighths: 35,
        places: ['Villa Borg, Seestr. 4', 'Hof'],
        scenes: [
          { number: '1', heading: 'INT. KÜCHE – TAG' },
          { number: '2A', heading: 'EXT. HOF – TAG' },
        ],
      }),
      calendarDay(3, '2026-05-04', { breakId: 'day:m9', crewCall: '06:30', eighths: 8, notes: '  Regenplan\nbereithalten  ', scenes: [{ number: '7', heading: 'FLUR' }] }),
    ];
    expect(lines(buildICalendar(days, 4, [], texts, now))).toEqual([
      ...header,
      'BEGIN:VEVENT',
      'UID:shooting-day-day:k3@quillhaven.net',
      'DTSTAMP:20261214T184012Z',
      'DTSTART;VALUE=DATE:20260504',
      'DTEND;VALUE=DATE:20260505',
      'SUMMARY:Drehtag 1 von 4 – Der Film',
      'LOCATION:Villa Borg\\, Seestr. 4\\; Hof',
      // Folded after 75 octets: the scene's two blanks fall across the break.
      'DESCRIPTION:Drehbeginn: 07:00\\nSeiten: 4 3/8\\n\\n1  INT. KÜCHE – TAG\\n2A ',
      '  EXT. HOF – TAG',
      'CATEGORIES:Drehtag',
      'TRANSP:OPAQUE',
      'END:VEVENT',
      'BEGIN:VEVENT',
      'UID:shooting-day-day:m9@quillhaven.net',
      'DTSTAMP:20261214T184012Z',
      'DTSTART;VALUE=DATE:20260504',
      'DTEND;VALUE=DATE:20260505',
      'SUMMARY:Drehtag 3 von 4 – Der Film',
      'DESCRIPTION:Team: 06:30\\nSeiten: 1\\n\\nRegenplan\\nbereithalten\\n\\n7  FLUR',
      'CATEGORIES:Drehtag',
      'TRANSP:OPAQUE',
      'END:VEVENT',
      'END:VCALENDAR',
      '',
    ]);
  });

  it.each([
    ['an all-day event of three days', { endDate: '2026-05-06' }, ['DTSTART;VALUE=DATE:20260504', 'DTEND;VALUE=DATE:20260507']],
    ['an all-day event of one day', {}, ['DTSTART;VALUE=DATE:20260504', 'DTEND;VALUE=DATE:20260505']],
    ['09:30 to 11:00', { start: '09:30', end: '11:00' }, ['DTSTART:20260504T093000', 'DTEND:20260504T110000']],
    ['22:00 to 02:00', { start: '22:00', end: '02:00' }, ['DTSTART:20260504T220000', 'DTEND:20260505T020000']],
    ['10:00 to 10:00', { start: '10:00', end: '10:00' }, ['DTSTART:20260504T100000', 'DTEND:20260505T100000']],
    ['a timed event without end', { start: '09:30' }, ['DTSTART:20260504T093000', 'DURATION:PT1H']],
    ['an event at the end of a year', { date: '2026-12-31', start: '23:00', end: '01:00' }, ['DTSTART:20261231T230000', 'DTEND:20270101T010000']],
  ])('times %s', (_, patch, times) => {
    const event = calendarEvent('e1', patch);
    expect(lines(buildICalendar([], 0, [event], texts, now)).slice(6)).toEqual([
      'BEGIN:VEVENT',
      'UID:event-e1@quillhaven.net',
      'DTSTAMP:20261214T184012Z',
      ...times,
      'SUMMARY:Termin',
      'CATEGORIES:Besprechung',
      'END:VEVENT',
      'END:VCALENDAR',
      '',
    ]);
  });

  it('writes trimmed places and notes only when not blank, an empty title as a bare SUMMARY', () => {
    const events = [
      calendarEvent('a', { title: '', kind: 'scout', place: '  Halle 3 ', notes: '\n Kamera mitbringen \n' }),
      calendarEvent('b', { title: 'Abgabe Fassung 4', kind: 'deadline', place: '   ', notes: ' \n ' }),
    ];
    const body = lines(buildICalendar([], 0, events, texts, now)).filter((line) => /^(SUMMARY|LOCATION|DESCRIPTION|CATEGORIES)/u.test(line));
    expect(body).toEqual(['SUMMARY:', 'LOCATION:Halle 3', 'DESCRIPTION:Kamera mitbringen', 'CATEGORIES:Motivbesichtigung', 'SUMMARY:Abgabe Fassung 4', 'CATEGORIES:Abgabe']);
  });

  it('makes peer texts and keys safe: no lone carriage return or control character ends a line early', () => {
    const event = calendarEvent('x\r\nEVIL:1', { title: 'A\rDTSTART:19700101\u0000\u001b[1m\u007f\tB', notes: 'eins\r\nzwei\nvier' });
    const text = buildICalendar([], 0, [event], texts, now);
    expect(lines(text).slice(7, 11)).toEqual(['UID:event-x\\nEVIL:1@quillhaven.net', 'DTSTAMP:20261214T184012Z', 'DTSTART;VALUE=DATE:20260504', 'DTEND;VALUE=DATE:20260505']);
    expect(text).toContain('SUMMARY:A\\nDTSTART:19700101[1m\tB\r\n');
    expect(text).toContain('DESCRIPTION:eins\\nzwei\\nvier\r\n');
    expect(text.replaceAll('\r\n', '')).not.toMatch(/[\r\n\u0000-\u0008\u000B-\u001F\u007F]/u);
  });

  it.each([
    ['comma, semicolon, backslash and line break', 'Proben, Bau; C:\\Pläne\r\nneu', 'Proben\\, Bau\\; C:\\\\Pläne\\nneu'],
    ['plain text with tab and umlauts', 'Größe\tÄrger', 'Größe\tÄrger'],
    ['a lone carriage return', 'a\rb', 'a\\nb'],
  ])('escapes %s', (_, text, escaped) => expect(escapeText(text)).toBe(escaped));
});

describe('line folding', () => {
  const octets = (text: string) => new TextEncoder().encode(text).length;
  it.each([
    ['75 octets stay one line', `SUMMARY:${'a'.repeat(67)}`, [75]],
    ['76 octets give 75 and a blank with the last character', `SUMMARY:${'a'.repeat(68)}`, [75, 2]],
    ['a two-octet character that would cross the limit moves whole', `SUMMARY:${'a'.repeat(66)}ä`, [74, 3]],
    ['long lines take 74 octets after the first blank', `SUMMARY:${'a'.repeat(67 + 74 + 5)}`, [75, 75, 6]],
    ['a four-octet character is never split', `SUMMARY:${'a'.repeat(64)}😀😀`, [72, 9]],
  ])('%s', (_, line, sizes) => {
    const folded = foldLine(line);
    const physical = folded.split('\r\n');
    expect(physical.map(octets)).toEqual(sizes);
    expect(physical.slice(1).every((piece) => piece.startsWith(' '))).toBe(true);
    expect(physical.map((piece, i) => (i === 0 ? piece : piece.slice(1))).join('')).toBe(line);
  });
});

describe('the suggested file name', () => {
  it.each([
    ['Der Film', 'Der Film – Kalender.ics'],
    ['', '– Kalender.ics'],
    ['  Sommer: 1/2 "Nacht"?  ', 'Sommer 12 Nacht – Kalender.ics'],
  ])('of the title %j is %s', (title, name) => expect(calendarFileName(title, 'Kalender')).toBe(name));
});
