/**
 * The working-time rules as data: thresholds, the children's windows by age, the sources, and the
 * rule table whose rows name a check family and its parameters. A threshold changes in one row.
 */
import { dateOfDayNumber, mondayOf, parseClockTime, parseDuration } from '../dates';
import type { LaborData, PersonFacts, Ruleset } from '../schedule/schedule';
import type { LaborLevel } from './warnings';
import { minutesBetween, type LaborPlan, type PersonDay, type PersonKind, type PlanDay, type PlanPerson } from './plan';

export const laborThresholds = {
  rest: 660,
  tvffsLongDay: 660,
  tvffsLongRest: 690,
  arbzgDaily: 600,
  tvffsDaily: 720,
  weekly: 3600,
  childRest: 840,
  childDays: 30,
  youthDaily: 480,
  youthDailyMax: 510,
  youthWeekly: 2400,
  youthShift: 600,
  youthRest: 720,
  youthLateRest: 840,
  youthLate: 1200,
  youthEarliest: 360,
  youthLatest: 1380,
  youthDays: 5,
  youthEveEnd: 840,
} as const;

/** What the law allows a child on set by age; `minutes` none: no permit is possible. */
export type ChildWindow = { fromAge: number; minutes: number | null; from: number; to: number };
export const childWindows: readonly ChildWindow[] = [
  { fromAge: 0, minutes: null, from: 0, to: 0 },
  { fromAge: 3, minutes: 120, from: 480, to: 1020 },
  { fromAge: 6, minutes: 180, from: 480, to: 1320 },
];

export const childWindowOf = (age: number): ChildWindow => [...childWindows].reverse().find((row) => age >= row.fromAge) ?? childWindows[0]!;

export type LaborSourceId = 'arbzg' | 'jarbschg' | 'tvffs' | 'practice';
/** `url` stays empty until the published address is known for certain. */
export type LaborSource = { id: LaborSourceId; asOf: string; url: string };
export const laborSources: readonly LaborSource[] = [
  { id: 'arbzg', asOf: '2024-10-23', url: 'https://www.gesetze-im-internet.de/arbzg/' },
  { id: 'jarbschg', asOf: '2024-10-23', url: 'https://www.gesetze-im-internet.de/jarbschg/' },
  { id: 'tvffs', asOf: '2024-10-12', url: '' },
  { id: 'practice', asOf: '2026-10-13', url: '' },
];
export const laborRulesDate = '2026-10-13';


export type RestParams = {
  limit: number;
  /** A longer rest after a previous day whose work was above `above`. */
  afterLongDay?: { above: number; limit: number };
  /** Only when the previous day ended at or before (`atMost`) or after (`above`) a clock time. */
  previousEnd?: { atMost?: number; above?: number };
};

export type LaborCheck =
  | { family: 'dayNotice'; when: 'sunday' | 'holiday' | 'regionalHoliday' }
  | { family: 'rest'; params: RestParams }
  | { family: 'daily'; above: number; atMost?: number; limit: number }
  | { family: 'weekly'; limit: number }
  | { family: 'childPermit'; need: 'tooYoung' | 'permit' }
  | { family: 'childTime'; byPermit: boolean }
  | { family: 'childWindow'; byPermit: boolean }
  | { family: 'childDays'; limit: number }
  | { family: 'youthPause'; steps: readonly { above: number; pause: number }[] }
  | { family: 'youthShift'; limit: number }
  | { family: 'youthNight'; from: number; to: number }
  | { family: 'youthFiveDays'; limit: number }
  | { family: 'personDay'; when: 'sunday' | 'holiday' }
  | { family: 'youthEve'; dates: readonly string[]; end: number };

export type LaborRule = {
  id: string;
  scope: 'day' | 'person';
  who: PersonKind | null;
  ruleset: Ruleset | null;
  level: LaborLevel;
  basis: string;
  source: LaborSourceId;
  text: string;
  check: LaborCheck;
};

const th = laborThresholds;
const rule = (id: string, scope: 'day' | 'person', who: PersonKind | null, ruleset: Ruleset | null, level: LaborLevel, basis: string, source: LaborSourceId, text: string, check: LaborCheck): LaborRule => ({
  id,
  scope,
  who,
  ruleset,
  level,
  basis,
  source,
  text,
  check,
});

