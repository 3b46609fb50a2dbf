/**
 * The people of a shooting day: the contacts that play the day's roles, then the crew. One
 * resolution of role to contact serves the planned people, the labour plan and the call sheet;
 * what each keeps of a role without a contact is its own choice.
 */
import type { Board } from './board';
import { answerOf, type AvailabilityEntry, type AvailabilityReading } from '../availability/availability';
import { contactForRole, type Contact } from '../contacts/contacts';
import type { ScheduleWarning, Texts } from '../labor/warnings';

/** A role to resolve and the name of the actor the role profiles give it (may be empty). */
export type RoleRow = { role: string; actor: string };
/** A contact with the roles that led to it; `contact` is none for a role no contact plays. */
export type RoleEntry = { contact: Contact | null; role: string | null; roles: string[] };

/** Role names by cast number of the board, for the day's strips: each number once, ascending. */
export function rolesOfDay(board: Board, dayIndex: number): string[] {
  const names = new Map(board.cast.map((entry) => [entry.number, entry.name]));
  const numbers = new Set<number>();
  for (const strip of board.days[dayIndex]?.strips ?? []) for (const number of strip.cast) numbers.add(number);
  return [...numbers].sort((a, b) => a - b).flatMap((number) => names.get(number) ?? []);
}

/**
 * The rows' contacts in order of first finding, each with its roles (no repeats); a role without
 * a contact gets an entry of its own with `contact` none and `role` its name.
 */
export function resolveRoles(rows: readonly RoleRow[], contacts: readonly Contact[]): RoleEntry[] {
  const entries: RoleEntry[] = [];
  const byKey = new Map<string, RoleEntry>();
  for (const row of rows) {
    const contact = contactForRole(contacts, row.role, row.actor);
    const key = contact === null ? `role:${row.role}` : contact.id;
    let entry = byKey.get(key);
    if (entry === undefined) {
      entry = { contact, role: contact === null ? row.role : null, roles: [] };
      byKey.set(key, entry);
      entries.push(entry);
    }
    if (!entry.roles.includes(row.role)) entry.roles.push(row.role);
  }
  return entries;
}

/** Every contact outside the cast department that is not yet among the entries, in contact order. */
export function crewNotListed(listed: readonly { contact: Contact | null }[], contacts: readonly Contact[]): Contact[] {
  const ids = new Set(listed.flatMap((entry) => (entry.contact === null ? [] : [entry.contact.id])));
  return contacts.filter((contact) => contact.department !== 'cast' && !ids.has(contact.id));
}

export type PlannedPerson = { contact: Contact; roles: string[] };
export type PlannedDay = { breakId: string; day: number; date: string | null; people: PlannedPerson[] };
export type PeopleGroups = { cast: PlannedPerson[]; crew: PlannedPerson[] };

/** Found contacts with their roles, then the crew without roles; roles without a contact drop out. */
function withCrew(rows: readonly RoleRow[], contacts: readonly Contact[]): PlannedPerson[] {
  const found = resolveRoles(rows, contacts).flatMap((entry) => (entry.contact === null ? [] : [{ contact: entry.contact, roles: entry.roles }]));
  return [...found, ...crewNotListed(found, contacts).map((contact) => ({ contact, roles: [] }))];
}

const actorRows = (roles: readonly string[], actors: ReadonlyMap<string, string>): RoleRow[] => roles.map((role) => ({ role, actor: actors.get(role) ?? '' }));

/** Who is planned on each shooting day: the cast of the day's strips, then every crew contact. */
export function plannedPeople(board: Board, contacts: readonly Contact[], actors: ReadonlyMap<string, string>): PlannedDay[] {
  return board.days.map((day, index) => ({
    breakId: day.breakId,
    day: day.day,
    date: day.date,
    people: withCrew(actorRows(rolesOfDay(board, index), actors), contacts),
  }));
}

/** The people of a call sheet's day, from its cast rows (role and actor) and the contacts. */
export const dayPeople = (rows: readonly RoleRow[], contacts: readonly Contact[]): PlannedPerson[] => withCrew(rows, contacts);

/** The cast and crew of the availability dialogs, cast ordered by their lowest cast number. */
export function groupPeople(days: readonly PlannedDay[], contacts: readonly Contact[], castNumber: ReadonlyMap<string, number>): PeopleGroups {
  const played = new Map<string, string[]>();
  for (const day of days)
    for (const person of day.people) {
      if (person.roles.length === 0) continue;
      const roles = played.get(person.contact.id) ?? [];
      for (const role of person.roles) if (!roles.includes(role)) roles.push(role);
      played.set(person.contact.id, roles);
    }
  const numberOf = (role: string) => castNumber.get(role) ?? Number.POSITIVE_INFINITY;
  const playing: { person: PlannedPerson; lowest: number; position: number }[] = [];
  const rest: PlannedPerson[] = [];
  const crew: PlannedPerson[] = [];
  contacts.forEach((contact, position) => {
    const roles = played.get(contact.id);
    if (roles !== undefined) {
      // A stable sort keeps the roles unknown to the board in the order found.
      const sorted = [...roles].sort((a, b) => (numberOf(a) === numberOf(b) ? 0 : numberOf(a) - numberOf(b)));
      const all = [...sorted, ...contact.roles.filter((role) => !sorted.includes(role))];
      playing.push({ person: { contact, roles: all }, lowest: Math.min(...sorted.map(numberOf)), position });
    } else if (contact.department === 'cast') rest.push({ contact, roles: [...contact.roles] });
    else crew.push({ contact, roles: [] });
  });
  playing.sort((a, b) => (a.lowest === b.lowest ? a.position - b.position : a.lowest - b.lowest));
  return { cast: [...playing.map((entry) => entry.person), ...rest], crew };
}

export type AvailabilityConflict = { breakId: string; day: number; date: string; person: PlannedPerson; entry: AvailabilityEntry };

/** Every planned person who said "no" or "maybe" for a dated day they are planned on, by day and person. */
export function availabilityConflicts(days: readonly PlannedDay[], reading: AvailabilityReading | null): AvailabilityConflict[] {
  const conflicts: AvailabilityConflict[] = [];
  for (const day of days) {
    if (day.date === null) continue;
    for (const person of day.people) {
      const entry = answerOf(reading, person.contact.id, day.date);
      if (entry !== null && (entry.answer === 'no' || entry.answer === 'maybe')) conflicts.push({ breakId: day.breakId, day: day.day, date: day.date, person, entry });
    }
  }
  return conflicts;
}

const conflictDates = new Map<string, Intl.DateTimeFormat>();

/** A conflict as a schedule note: "no" a warning, "maybe" a notice, with when and how it was answered. */
export function conflictNote(conflict: AvailabilityConflict, texts: { t: Texts; locale: string }): ScheduleWarning {
  const { t, locale } = texts;
  let format = conflictDates.get(locale);
  if (format === undefined) conflictDates.set(locale, (format = new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit' })));
  const name = conflict.person.contact.name.trim() || t('contacts.unnamed');
  const roles = conflict.person.roles;
  const no = conflict.entry.answer === 'no';
  return {
    id: `availability:${conflict.breakId}:${conflict.person.contact.id}`,
    source: 'availability',
    level: no ? 'warning' : 'notice',
    breakId: conflict.breakId,
    person: roles.length > 0 ? `${name} (${roles.join(', ')})` : name,
    text: t(no ? 'availability.conflicts.no' : 'availability.conflicts.maybe'),
    basis: t(`availability.sources.${conflict.entry.source}`, { date: format.format(new Date(conflict.entry.at)) }),
  };
}
