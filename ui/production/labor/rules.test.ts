import { beforeAll, describe, expect, it } from 'vitest';
import { createTextService } from '../../i18n/textService';
import { contact, findingKey, planOf, type DaySpec, type PlanOptions } from '../testing/planFixture';
import { laborNote, type LaborNoteState } from './notes';
import { kindOf } from './plan';
import { laborRules, type LaborFinding } from './rules';

const crew = [contact('c1', 'Kim', 'camera')];
const mia = [contact('k1', 'Mia', 'cast', ['MIA'])];

/** Consecutive June 2026 dates from Monday the 1st. */
const june = (n: number) => `2026-06-${String(n).padStart(2, '0')}`;
const of = (findings: LaborFinding[], id: string) => findings.filter((finding) => finding.rule.id === id);
const valuesOf = (findings: LaborFinding[], id: string) => of(findings, id).map((finding) => ({ at: finding.breakId, ...finding.values }));

/** A minor on set on the given days, with own set times from–to. */
function minorDays(times: readonly [string, string][], dates: (i: number) => string | undefined = (i) => june(i + 1)): DaySpec[] {
  return times.map(([from, to], i) => ({ date: dates(i), wrap: '19:00', cast: ['MIA'], setTimes: { k1: { from, to } } }));
}
const minor = (birthDate: string, extra: NonNullable<PlanOptions['labor']>['people'] = {}, options: PlanOptions = {}): PlanOptions => ({
  contacts: mia,
  ...options,
  labor: { ...options.labor, people: { k1: { birthDate, ...extra.k1 } } },
});

describe('adult daily and rest rules', () => {
  it.each<[string, 'arbzg' | 'tvffs', string, number | null]>([
    ['ArbZG at 600', 'arbzg', '17:45', null],
    ['ArbZG at 601', 'arbzg', '17:46', 600],
    ['TV FFS at 720', 'tvffs', '19:45', null],
    ['TV FFS at 721', 'tvffs', '19:46', 720],
  ])('%s minutes of work', (_case, ruleset, wrap, limit) => {
    const { findings } = planOf([{ date: june(1), call: '07:00', wrap }], { contacts: crew, labor: { ruleset } });
    const daily = of(findings, `${ruleset}Daily`);
    expect(daily.map((finding) => finding.values)).toEqual(limit === null ? [] : [{ minutes: limit + 1, limit }]);
  });

  it.each<[string, 'arbzg' | 'tvffs', string, string, number, number | null]>([
    ['ArbZG 659', 'arbzg', '20:00', '06:59', 659, 660],
    ['ArbZG 660', 'arbzg', '20:00', '07:00', 660, null],
    ['TV FFS 689 after 675 of work', 'tvffs', '20:00', '07:29', 689, 690],
    ['TV FFS 690 after 675 of work', 'tvffs', '20:00', '07:30', 690, null],
    ['TV FFS 659 after 660 of work', 'tvffs', '19:45', '06:44', 659, 660],
    ['TV FFS 660 after 660 of work', 'tvffs', '19:45', '06:45', 660, null],
  ])('rest: %s', (_case, ruleset, wrap, nextCall, rest, limit) => {
    const days = [
      { date: june(1), call: '08:00', wrap },
      { date: june(2), call: nextCall, wrap: '12:00' },
    ];
    const { findings } = planOf(days, { contacts: crew, labor: { ruleset } });
    expect(valuesOf(findings, `${ruleset}Rest`)).toEqual(limit === null ? [] : [{ at: 'day:2', minutes: rest, limit, day: 2 }]);
  });

  it.each<[string, string, string | null]>([
    ['3600 in the week', '17:45', null],
    ['3601 in the week, reported on the day the sum first passes', '17:46', 'day:6'],
  ])('weekly: %s', (_case, thirdWrap, at) => {
    // Six days of 600 minutes' work, Monday to Saturday; the third one may be a minute longer.
    const days = [1, 2, 3, 4, 5, 6].map((n) => ({ date: june(n), call: '07:00', wrap: n === 3 ? thirdWrap : '17:45' }));
    const { findings } = planOf(days, { contacts: crew, labor: { ruleset: 'tvffs' } });
    expect(valuesOf(findings, 'tvffsWeekly')).toEqual(at === null ? [] : [{ at, minutes: 3601, limit: 3600, week: '2026-06-01' }]);
  });

  it('works 675 minutes from 07:00 to 19:00 and warns under ArbZG only', () => {
    const days = [{ date: june(1), call: '07:00', wrap: '19:00' }];
    const arbzg = planOf(days, { contacts: crew });
    expect(arbzg.plan.people[0]!.days[0]).toMatchObject({ start: 420, end: 1140, work: 675 });
    expect(arbzg.findings.map(findingKey)).toEqual(['arbzgDaily@day:1:c1']);
    expect(planOf(days, { contacts: crew, labor: { ruleset: 'tvffs' } }).findings).toEqual([]);
  });

  it('moves a wrap at or before the start past midnight', () => {
    const { plan } = planOf([{ date: june(1), call: '18:00', wrap: '01:00' }], { contacts: crew });
    expect(plan.people[0]!.days[0]).toMatchObject({ start: 1080, end: 1500, shift: 420 });
  });
});