/** In table order: findings of one day and person sort by this order. */
export const laborRules: readonly LaborRule[] = [
  rule('sunday', 'day', null, null, 'notice', '§ 9, § 13 Abs. 3 Nr. 2b ArbZG', 'arbzg', 'sunday', { family: 'dayNotice', when: 'sunday' }),
  rule('holiday', 'day', null, null, 'notice', '§ 9, § 13 Abs. 3 Nr. 2b ArbZG', 'arbzg', 'holiday', { family: 'dayNotice', when: 'holiday' }),
  rule('regionalHoliday', 'day', null, null, 'notice', '§ 9 ArbZG', 'arbzg', 'regionalHoliday', { family: 'dayNotice', when: 'regionalHoliday' }),
  rule('arbzgRest', 'person', 'adult', 'arbzg', 'warning', '§ 5 Abs. 1 ArbZG', 'arbzg', 'rest', { family: 'rest', params: { limit: th.rest } }),
  rule('arbzgDaily', 'person', 'adult', 'arbzg', 'warning', '§ 3 ArbZG', 'arbzg', 'daily', { family: 'daily', above: th.arbzgDaily, limit: th.arbzgDaily }),
  rule('arbzgWeekly', 'person', 'adult', 'arbzg', 'warning', '§ 3 ArbZG', 'arbzg', 'weekly', { family: 'weekly', limit: th.weekly }),
  rule('tvffsRest', 'person', 'adult', 'tvffs', 'warning', 'TV FFS Tz. 5.9.1', 'tvffs', 'rest', {
    family: 'rest',
    params: { limit: th.rest, afterLongDay: { above: th.tvffsLongDay, limit: th.tvffsLongRest } },
  }),
  rule('tvffsDaily', 'person', 'adult', 'tvffs', 'warning', 'TV FFS Tz. 5.2.5', 'tvffs', 'daily', { family: 'daily', above: th.tvffsDaily, limit: th.tvffsDaily }),
  rule('tvffsWeekly', 'person', 'adult', 'tvffs', 'warning', 'TV FFS Tz. 5.2.5', 'tvffs', 'weekly', { family: 'weekly', limit: th.weekly }),
  rule('childTooYoung', 'person', 'child', null, 'warning', '§ 6 Abs. 1 Nr. 2 JArbSchG', 'jarbschg', 'childTooYoung', { family: 'childPermit', need: 'tooYoung' }),
  rule('childPermit', 'person', 'child', null, 'warning', '§ 6 Abs. 1 JArbSchG', 'jarbschg', 'childPermit', { family: 'childPermit', need: 'permit' }),
  rule('childTime', 'person', 'child', null, 'warning', '§ 6 Abs. 1 Nr. 2 JArbSchG', 'jarbschg', 'childTime', { family: 'childTime', byPermit: false }),
  rule('childPermitTime', 'person', 'child', null, 'warning', 'Bescheid, § 6 Abs. 3 JArbSchG', 'jarbschg', 'childTime', { family: 'childTime', byPermit: true }),
  rule('childWindow', 'person', 'child', null, 'warning', '§ 6 Abs. 1 Nr. 2 JArbSchG', 'jarbschg', 'childWindow', { family: 'childWindow', byPermit: false }),
  rule('childPermitWindow', 'person', 'child', null, 'warning', 'Bescheid, § 6 Abs. 3 JArbSchG', 'jarbschg', 'childWindow', { family: 'childWindow', byPermit: true }),
  rule('childRest', 'person', 'child', null, 'warning', '§ 6 Abs. 2 Nr. 5 JArbSchG', 'jarbschg', 'freeTime', { family: 'rest', params: { limit: th.childRest } }),
  rule('childDays', 'person', 'child', null, 'notice', 'Verwaltungspraxis der Länder', 'practice', 'childDays', { family: 'childDays', limit: th.childDays }),
  rule('youthDaily', 'person', 'youth', null, 'warning', '§ 8 Abs. 1 JArbSchG', 'jarbschg', 'daily', { family: 'daily', above: th.youthDailyMax, limit: th.youthDaily }),
  rule('youthDailyLong', 'person', 'youth', null, 'notice', '§ 8 Abs. 2a JArbSchG', 'jarbschg', 'youthDailyLong', {
    family: 'daily',
    above: th.youthDaily,
    atMost: th.youthDailyMax,
    limit: th.youthDaily,
  }),
  rule('youthWeekly', 'person', 'youth', null, 'warning', '§ 8 Abs. 1 JArbSchG', 'jarbschg', 'weekly', { family: 'weekly', limit: th.youthWeekly }),
  rule('youthPause', 'person', 'youth', null, 'warning', '§ 11 Abs. 1 JArbSchG', 'jarbschg', 'pause', {
    family: 'youthPause',
    steps: [
      { above: 360, pause: 60 },
      { above: 270, pause: 30 },
    ],
  }),
  rule('youthShift', 'person', 'youth', null, 'warning', '§ 12 JArbSchG', 'jarbschg', 'shift', { family: 'youthShift', limit: th.youthShift }),
  rule('youthRest', 'person', 'youth', null, 'warning', '§ 13 JArbSchG', 'jarbschg', 'freeTime', {
    family: 'rest',
    params: { limit: th.youthRest, previousEnd: { atMost: th.youthLate } },
  }),
  rule('youthLateRest', 'person', 'youth', null, 'warning', '§ 14 Abs. 7 JArbSchG', 'jarbschg', 'freeTime', {
    family: 'rest',
    params: { limit: th.youthLateRest, previousEnd: { above: th.youthLate } },
  }),
  rule('youthNight', 'person', 'youth', null, 'warning', '§ 14 Abs. 1, 7 JArbSchG', 'jarbschg', 'youthNight', { family: 'youthNight', from: th.youthEarliest, to: th.youthLatest }),
  rule('youthFiveDays', 'person', 'youth', null, 'warning', '§ 15 JArbSchG', 'jarbschg', 'youthFiveDays', { family: 'youthFiveDays', limit: th.youthDays }),
  rule('youthSunday', 'person', 'youth', null, 'warning', '§ 17 Abs. 1 JArbSchG', 'jarbschg', 'youthSunday', { family: 'personDay', when: 'sunday' }),
  rule('youthHoliday', 'person', 'youth', null, 'warning', '§ 18 Abs. 1 JArbSchG', 'jarbschg', 'youthHoliday', { family: 'personDay', when: 'holiday' }),
  rule('youthEve', 'person', 'youth', null, 'warning', '§ 18 Abs. 1 JArbSchG', 'jarbschg', 'youthEve', { family: 'youthEve', dates: ['-12-24', '-12-31'], end: th.youthEveEnd }),
];

