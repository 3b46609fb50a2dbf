/**
 * Asking cast and crew by link: the request the request dialog hands to
 * `server.availability.ask`, the interface's checks of it (the back end's, in its order and
 * words, with a stricter address rule and ids of at most 100 characters), the day arithmetic
 * that proposes a period, the wording of service failures and whether the user may ask at all.
 * Free of zod: the dialogs load it with the schedule.
 */
import { ServerError, toServerError } from '../../shell/errors';
import { emailPattern } from '../../shell/email';
import { dateOfDayNumber, dayNumber, isValidDate, isoDate } from '../dates';
import type { Texts } from '../labor/warnings';

export { dayNumber };
export const dayText = dateOfDayNumber;

export const availabilityAskLimits = {
  recipients: 50,
  email: 254,
  name: 100,
  title: 200,
  message: 2000,
  periodDays: 120,
  id: 100,
} as const;

export const askMessages = {
  recipients: 'Bitte 1 bis 50 Personen.',
  email: 'Eine E-Mail-Adresse ist ungültig.',
  name: 'Ein Name ist zu lang.',
  contact: 'Eine Person ist kein Kontakt des Projekts.',
  project: 'Das Projekt fehlt.',
  title: 'Der Titel fehlt oder ist zu lang.',
  message: 'Die Nachricht ist zu lang.',
  period: 'Bitte einen Zeitraum von höchstens 120 Tagen, der noch kommt.',
  shootingDay: 'Ein Drehtag liegt außerhalb des Zeitraums.',
} as const;

export type AvailabilityAskRecipient = { email: string; name: string; contactId: string };

export type AvailabilityAsk = {
  projectId: string;
  title: string;
  message: string;
  firstDay: string;
  lastDay: string;
  shootingDays: readonly string[];
  recipients: readonly AvailabilityAskRecipient[];
};

export type PeriodProblem = 'missing' | 'order' | 'tooLong' | 'past';

const idPattern = /^[A-Za-z0-9_-]{1,100}$/;

export function isUsableEmail(text: string): boolean {
  return text.length <= availabilityAskLimits.email && emailPattern.test(text);
}

/** From the first coming shooting day to the last, cut to 120 days; none without a coming day. */
export function defaultPeriod(dates: readonly (string | null | undefined)[], today: string): { first: string; last: string } | null {
  const coming = dates.filter((date): date is string => isValidDate(date) && date >= today).sort();
  if (coming.length === 0) return null;
  const first = coming[0]!;
  const start = dayNumber(first)!;
  const latest = dayNumber(coming[coming.length - 1]!)!;
  return { first, last: dayText(Math.min(latest, start + availabilityAskLimits.periodDays - 1)) };
}

export function periodProblem(first: string, last: string, earliest: string): PeriodProblem | null {
  const from = dayNumber(first);
  const to = dayNumber(last);
  if (from === null || to === null) return 'missing';
  if (to < from) return 'order';
  if (to - from + 1 > availabilityAskLimits.periodDays) return 'tooLong';
  if (last < earliest) return 'past';
  return null;
}

/** The given dates inside the period, each once, sorted. */
export function shootingDaysInPeriod(dates: readonly (string | null | undefined)[], first: string, last: string): string[] {
  const inside = new Set(dates.filter((date): date is string => isValidDate(date) && first <= date && date <= last));
  return [...inside].sort();
}

const refuse = (message: string) => new ServerError('invalid_input', message);

/** The interface's checks in the back end's order; throws a `ServerError` "invalid_input". */
export function checkAvailabilityAsk(ask: AvailabilityAsk, today: string = isoDate(new Date())): void {
  const { recipients } = ask;
  if (recipients.length < 1 || recipients.length > availabilityAskLimits.recipients) throw refuse(askMessages.recipients);
  if (!recipients.every((r) => isUsableEmail(r.email))) throw refuse(askMessages.email);
  if (!recipients.every((r) => r.name.length <= availabilityAskLimits.name)) throw refuse(askMessages.name);
  if (!recipients.every((r) => idPattern.test(r.contactId))) throw refuse(askMessages.contact);
  if (!idPattern.test(ask.projectId)) throw refuse(askMessages.project);
  const title = ask.title.trim();
  if (title.length < 1 || title.length > availabilityAskLimits.title) throw refuse(askMessages.title);
  if (ask.message.length > availabilityAskLimits.message) throw refuse(askMessages.message);
  const yesterday = dayText(dayNumber(today)! - 1);
  if (periodProblem(ask.firstDay, ask.lastDay, yesterday) !== null) throw refuse(askMessages.period);
  if (!ask.shootingDays.every((day) => isValidDate(day) && ask.firstDay <= day && day <= ask.lastDay)) throw refuse(askMessages.shootingDay);
}

/** A failure in the user's words; only `internal` shows the message itself. */
export function availabilityErrorText(t: Texts, error: unknown): string {
  const failure = toServerError(error);
  return failure.code === 'internal' ? t('availability.errors.internal', { message: failure.message }) : t(`availability.errors.${failure.code}`);
}

export type AvailabilityAccess = { canAsk: boolean; hint: string | null };

/** Asking by link needs the service and a valid sign-in; entering by hand needs neither. */
export function availabilityAccessOf(t: Texts, available: boolean, signedIn: boolean, expired: boolean): AvailabilityAccess {
  if (!available || !signedIn) return { canAsk: false, hint: t('availability.access.account') };
  if (expired) return { canAsk: false, hint: t('availability.access.expired') };
  return { canAsk: true, hint: null };
}