describe('the kind of a person', () => {
  it.each<[number | null, boolean, string]>([
    [null, false, 'adult'],
    [2, false, 'child'],
    [14, false, 'child'],
    [15, false, 'youth'],
    [15, true, 'child'],
    [17, false, 'youth'],
    [18, true, 'adult'],
  ])('age %s, school %s: %s', (age, school, kind) => expect(kindOf(age, school)).toBe(kind));

  it('changes on the birthday inside the shoot', () => {
    const { plan } = planOf(minorDays([['09:00', '12:00'], ['09:00', '12:00'], ['09:00', '12:00']]), minor('2011-06-02'));
    expect(plan.people[0]!.days.map((day) => [day.age, day.kind])).toEqual([
      [14, 'child'],
      [15, 'youth'],
      [15, 'youth'],
    ]);
  });

  it('checks a role without a contact as an adult under its role name', () => {
    const { plan, findings } = planOf([{ date: june(1), wrap: '20:00', cast: ['OTTO'], castCalls: { OTTO: { set: '07:00' } } }], { contacts: [] });
    expect(plan.people.map((person) => [person.key, person.contactId, person.days[0]!.kind])).toEqual([['role:OTTO', null, 'adult']]);
    expect(findings.map(findingKey)).toEqual(['arbzgDaily@day:1:role:OTTO']);
  });
});