export type FindingValues = Partial<{
  minutes: number;
  limit: number;
  day: number;
  /** The Monday of the week, as a date. */
  week: string;
  count: number;
  year: number;
  age: number;
  pause: number;
  from: number;
  to: number;
  windowFrom: number;
  windowTo: number;
  holiday: string;
}>;

export type LaborFinding = { rule: LaborRule; breakId: string; person: PlanPerson | null; values: FindingValues };

type Hit = { breakId: string; values: FindingValues };
type DayCheck = (day: PlanDay) => FindingValues | null;
type PersonCheck = (person: PlanPerson, labor: LaborData) => Hit[];

function dayNotice(when: 'sunday' | 'holiday' | 'regionalHoliday'): DayCheck {
  return (day) => {
    if (when === 'sunday') return day.weekday === 0 ? {} : null;
    if (day.holiday === null || day.weekday === 0 || day.holiday.regional !== (when === 'regionalHoliday')) return null;
    return { holiday: day.holiday.id };
  };
}

/** Each day of the person whose kind is the rule's. */
const perDay =
  (who: PersonKind, check: (day: PersonDay, person: PlanPerson, labor: LaborData) => FindingValues | null): PersonCheck =>
  (person, labor) => {
    const hits: Hit[] = [];
    for (const day of person.days) {
      if (day.kind !== who) continue;
      const values = check(day, person, labor);
      if (values !== null) hits.push({ breakId: day.breakId, values });
    }
    return hits;
  };

function rest(who: PersonKind, params: RestParams): PersonCheck {
  return (person) => {
    const hits: Hit[] = [];
    person.days.forEach((day, index) => {
      const previous = person.days[index - 1];
      if (previous === undefined || previous.kind !== who || previous.end === null || day.start === null) return;
      if (day.calendarDay < previous.calendarDay) return;
      const { atMost, above } = params.previousEnd ?? {};
      if ((atMost !== undefined && previous.end > atMost) || (above !== undefined && previous.end <= above)) return;
      const minutes = previous.endAt !== null && day.startAt !== null ? Math.round(day.startAt - previous.endAt) : minutesBetween(previous, previous.end, day, day.start);
      if (minutes < 0) return;
      const long = params.afterLongDay;
      const limit = long !== undefined && previous.work !== null && previous.work > long.above ? long.limit : params.limit;
      if (minutes < limit) hits.push({ breakId: day.breakId, values: { minutes, limit, day: day.day } });
    });
    return hits;
  };
}

