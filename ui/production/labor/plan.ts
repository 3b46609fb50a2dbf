/**
 * The labour plan: who works on which shooting day, from when to when, at what age. Built in one
 * pass from the board, the day infos, the personal calls, the contacts, the actors of the roles
 * and the working-time data; nothing of it is stored.
 */
import type { Board } from '../schedule/board';
import { compareContacts, type Contact } from '../contacts/contacts';
import { ageOn, dayNumber, holidaysOf, parseClockTime, weekdayOf, type Holiday } from '../dates';
import { crewNotListed, resolveRoles, rolesOfDay } from '../schedule/people';
import { type LaborData, type PersonalCalls, type PersonFacts, type ShootingDayInfo } from '../schedule/schedule';

export type PersonKind = 'adult' | 'child' | 'youth';

export type PlanDay = {
  breakId: string;
  day: number;
  date: string | null;
  calendarDay: number;
  weekday: number | null;
  holiday: Holiday | null;
  wrapText: string;
};

/** A person's working day: the plan day's calendar facts and their own times. */
export type PersonDay = Omit<PlanDay, 'wrapText'> & {
  kind: PersonKind;
  age: number | null;
  roles: string[];
  start: number | null;
  /** Minutes after the day's midnight; above 1440 after midnight. */
  end: number | null;
  defaultStart: number | null;
  defaultEnd: number | null;
  /** End minus start as elapsed minutes: on a dated day across a clock change it differs from the wall clock. */
  shift: number | null;
  /** Start and end as local instants in minutes, on dated days only: rest between two of them is their difference. */
  startAt: number | null;
  endAt: number | null;
  work: number | null;
};

export type PlanPerson = {
  key: string;
  contactId: string | null;
  name: string;
  roles: string[];
  facts: PersonFacts | null;
  days: PersonDay[];
};

export type LaborGap = { breakId: string; day: number; kind: 'wrap' | 'start' | 'setTime'; person: string; unreadable: string };
export type LaborPlan = { days: PlanDay[]; people: PlanPerson[]; gaps: LaborGap[] };

export type LaborInputs = {
  board: Board;
  dayInfos: Readonly<Record<string, ShootingDayInfo>>;
  personalCalls: PersonalCalls | null;
  contacts: readonly Contact[];
  actors: ReadonlyMap<string, string>;
  labor: LaborData;
  /** Today's local date, for the ages on undated days. */
  today: string;
};

const minuteMs = 60_000;

/** The instant of a local time of day (minutes past the date's midnight, possibly beyond 1440), in minutes. */
function localInstant(date: string, minutes: number): number {
  const at = new Date(2000, 0, 1);
  at.setFullYear(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10)));
  at.setHours(0, minutes, 0, 0);
  return at.getTime() / minuteMs;
}

/**
 * Minutes from one local time to another: elapsed in the device's zone when both days are dated,
 * so the nights the clocks change count as they are lived; wall-clock minutes otherwise.
 */
export function minutesBetween(from: { date: string | null; calendarDay: number }, fromMinutes: number, to: { date: string | null; calendarDay: number }, toMinutes: number): number {
  if (from.date !== null && to.date !== null) return Math.round(localInstant(to.date, toMinutes) - localInstant(from.date, fromMinutes));
  return (to.calendarDay - from.calendarDay) * 1440 + toMinutes - fromMinutes;
}

export function kindOf(age: number | null, school: boolean): PersonKind {
  if (age === null || age >= 18) return 'adult';
  if (age < 15 || school) return 'child';
  return 'youth';
}

/** An end at or before the start moves to the next day; without a start it stays as read. */
const pastStart = (start: number | null, end: number | null): number | null => (end !== null && start !== null && end <= start ? end + 1440 : end);