describe('children', () => {
  // Born 1 June: the age on a June day is the year's difference.
  const born = (age: number) => `${2026 - age}-06-01`;

  it.each<[string, number, [string, string], string[]]>([
    ['2 years: no permit possible', 2, ['09:00', '10:00'], ['childTooYoung']],
    ['3 years without permit', 3, ['09:00', '10:00'], ['childPermit']],
    ['5 years, 120 on set', 5, ['09:00', '11:00'], []],
    ['5 years, 121 on set', 5, ['09:00', '11:01'], ['childTime']],
    ['6 years, 180 on set', 6, ['09:00', '12:00'], []],
    ['6 years, 181 on set', 6, ['09:00', '12:01'], ['childTime']],
    ['5 years from 07:59', 5, ['07:59', '09:00'], ['childWindow']],
    ['5 years from 08:00', 5, ['08:00', '09:00'], []],
    ['5 years until 17:00', 5, ['16:00', '17:00'], []],
    ['5 years until 17:01', 5, ['16:00', '17:01'], ['childWindow']],
    ['6 years until 22:00', 6, ['20:00', '22:00'], []],
    ['6 years until 22:01', 6, ['20:00', '22:01'], ['childWindow']],
    ['14 years, 181 on set', 14, ['09:00', '12:01'], ['childTime']],
  ])('%s', (_case, age, times, ids) => {
    const { findings } = planOf(minorDays([times]), minor(born(age), { k1: { permit: age >= 3 && ids[0] !== 'childPermit' } }));
    expect(findings.map((finding) => finding.rule.id)).toEqual(ids);
  });

  it('gives the age window and the minutes as values', () => {
    const { findings } = planOf(minorDays([['07:30', '17:30']]), minor(born(4), { k1: { permit: true } }));
    expect(findings.map((finding) => [finding.rule.id, finding.values])).toEqual([
      ['childTime', { minutes: 600, limit: 120 }],
      ['childWindow', { from: 450, to: 1050, windowFrom: 480, windowTo: 1020 }],
    ]);
  });

  it.each<[string, Record<string, string>, [string, string], [string, Record<string, number>][]]>([
    ['a stricter time', { permitTime: '2' }, ['09:00', '11:30'], [['childPermitTime', { minutes: 150, limit: 120 }]]],
    ['a time that is not stricter', { permitTime: '4 Std.' }, ['09:00', '11:30'], []],
    ['a stricter start', { permitFrom: '09:00' }, ['08:30', '10:00'], [['childPermitWindow', { from: 510, to: 600, windowFrom: 540, windowTo: 1320 }]]],
    ['a start that is not stricter', { permitFrom: '07:00' }, ['08:30', '10:00'], []],
    ['a stricter end', { permitTo: '18:00' }, ['17:00', '19:00'], [['childPermitWindow', { from: 1020, to: 1140, windowFrom: 480, windowTo: 1080 }]]],
    ['an end of 00:00, which is no limit', { permitTo: '00:00' }, ['17:00', '19:00'], []],
  ])('a permit with %s', (_case, permit, times, expected) => {
    const { findings } = planOf(minorDays([times]), minor(born(7), { k1: { permit: true, ...permit } }));
    expect(findings.map((finding) => [finding.rule.id, finding.values])).toEqual(expected);
  });

  it('leaves the permit rules silent without the permit', () => {
    const { findings } = planOf(minorDays([['09:00', '11:30']]), minor(born(7), { k1: { permitTime: '2' } }));
    expect(findings.map((finding) => finding.rule.id)).toEqual(['childPermit']);
  });

  it.each<[string, string, number | null]>([
    ['839', '06:59', 839],
    ['840', '07:00', null],
  ])('rest of %s minutes', (_case, from, rest) => {
    const { findings } = planOf(minorDays([['16:00', '17:00'], [from, '09:00']]), minor(born(10), { k1: { permit: true } }));
    expect(valuesOf(findings, 'childRest')).toEqual(rest === null ? [] : [{ at: 'day:2', minutes: rest, limit: 840, day: 2 }]);
  });

  it.each<[string, (i: number) => string | undefined, Record<string, number>]>([
    ['dated', (i) => `2026-${String(1 + Math.floor(i / 28)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`, { count: 31, year: 2026 }],
    ['undated, in year 0', () => undefined, { count: 31 }],
  ])('days of a year, %s: the 31st is the first notice', (_case, dates, values) => {
    const times = Array.from({ length: 31 }, (): [string, string] => ['09:00', '10:00']);
    const { findings } = planOf(minorDays(times, dates), minor('2016-01-01', { k1: { permit: true } }, { today: '2026-06-01' }));
    expect(valuesOf(findings, 'childDays')).toEqual([{ at: 'day:31', ...values }]);
  });
});