type Week = { monday: number; days: PersonDay[] };
// Three rules read the weeks of a person; a plan's people are grouped once.
const weeksCache = new WeakMap<PlanPerson, Week[]>();

/** The person's dated days by the Monday of their week; weeks and days in board order. */
function weeksOf(person: PlanPerson): Week[] {
  const cached = weeksCache.get(person);
  if (cached !== undefined) return cached;
  const weeks = new Map<number, PersonDay[]>();
  for (const day of person.days) {
    if (day.date === null) continue;
    const monday = mondayOf(day.calendarDay);
    const list = weeks.get(monday);
    if (list === undefined) weeks.set(monday, [day]);
    else list.push(day);
  }
  const list = [...weeks].map(([monday, days]) => ({ monday, days }));
  weeksCache.set(person, list);
  return list;
}

function weekly(who: PersonKind, limit: number): PersonCheck {
  return (person) =>
    weeksOf(person).flatMap(({ monday, days }) => {
      const total = days.reduce((sum, day) => sum + (day.work ?? 0), 0);
      if (total <= limit) return [];
      let running = 0;
      const passing = days.find((day) => (running += day.work ?? 0) > limit)!;
      return passing.kind === who ? [{ breakId: passing.breakId, values: { minutes: total, limit, week: dateOfDayNumber(monday) } }] : [];
    });
}

type PermitValues = { minutes: number | null; from: number | null; to: number | null };

/** The permit's values where they are stricter than the law; none without a permit. */
export function permitValues(facts: PersonFacts | null, window: ChildWindow): PermitValues | null {
  if (facts === null || !facts.permit || window.minutes === null) return null;
  const minutes = parseDuration(facts.permitTime);
  const from = parseClockTime(facts.permitFrom);
  const to = parseClockTime(facts.permitTo);
  return {
    minutes: minutes !== null && minutes < window.minutes ? minutes : null,
    from: from !== null && from > window.from ? from : null,
    to: to !== null && to > 0 && to < window.to ? to : null,
  };
}

const outside = (day: PersonDay, from: number, to: number) => (day.start !== null && day.start < from) || (day.end !== null && day.end > to);

function childDays(limit: number): PersonCheck {
  return (person) => {
    const counts = new Map<number, number>();
    return person.days.flatMap((day) => {
      if (day.kind !== 'child') return [];
      const year = day.date === null ? 0 : Number(day.date.slice(0, 4));
      const count = (counts.get(year) ?? 0) + 1;
      counts.set(year, count);
      if (count <= limit) return [];
      return [{ breakId: day.breakId, values: day.date === null ? { count } : { count, year } }];
    });
  };
}

function fiveDays(who: PersonKind, limit: number): PersonCheck {
  return (person) =>
    weeksOf(person).flatMap(({ monday, days }) =>
      days.flatMap((day, index) => (index + 1 > limit && day.kind === who ? [{ breakId: day.breakId, values: { count: index + 1, week: dateOfDayNumber(monday) } }] : [])),
    );
}

