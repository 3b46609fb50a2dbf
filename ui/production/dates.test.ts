import { getHolidays } from 'feiertagejs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { python } from '../screenplay/testing/tools';
import { addDays as writingAddDays, daysBetween } from '../writing/dates';
import { localDay } from '../shell/localDays';
import {
  addDays,
  ageOn,
  dateLabeller,
  dateOfDayNumber,
  dayNumber,
  easterSunday,
  germanStates,
  holidayOn,
  holidaysOf,
  isValidDate,
  mondayOf,
  parseClockTime,
  parseDuration,
  parseIsoDate,
  weekdayOf,
} from './dates';

describe('valid dates', () => {
  it.each([
    ['2026-10-17', true],
    ['2024-02-29', true],
    ['2025-02-29', false],
    ['2024-02-30', false],
    ['2026-13-01', false],
    ['2026-00-10', false],
    ['2026-1-01', false],
    ['2026-10-17T00:00', false],
    [' 2026-10-17', false],
    ['0099-03-01', true],
  ])('%s is valid: %s', (text, valid) => {
    expect(isValidDate(text)).toBe(valid);
    expect(parseIsoDate(text) === null).toBe(!valid);
  });

  it('counts days, weekdays and Mondays', () => {
    expect(dayNumber('1970-01-01')).toBe(0);
    expect(dayNumber('2026-10-18')).toBe(20744);
    expect(weekdayOf(dayNumber('2026-10-18')!)).toBe(0);
    expect(weekdayOf(dayNumber('2026-10-17')!)).toBe(6);
    expect(weekdayOf(dayNumber('1969-12-31')!)).toBe(3);
    expect(dateOfDayNumber(mondayOf(dayNumber('2026-10-18')!))).toBe('2026-10-12');
    expect(dateOfDayNumber(mondayOf(dayNumber('2026-10-12')!))).toBe('2026-10-12');
    expect([addDays('2024-02-28', 1), addDays('2024-03-01', -1), addDays('2026-12-31', 1), addDays('kein Datum', 3)]).toEqual([
      '2024-02-29',
      '2024-02-29',
      '2027-01-01',
      'kein Datum',
    ]);
  });

  it.each([
    ['2008-02-29', '2026-02-28', 17],
    ['2008-02-29', '2026-03-01', 18],
    ['2008-02-29', '2028-02-29', 20],
    ['2000-06-15', '2026-06-14', 25],
    ['2000-06-15', '2026-06-15', 26],
    ['2010-02-29', '2026-03-01', null],
    ['2027-01-01', '2026-12-31', null],
    ['2000-06-15', 'morgen', null],
  ])('born %s is %s years old on %s', (birth, date, age) => {
    expect(ageOn(birth, date)).toBe(age);
  });
});

// The device's zone must never move a stored day: each zone runs the same checks. Node takes a
// new TZ at once; the offset check makes sure it did.
describe.each([
  ['Europe/Berlin', -60, -120],
  ['America/Los_Angeles', 480, 420],
])('in the zone %s', (zone, winterOffset, summerOffset) => {
  let previous: string | undefined;
  beforeAll(() => {
    previous = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ;
    else process.env.TZ = previous;
  });

  it('is in effect', () => {
    expect([new Date(2026, 0, 15).getTimezoneOffset(), new Date(2026, 6, 15).getTimezoneOffset()]).toEqual([winterOffset, summerOffset]);
  });

  it.each(['2026-03-29', '2026-10-25'])('counts whole days across the clock change on %s', (change) => {
    const before = addDays(change, -1);
    const after = addDays(change, 1);
    expect(dayNumber(after)! - dayNumber(before)!).toBe(2);
    expect(Number.isInteger(dayNumber(after))).toBe(true);
    expect(daysBetween(before, after)).toBe(2);
    expect(writingAddDays(change, 1)).toBe(after);
    expect(dateLabeller('de-DE', 'short')(after)).toBe(change === '2026-03-29' ? 'Mo., 30.03.2026' : 'Mo., 26.10.2026');
  });

  it('shows a date as its own day, never the day before', () => {
    // Parsed as UTC midnight and shown in local time, west of UTC this would read Sunday the 18th.
    expect(dateLabeller('en-US', 'short')('2026-10-19')).toBe('Mon, 10/19/2026');
    expect(dateLabeller('de-DE', 'long')('2026-10-19')).toBe('Montag, 19. Oktober 2026');
    expect(dateLabeller('en-US', 'long')('2026-01-01')).toBe('Thursday, January 1, 2026');
    expect(dateLabeller('de-DE', 'short')('2026-02-30')).toBe('');
    expect(dateLabeller('de-DE', 'long')('')).toBe('');
  });

  it('takes the local day of an instant in the zone', () => {
    // 23:30 UTC on 18 October is the 19th in Berlin and still the 18th in Los Angeles.
    expect(localDay(Date.UTC(2026, 9, 18, 23, 30))).toBe(zone === 'Europe/Berlin' ? '2026-10-19' : '2026-10-18');
  });
});

describe('times of day', () => {
  it.each([
    ['7', 420],
    ['07:30', 450],
    ['7.30 Uhr', 450],
    ['ca. 7h', 420],
    ['ca 7', 420],
    ['~ 7:15', 435],
    ['0730', 450],
    ['730', 450],
    ['7 : 30', 450],
    ['7:30 pm', 1170],
    ['7:30 p.m.', 1170],
    ['7 AM', 420],
    ['12 am', 0],
    ['12 pm', 720],
    ['12:30 a.m.', 30],
    ['23:59', 1439],
    ['24:00', 0],
    ['00:00', 0],
    ['13 pm', null],
    ['0 am', null],
    ['7:60', null],
    ['24:01', null],
    ['25', null],
    ['2400', 0],
    ['0760', null],
    ['7:3', null],
    ['7:30 abends', null],
    ['', null],
    ['   ', null],
    ['abc', null],
  ])('%j reads as %s', (text, minutes) => {
    expect(parseClockTime(text)).toBe(minutes);
  });
});