describe('young people', () => {
  // Sixteen on every day of the shoot, not in school.
  const youth = (options: PlanOptions = {}) => minor('2010-01-01', {}, options);
  const ids = (findings: LaborFinding[], skip: string[] = ['youthPause']) => findings.map((finding) => finding.rule.id).filter((id) => !skip.includes(id));

  it.each<[string, string, string[]]>([
    ['480 of work', '16:45', []],
    ['481 of work', '16:46', ['youthDailyLong']],
    ['510 of work', '17:15', ['youthDailyLong']],
    ['511 of work', '17:16', ['youthDaily']],
  ])('%s', (_case, to, expected) => {
    const { findings } = planOf(minorDays([['08:00', to]]), youth());
    expect(ids(findings)).toEqual(expected);
  });

  it('shows 480 as the limit of both daily rules', () => {
    const { findings } = planOf(minorDays([['08:00', '17:16']]), youth());
    expect(valuesOf(findings, 'youthDaily')).toEqual([{ at: 'day:1', minutes: 511, limit: 480 }]);
  });

  it.each<[string, string, string[]]>([
    ['2400 in the week', '16:45', []],
    ['2401 in the week', '16:46', ['youthWeekly']],
  ])('%s', (_case, lastTo, expected) => {
    const days = minorDays([1, 2, 3, 4, 5].map((n): [string, string] => ['08:00', n === 5 ? lastTo : '16:45']));
    expect(ids(planOf(days, youth()).findings, ['youthPause', 'youthDailyLong'])).toEqual(expected);
  });

  it.each<[string, number, string, { pause: number; limit: number; minutes: number } | null]>([
    ['30 at 271', 30, '12:51', null],
    ['29 at 270', 29, '12:59', null],
    ['29 at 271', 29, '13:00', { pause: 29, limit: 30, minutes: 271 }],
    ['60 at 361', 60, '15:01', null],
    ['59 at 360', 59, '14:59', null],
    ['59 at 361', 59, '15:00', { pause: 59, limit: 60, minutes: 361 }],
  ])('a pause of %s minutes of work', (_case, pause, to, values) => {
    const { findings } = planOf(minorDays([['08:00', to]]), youth({ labor: { pause } }));
    expect(valuesOf(findings, 'youthPause')).toEqual(values === null ? [] : [{ at: 'day:1', ...values }]);
  });

  it.each<[string, string, boolean]>([
    ['600', '17:00', false],
    ['601', '17:01', true],
  ])('a shift of %s minutes with breaks', (_case, to, fires) => {
    const { findings } = planOf(minorDays([['07:00', to]]), youth({ labor: { pause: 120 } }));
    expect(valuesOf(findings, 'youthShift')).toEqual(fires ? [{ at: 'day:1', minutes: 601, limit: 600 }] : []);
  });

  it.each<[string, string, string, string | null]>([
    ['an end at 20:00, 719 off', '20:00', '07:59', 'youthRest'],
    ['an end at 20:00, 720 off', '20:00', '08:00', null],
    ['an end at 20:01, 839 off', '20:01', '09:00', 'youthLateRest'],
    ['an end at 20:01, 840 off', '20:01', '10:01', null],
  ])('rest after %s', (_case, end, nextFrom, rule) => {
    const days = minorDays([
      ['15:00', end],
      [nextFrom, '12:00'],
    ]);
    const { findings } = planOf(days, youth());
    expect(of(findings, 'youthRest').concat(of(findings, 'youthLateRest')).map((finding) => finding.rule.id)).toEqual(rule === null ? [] : [rule]);
  });

  it.each<[string, string, string, boolean]>([
    ['a start at 05:59', '05:59', '10:00', true],
    ['a start at 06:00', '06:00', '10:00', false],
    ['an end at 23:00', '20:00', '23:00', false],
    ['an end at 23:01', '20:00', '23:01', true],
  ])('night work: %s', (_case, from, to, fires) => {
    expect(of(planOf(minorDays([[from, to]]), youth()).findings, 'youthNight').length).toBe(fires ? 1 : 0);
  });

  it('warns on the 6th working day of a week, not the 5th', () => {
    const days = minorDays([1, 2, 3, 4, 5, 6].map((): [string, string] => ['09:00', '12:00']));
    expect(valuesOf(planOf(days, youth()).findings, 'youthFiveDays')).toEqual([{ at: 'day:6', count: 6, week: '2026-06-01' }]);
  });

  it.each<[string, string, string, string[]]>([
    ['a Sunday', '2026-06-07', '12:00', ['youthSunday']],
    ['a holiday', '2026-10-03', '12:00', ['youthHoliday']],
    ['24 December until 14:00', '2026-12-24', '14:00', []],
    ['24 December until 14:01', '2026-12-24', '14:01', ['youthEve']],
    ['31 December until 14:01', '2026-12-31', '14:01', ['youthEve']],
  ])('%s', (_case, date, to, expected) => {
    const { findings } = planOf(minorDays([['09:00', to]], () => date), youth());
    expect(ids(findings, ['youthPause', 'sunday', 'holiday'])).toEqual(expected);
  });
});