function personCheck(rule: LaborRule): PersonCheck {
  const who = rule.who ?? 'adult';
  const check = rule.check;
  switch (check.family) {
    case 'rest':
      return rest(who, check.params);
    case 'daily':
      return perDay(who, (day) =>
        day.work !== null && day.work > check.above && (check.atMost === undefined || day.work <= check.atMost) ? { minutes: day.work, limit: check.limit } : null,
      );
    case 'weekly':
      return weekly(who, check.limit);
    case 'childPermit':
      return perDay(who, (day, person) => {
        if (day.age === null) return null;
        const tooYoung = childWindowOf(day.age).minutes === null;
        if (check.need === 'tooYoung') return tooYoung ? { age: day.age } : null;
        return !tooYoung && !(person.facts?.permit ?? false) ? { age: day.age } : null;
      });
    case 'childTime':
      return perDay(who, (day, person) => {
        if (day.age === null || day.work === null) return null;
        const window = childWindowOf(day.age);
        if (window.minutes === null) return null;
        if (!check.byPermit) return day.work > window.minutes ? { minutes: day.work, limit: window.minutes } : null;
        const permit = permitValues(person.facts, window)?.minutes ?? null;
        return permit !== null && day.work > permit && day.work <= window.minutes ? { minutes: day.work, limit: permit } : null;
      });
    case 'childWindow':
      return perDay(who, (day, person) => {
        if (day.age === null || (day.start === null && day.end === null)) return null;
        const window = childWindowOf(day.age);
        if (window.minutes === null) return null;
        const at = { from: day.start ?? undefined, to: day.end ?? undefined };
        const lawBroken = outside(day, window.from, window.to);
        if (!check.byPermit) return lawBroken ? { ...at, windowFrom: window.from, windowTo: window.to } : null;
        const permit = permitValues(person.facts, window);
        if (lawBroken || permit === null || (permit.from === null && permit.to === null)) return null;
        const windowFrom = permit.from ?? window.from;
        const windowTo = permit.to ?? window.to;
        return outside(day, windowFrom, windowTo) ? { ...at, windowFrom, windowTo } : null;
      });
    case 'childDays':
      return childDays(check.limit);
    case 'youthPause':
      return perDay(who, (day, _person, labor) => {
        if (day.work === null) return null;
        const step = check.steps.find((candidate) => day.work! > candidate.above);
        return step !== undefined && labor.pause < step.pause ? { pause: labor.pause, limit: step.pause, minutes: day.work } : null;
      });
    case 'youthShift':
      return perDay(who, (day) => (day.shift !== null && day.shift > check.limit ? { minutes: day.shift, limit: check.limit } : null));
    case 'youthNight':
      return perDay(who, (day) => (outside(day, check.from, check.to) ? { from: day.start ?? undefined, to: day.end ?? undefined } : null));
    case 'youthFiveDays':
      return fiveDays(who, check.limit);
    case 'personDay':
      return perDay(who, (day) => {
        if (check.when === 'sunday') return day.weekday === 0 ? {} : null;
        return day.holiday !== null && !day.holiday.regional && day.weekday !== 0 ? { holiday: day.holiday.id } : null;
      });
    case 'youthEve':
      return perDay(who, (day) => (day.date !== null && day.end !== null && check.dates.some((tail) => day.date!.endsWith(tail)) && day.end > check.end ? { to: day.end } : null));
    case 'dayNotice':
      return () => [];
  }
}

/** Day notices only once some working-time data is entered: a state, a wrap or a birth date. */
function laborEntered(labor: LaborData): boolean {
  return labor.state !== null || Object.values(labor.wraps).some((text) => text.trim() !== '') || Object.values(labor.people).some((facts) => facts.birthDate !== '');
}

const kindsCache = new WeakMap<PlanPerson, Set<PersonKind>>();
function kindsOf(person: PlanPerson): Set<PersonKind> {
  let kinds = kindsCache.get(person);
  if (kinds === undefined) kindsCache.set(person, (kinds = new Set(person.days.map((day) => day.kind))));
  return kinds;
}

/** All findings of the plan, ranked by day, then person (day notices first), then rule. */
export function checkLabor(plan: LaborPlan, labor: LaborData, rules: readonly LaborRule[] = laborRules): LaborFinding[] {
  const dayPosition = new Map(plan.days.map((day, index) => [day.breakId, index]));
  const ranked: { finding: LaborFinding; day: number; person: number; rule: number }[] = [];
  const entered = laborEntered(labor);
  rules.forEach((rule, rulePosition) => {
    if (rule.ruleset !== null && rule.ruleset !== labor.ruleset) return;
    if (rule.check.family === 'dayNotice') {
      if (!entered) return;
      const check = dayNotice(rule.check.when);
      for (const day of plan.days) {
        const values = check(day);
        if (values !== null) ranked.push({ finding: { rule, breakId: day.breakId, person: null, values }, day: dayPosition.get(day.breakId)!, person: -1, rule: rulePosition });
      }
      return;
    }
    const check = personCheck(rule);
    plan.people.forEach((person, personPosition) => {
      // Every person rule reports only on days of its kind: a person without one is skipped.
      if (!kindsOf(person).has(rule.who ?? 'adult')) return;
      for (const hit of check(person, labor))
        ranked.push({ finding: { rule, breakId: hit.breakId, person, values: hit.values }, day: dayPosition.get(hit.breakId) ?? 0, person: personPosition, rule: rulePosition });
    });
  });
  ranked.sort((a, b) => a.day - b.day || a.person - b.person || a.rule - b.rule);
  return ranked.map((entry) => entry.finding);
}
