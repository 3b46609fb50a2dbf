/**
 * Whom a request by link proposes to ask: the cast who play on the board, the crew and the
 * cast who play nothing, each with a usable address; the contacts without one are named apart.
 * And the recipients a choice of candidates becomes: one per address, names cut to the limit.
 */
import type { Contact } from '../contacts/contacts';
import { availabilityAskLimits, isUsableEmail, type AvailabilityAskRecipient } from './availabilityAsk';
import { groupPeople, type PlannedDay } from '../schedule/people';

export type Candidate = { contact: Contact; roles: string[]; suggested: boolean };
export type Candidates = { cast: Candidate[]; crew: Candidate[]; others: Candidate[]; withoutEmail: Contact[] };

const usable = (contact: Contact) => isUsableEmail(contact.email.trim());

/**
 * The cast who play on some planned day are suggested when one of those days lies in the
 * period (without a period: on any planned day); the crew always, the others never.
 */
export function requestCandidates(
  days: readonly PlannedDay[],
  contacts: readonly Contact[],
  castNumber: ReadonlyMap<string, number>,
  period: { first: string; last: string } | null,
): Candidates {
  const playing = new Set<string>();
  const inPeriod = new Set<string>();
  for (const day of days) {
    const dated = period === null || (day.date !== null && period.first <= day.date && day.date <= period.last);
    for (const person of day.people) {
      if (person.roles.length === 0) continue;
      playing.add(person.contact.id);
      if (dated) inPeriod.add(person.contact.id);
    }
  }
  const groups = groupPeople(days, contacts, castNumber);
  const candidates: Candidates = { cast: [], crew: [], others: [], withoutEmail: [] };
  for (const person of groups.cast) {
    if (!usable(person.contact)) candidates.withoutEmail.push(person.contact);
    else if (playing.has(person.contact.id)) candidates.cast.push({ ...person, suggested: inPeriod.has(person.contact.id) });
    else candidates.others.push({ ...person, suggested: false });
  }
  for (const person of groups.crew) {
    if (!usable(person.contact)) candidates.withoutEmail.push(person.contact);
    else candidates.crew.push({ ...person, suggested: true });
  }
  return candidates;
}

/** Every candidate in the order cast, crew, others. */
export const allCandidates = (candidates: Candidates): Candidate[] => [...candidates.cast, ...candidates.crew, ...candidates.others];

/**
 * The chosen candidates as recipients, in candidate order: each address (trimmed, in any case)
 * once, kept by the first who has it; names trimmed and cut to 100 characters.
 */
export function requestRecipients(candidates: Candidates, chosen: ReadonlySet<string>): AvailabilityAskRecipient[] {
  const seen = new Set<string>();
  const recipients: AvailabilityAskRecipient[] = [];
  for (const { contact } of allCandidates(candidates)) {
    if (!chosen.has(contact.id)) continue;
    const email = contact.email.trim();
    const key = email.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    recipients.push({ email, name: contact.name.trim().slice(0, availabilityAskLimits.name), contactId: contact.id });
  }
  return recipients;
}

/** "none" with nobody chosen, "tooMany" above 50; only chosen candidates count. */
export function selectionProblem(candidates: Candidates, chosen: ReadonlySet<string>): 'none' | 'tooMany' | null {
  const count = allCandidates(candidates).filter((candidate) => chosen.has(candidate.contact.id)).length;
  if (count === 0) return 'none';
  return count > availabilityAskLimits.recipients ? 'tooMany' : null;
}