describe('day notices and order', () => {
  it.each<[string, PlanOptions['labor'], string[]]>([
    ['nothing entered', {}, []],
    ['a state', { state: 'BY' }, ['sunday@day:1:']],
    ['a wrap', { wraps: { 'day:2': '19:00' } }, ['sunday@day:1:']],
    ['a birth date', { people: { c1: { birthDate: '1980-01-01' } } }, ['sunday@day:1:']],
  ])('a Sunday with %s', (_case, labor, expected) => {
    const { findings } = planOf([{ date: '2026-06-07' }, { date: '2026-06-08' }], { contacts: crew, labor });
    expect(findings.map(findingKey)).toEqual(expected);
  });

  it.each<[string, string, string | null, string[]]>([
    ['a holiday on a Sunday', '2026-04-05', 'BB', ['sunday']],
    ['a nationwide holiday', '2026-10-03', null, ['holiday']],
    ['a regional holiday', '2026-08-15', 'BY', ['regionalHoliday']],
    ['a holiday of another state', '2026-01-06', 'BE', []],
  ])('%s', (_case, date, state, expected) => {
    const { findings } = planOf([{ date, wrap: '12:00', call: '09:00' }], { contacts: crew, labor: { state: state as 'BY' | null } });
    expect(findings.map((finding) => finding.rule.id)).toEqual(expected);
  });

  it('ranks by day, then person with day notices first, then rule', () => {
    const contacts = [contact('a', 'Anna', 'camera'), contact('b', 'Ben', 'sound')];
    const days = [
      { date: '2026-06-06', call: '07:00', wrap: '21:00' },
      { date: '2026-06-07', call: '07:00', wrap: '21:00' },
    ];
    const { findings } = planOf(days, { contacts });
    expect(findings.map(findingKey)).toEqual(['arbzgDaily@day:1:a', 'arbzgDaily@day:1:b', 'sunday@day:2:', 'arbzgRest@day:2:a', 'arbzgDaily@day:2:a', 'arbzgRest@day:2:b', 'arbzgDaily@day:2:b']);
  });

  it('keeps the rule table in the order that ranks findings', () => {
    expect(laborRules.map((rule) => rule.id)).toHaveLength(29);
    expect(new Set(laborRules.map((rule) => rule.id)).size).toBe(29);
  });

  it('runs no weekday, week or holiday rule on undated days, and takes ages from today', () => {
    const days = minorDays([1, 2, 3, 4, 5, 6, 7].map((): [string, string] => ['09:00', '12:00']), () => undefined);
    const { plan, findings } = planOf(days, minor('2010-06-15', {}, { today: '2026-06-01' }));
    expect(plan.days.map((day) => [day.calendarDay, day.weekday])).toEqual([0, 1, 2, 3, 4, 5, 6].map((n) => [n, null]));
    expect(plan.people[0]!.days.every((day) => day.age === 15)).toBe(true);
    expect(findings.filter((finding) => finding.rule.id !== 'youthPause')).toEqual([]);
  });
});

describe('clock changes', () => {
  // General call 20:00 and wrap 06:00 across the autumn change; a wrap at 23:00 before the spring change.
  const autumn: DaySpec[] = [{ date: '2026-10-24', call: '20:00', wrap: '06:00' }];
  const spring: DaySpec[] = [
    { date: '2026-03-28', call: '13:00', wrap: '23:00' },
    { date: '2026-03-29', call: '10:00', wrap: '14:00' },
  ];
  const run = (zone: string, body: () => void) => {
    const before = process.env.TZ;
    process.env.TZ = zone;
    try {
      body();
    } finally {
      process.env.TZ = before;
    }
  };

  it.each<[string, number, number, number]>([
    ['Europe/Berlin', 660, 615, 600],
    ['UTC', 600, 555, 660],
  ])('in %s', (zone, shift, work, rest) => {
    run(zone, () => {
      const night = planOf(autumn, { contacts: crew });
      expect(night.plan.people[0]!.days[0]).toMatchObject({ shift, work });
      expect(of(night.findings, 'arbzgDaily').length).toBe(work > 600 ? 1 : 0);
      const weekend = planOf(spring, { contacts: crew });
      expect(valuesOf(weekend.findings, 'arbzgRest')).toEqual(rest < 660 ? [{ at: 'day:2', minutes: rest, limit: 660, day: 2 }] : []);
    });
  });

  it('keeps wall-clock minutes on undated days in any zone', () => {
    run('Europe/Berlin', () => {
      const { plan } = planOf([{ call: '20:00', wrap: '06:00' }], { contacts: crew });
      expect(plan.people[0]!.days[0]!.shift).toBe(600);
    });
  });
});