function planDays(board: Board, labor: LaborData): PlanDay[] {
  const numbers = board.days.map((day) => (day.date === null ? null : dayNumber(day.date)));
  const first = numbers.findIndex((number) => number !== null);
  const holidays = new Map<number, Holiday[]>();
  const holidayOf = (date: string) => {
    const year = Number(date.slice(0, 4));
    let list = holidays.get(year);
    if (list === undefined) holidays.set(year, (list = holidaysOf(year, labor.state)));
    return list.find((holiday) => holiday.date === date) ?? null;
  };
  const days: PlanDay[] = [];
  board.days.forEach((day, index) => {
    const dated = numbers[index] ?? null;
    let calendarDay: number;
    if (dated !== null) calendarDay = dated;
    else if (first >= 0 && index < first) calendarDay = numbers[first]! - (first - index);
    else calendarDay = index === 0 ? 0 : days[index - 1]!.calendarDay + 1;
    const date = dated === null ? null : day.date;
    days.push({
      breakId: day.breakId,
      day: day.day,
      date,
      calendarDay,
      weekday: dated === null ? null : weekdayOf(dated),
      holiday: date === null ? null : holidayOf(date),
      wrapText: labor.wraps[day.breakId] ?? '',
    });
  });
  return days;
}

type Entry = {
  key: string;
  contact: Contact | null;
  roles: string[];
  candidates: string[];
  setTexts: string[];
  crewCall: string | null;
};

/** The earliest of the texts that read as times; the first unreadable one when none reads. */
function earliest(texts: readonly string[], readTime: (text: string) => number | null): { time: number | null; unreadable: string } {
  let time: number | null = null;
  let unreadable = '';
  for (const text of texts) {
    if (text.trim() === '') continue;
    const read = readTime(text);
    if (read === null) {
      if (unreadable === '') unreadable = text;
    } else if (time === null || read < time) time = read;
  }
  return { time, unreadable: time === null ? unreadable : '' };
}

const firstNonBlank = (...texts: (string | undefined)[]): string => texts.find((text) => text !== undefined && text.trim() !== '') ?? '';