describe('durations', () => {
  it.each([
    ['2', 120],
    ['90', 90],
    ['1,5 Std.', 90],
    ['1.5 h', 90],
    ['1:30', 90],
    ['1.30', 90],
    ['1 : 30 Stunden', 90],
    ['45 min', 45],
    ['45 Minuten', 45],
    ['2,5 mins', 3],
    ['3 HRS', 180],
    ['1 hour', 60],
    ['30 h', 1440],
    ['24:00', 1440],
    ['24', 1440],
    ['25', 25],
    ['2000 min', 1440],
    ['1:60', null],
    ['zwei Stunden', null],
    ['5 Tage', null],
    ['', null],
  ])('%j reads as %s minutes', (text, minutes) => {
    expect(parseDuration(text)).toBe(minutes);
  });
});

describe('holidays', () => {
  it('computes Easter as the Python library does for every year 1900 to 2100', () => {
    const theirs = python('from dateutil.easter import easter\nfor y in range(1900, 2101): print(easter(y).isoformat())').trim().split('\n');
    const ours = Array.from({ length: 201 }, (_, i) => easterSunday(1900 + i));
    expect(ours).toEqual(theirs);
  });

  it('gives the cases worth knowing', () => {
    expect([easterSunday(2024), easterSunday(2025), easterSunday(2026)]).toEqual(['2024-03-31', '2025-04-20', '2026-04-05']);
    const repentance = (year: number) => holidaysOf(year, 'SN').find((holiday) => holiday.id === 'repentanceDay')?.date;
    expect([repentance(2024), repentance(2025), repentance(2026)]).toEqual(['2024-11-20', '2025-11-19', '2026-11-18']);
    expect(holidaysOf(2008, null).filter((holiday) => holiday.date === '2008-05-01').map((holiday) => holiday.id)).toEqual(['labourDay', 'ascension']);
    expect(holidayOn('2008-05-01', null)?.id).toBe('labourDay');
    expect(holidayOn('2026-05-02', null)).toBeNull();
    expect(holidayOn('2026-02-30', 'BY')).toBeNull();
    expect(holidaysOf(2026, 'SN').find((holiday) => holiday.id === 'corpusChristi')).toEqual({ id: 'corpusChristi', date: '2026-06-04', regional: true });
    const bavaria = holidaysOf(2026, 'BY').filter((holiday) => ['corpusChristi', 'peaceFestival', 'assumption'].includes(holiday.id));
    expect(bavaria).toEqual([
      { id: 'corpusChristi', date: '2026-06-04', regional: false },
      { id: 'peaceFestival', date: '2026-08-08', regional: true },
      { id: 'assumption', date: '2026-08-15', regional: true },
    ]);
    for (const state of ['HB', 'HH', 'NI', 'SH']) {
      expect([holidayOn('2017-10-31', state), holidayOn('2018-10-31', state)?.id]).toEqual([null, 'reformationDay']);
    }
    const nationwide = ['newYear', 'goodFriday', 'easterMonday', 'labourDay', 'ascension', 'whitMonday', 'unityDay', 'christmasDay', 'boxingDay'];
    for (const state of [null, 'XX', 'bw', '']) expect(holidaysOf(2026, state).map((holiday) => holiday.id)).toEqual(nationwide);
    const dates = holidaysOf(2026, 'BY').map((holiday) => holiday.date);
    expect(dates).toEqual([...dates].sort());
  });

  it('agrees with an independent calendar for every state 2018 to 2040, but for the listed differences', () => {
    const differences = new Set<string>();
    for (const state of germanStates) {
      for (let year = 2018; year <= 2040; year++) {
        const theirs = new Set(getHolidays(year, state).map((holiday) => holiday.dateString));
        // The other calendar keeps Augsburg apart from the rest of Bavaria.
        if (state === 'BY') for (const holiday of getHolidays(year, 'AUGSBURG')) if (!theirs.has(holiday.dateString)) theirs.add(`${holiday.dateString}~`);
        const ours = holidaysOf(year, state);
        for (const holiday of ours) {
          const kind = holiday.regional ? 'regional' : 'full';
          const seen = theirs.has(holiday.date) ? 'full' : theirs.has(`${holiday.date}~`) ? 'regional' : 'none';
          if (seen !== kind) differences.add(`${state} ${holiday.id}: ours ${kind}, theirs ${seen}`);
        }
        const ourDates = new Set(ours.map((holiday) => holiday.date));
        for (const date of theirs) if (!ourDates.has(date.replace('~', ''))) differences.add(`${state} ${date.slice(5)}: ours none`);
      }
    }
    expect([...differences].sort()).toEqual([
      // Assumption Day holds only in Bavaria's Catholic communities.
      'BY assumption: ours regional, theirs full',
      // Hesse keeps Easter Sunday and Whit Sunday as holidays.
      'HE easterSunday: ours full, theirs none',
      'HE whitSunday: ours full, theirs none',
      // The other calendar has no partial holidays for Corpus Christi.
      'SN corpusChristi: ours regional, theirs none',
      'TH corpusChristi: ours regional, theirs none',
    ]);
  });
});