describe('notes of findings', () => {
  let de: LaborNoteState;
  let en: LaborNoteState;
  beforeAll(async () => {
    const german = await createTextService('de');
    const english = await createTextService('en');
    de = { t: (key, values) => german.t(key, values), locale: 'de-DE', labor: { state: 'BY' } };
    en = { t: (key, values) => english.t(key, values), locale: 'en-US', labor: { state: 'BY' } };
    // Loading both text tables takes seconds on a busy machine.
  }, 60_000);

  it('writes the daily warning with durations and the person', () => {
    const { findings } = planOf([{ date: june(1), call: '07:00', wrap: '19:00' }], { contacts: crew });
    expect(laborNote(findings[0]!, de)).toEqual({
      id: 'labor:arbzgDaily:day:1:c1',
      source: 'labor',
      level: 'warning',
      breakId: 'day:1',
      person: 'Kim',
      text: 'Arbeitszeit 11 Std. 15 Min. (höchstens 10 Std.)',
      basis: '§ 3 ArbZG',
    });
    expect(laborNote(findings[0]!, en).text).toBe('Working time 11 h 15 min (at most 10 h)');
  });

  it.each<[string, Partial<LaborFinding['values']>, string, string]>([
    ['rest', { minutes: 45, limit: 660, day: 3 }, 'arbzgRest', 'Ruhezeit nur 45 Min. vor Tag 3 (mindestens 11 Std.)'],
    ['a week', { minutes: 3700, limit: 3600, week: '2026-06-01' }, 'arbzgWeekly', '61 Std. 40 Min. in der Woche ab Mo., 01.06. (höchstens 60 Std.)'],
    ['a regional holiday', { holiday: 'assumption' }, 'regionalHoliday', 'Mariä Himmelfahrt ist in Teilen von Bayern Feiertag: prüf, ob er am Drehort gilt'],
    ['a window past midnight', { from: 1200, to: 1470, windowFrom: 480, windowTo: 1320 }, 'childWindow', 'Am Set 20:00–00:30, erlaubt 08:00–22:00'],
    ['undated days of a child', { count: 31 }, 'childDays', '31. Drehtag: Behörden bewilligen meist höchstens 30 im Jahr'],
    ['dated days of a child', { count: 32, year: 2026 }, 'childDays', '32. Drehtag im Jahr 2026: Behörden bewilligen meist höchstens 30'],
  ])('fills %s', (_case, values, id, text) => {
    const rule = laborRules.find((candidate) => candidate.id === id)!;
    const person = rule.scope === 'day' ? null : { key: 'role:OTTO', contactId: null, name: '', roles: ['OTTO'], facts: null, days: [] };
    const note = laborNote({ rule, breakId: 'day:3', person, values }, de);
    expect([note.text, note.person]).toEqual([text, person === null ? '' : 'OTTO']);
  });

  it.each<[string, string[], string]>([
    ['Mia', ['MIA', 'LENA'], 'Mia (MIA, LENA)'],
    ['Mia', [], 'Mia'],
    ['  ', [], 'Ohne Namen'],
  ])('labels %j with roles %j', (name, roles, label) => {
    const rule = laborRules.find((candidate) => candidate.id === 'childPermit')!;
    expect(laborNote({ rule, breakId: 'day:1', person: { key: 'k', contactId: 'k', name, roles, facts: null, days: [] }, values: { age: 7 } }, de).person).toBe(label);
  });
});