export function buildLaborPlan(inputs: LaborInputs): LaborPlan {
  const { board, dayInfos, personalCalls, contacts, actors, labor, today } = inputs;
  const days = planDays(board, labor);
  const castNumber = new Map(board.cast.map((entry) => [entry.name, entry.number]));
  const numberOf = (role: string) => castNumber.get(role) ?? Number.POSITIVE_INFINITY;
  const people = new Map<string, PlanPerson>();
  const gaps: LaborGap[] = [];
  // The same few texts and times recur on every day and person: each is read once per build.
  const readTimes = new Map<string, number | null>();
  const readTime = (text: string) => {
    let time = readTimes.get(text);
    if (time === undefined) readTimes.set(text, (time = parseClockTime(text)));
    return time;
  };
  const instants = new Map<number, number>();
  const instantOf = (day: PlanDay, minutes: number | null): number | null => {
    if (day.date === null || minutes === null) return null;
    const key = day.calendarDay * 4096 + minutes;
    let at = instants.get(key);
    if (at === undefined) instants.set(key, (at = localInstant(day.date, minutes)));
    return at;
  };

  board.days.forEach((boardDay, index) => {
    const day = days[index]!;
    const info = dayInfos[day.breakId];
    const calls = personalCalls?.[day.breakId] ?? {};
    const rows = rolesOfDay(board, index).map((role) => ({ role, actor: actors.get(role) ?? '' }));
    const entries: Entry[] = resolveRoles(rows, contacts).map((resolved) => {
      const entry: Entry = {
        key: resolved.contact?.id ?? `role:${resolved.role}`,
        contact: resolved.contact,
        roles: resolved.roles,
        candidates: [],
        setTexts: [],
        crewCall: null,
      };
      for (const role of resolved.roles) {
        const cast = info?.castCalls[role];
        if (cast === undefined) continue;
        entry.candidates.push(cast.pickup, cast.makeup, cast.set);
        entry.setTexts.push(cast.set);
      }
      return entry;
    });
    for (const entry of entries) {
      const own = entry.contact === null ? undefined : calls[entry.contact.id];
      if (own !== undefined) entry.candidates.push(own.call, own.pickup);
    }
    const crewCallOf = (contact: Contact) => firstNonBlank(calls[contact.id]?.call, info?.crewCalls[contact.id], info?.crewCall, info?.generalCall);
    for (const entry of entries) if (entry.contact !== null && entry.contact.department !== 'cast') entry.crewCall = crewCallOf(entry.contact);
    for (const contact of crewNotListed(entries, contacts)) {
      const own = calls[contact.id];
      entries.push({ key: contact.id, contact, roles: [], candidates: own === undefined ? [] : [own.call, own.pickup], setTexts: [], crewCall: crewCallOf(contact) });
    }
    if (entries.length === 0) return;

    const wrap = day.wrapText.trim() === '' ? null : readTime(day.wrapText);
    if (wrap === null) gaps.push({ breakId: day.breakId, day: day.day, kind: 'wrap', person: '', unreadable: day.wrapText.trim() === '' ? '' : day.wrapText });

    for (const entry of entries) {
      let person = people.get(entry.key);
      if (person === undefined) {
        person = {
          key: entry.key,
          contactId: entry.contact?.id ?? null,
          name: entry.contact?.name.trim() ?? '',
          roles: [],
          facts: entry.contact === null ? null : (labor.people[entry.contact.id] ?? null),
          days: [],
        };
        people.set(entry.key, person);
      }
      for (const role of entry.roles) if (!person.roles.includes(role)) person.roles.push(role);

      const birth = person.facts?.birthDate ?? '';
      const age = birth === '' ? null : ageOn(birth, day.date ?? today);
      const kind = kindOf(age, person.facts?.school ?? false);
      const minor = kind !== 'adult';
      const found = earliest(entry.crewCall === null ? entry.candidates : [entry.crewCall, ...entry.candidates], readTime);
      const sets = earliest(entry.setTexts, readTime);
      const defaultStart = kind === 'child' ? sets.time : found.time;
      const own = entry.contact === null ? undefined : labor.setTimes[day.breakId]?.[entry.contact.id];

      let start = defaultStart;
      let unreadableStart = kind === 'child' ? sets.unreadable : found.unreadable;
      if (minor && own !== undefined && own.from.trim() !== '') {
        start = readTime(own.from);
        unreadableStart = start === null ? own.from : '';
      }
      if (start === null) gaps.push({ breakId: day.breakId, day: day.day, kind: kind === 'child' ? 'setTime' : 'start', person: person.key, unreadable: unreadableStart });

      let end = wrap;
      if (minor && own !== undefined && own.to.trim() !== '') {
        end = readTime(own.to);
        if (end === null) gaps.push({ breakId: day.breakId, day: day.day, kind: 'setTime', person: person.key, unreadable: own.to });
      }
      end = pastStart(start, end);
      const startAt = instantOf(day, start);
      const endAt = instantOf(day, end);
      const shift = start === null || end === null ? null : startAt !== null && endAt !== null ? Math.round(endAt - startAt) : end - start;
      const work = shift === null ? null : kind === 'child' ? shift : Math.max(0, shift - labor.pause);

      person.days.push({
        breakId: day.breakId,
        day: day.day,
        date: day.date,
        calendarDay: day.calendarDay,
        weekday: day.weekday,
        holiday: day.holiday,
        kind,
        age,
        roles: [...entry.roles],
        start,
        end,
        defaultStart,
        defaultEnd: pastStart(defaultStart, wrap),
        shift,
        startAt,
        endAt,
        work,
      });
    }
  });

  for (const person of people.values()) person.roles.sort((a, b) => numberOf(a) - numberOf(b) || (a < b ? -1 : a > b ? 1 : 0));
  const contactById = new Map(contacts.map((contact) => [contact.id, contact]));
  const lowest = (person: PlanPerson) => Math.min(...person.roles.map(numberOf));
  const ordered = [...people.values()].sort((a, b) => {
    const aRoles = a.roles.length > 0;
    const bRoles = b.roles.length > 0;
    if (aRoles !== bRoles) return aRoles ? -1 : 1;
    // Infinity less Infinity is NaN: people with only unknown roles keep their order.
    if (aRoles) return lowest(a) - lowest(b) || 0;
    return compareContacts(contactById.get(a.contactId!)!, contactById.get(b.contactId!)!);
  });
  return { days, people: ordered, gaps };
}
