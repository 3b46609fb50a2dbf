/**
 * Availability answers in the project's shared document: the flat map `availability` with one
 * whole JSON value per contact and day ("<contact>/<YYYY-MM-DD>") and one note per contact
 * ("<contact>/note"), read defensively, written by hand or taken over from the answers on the
 * service by the newer-wins rule. At most 20,000 entries: new keys stop there, existing ones
 * still change.
 */
import * as Y from 'yjs';
import { isValidDate } from '../dates';
import { applied } from '../applied';

export const availabilityMapName = 'availability';
export const availabilityLimits = { entries: 20_000, note: 2000 } as const;

export const availabilityAnswers = ['yes', 'maybe', 'no'] as const;
export type AvailabilityAnswer = (typeof availabilityAnswers)[number];
export const availabilitySources = ['link', 'manual'] as const;
export type AvailabilitySource = (typeof availabilitySources)[number];

export type AvailabilityEntry = { answer: AvailabilityAnswer | null; source: AvailabilitySource; at: number };
export type AvailabilityNote = { text: string; source: AvailabilitySource; at: number };
export type ContactAvailability = { days: Map<string, AvailabilityEntry>; note: AvailabilityNote | null };
export type AvailabilityReading = Map<string, ContactAvailability>;

/** The answers of one recipient of one request, as taken from the service. */
export type AnswerSet = {
  contactId: string;
  days: Map<string, { answer: AvailabilityAnswer | null; at: number }>;
  note: string;
  noteAt: number | null;
};

/** A request as the interface reads it from the service; only what the take-over needs. */
export type AnsweredRequest = {
  id: string;
  firstDay: string;
  lastDay: string;
  recipients: readonly {
    contactId: string;
    days: Readonly<Record<string, { answer: AvailabilityAnswer | null; at: string }>>;
    note: string;
    noteAt: string | null;
  }[];
};

export type AvailabilityChange =
  | { kind: 'day'; contactId: string; day: string; entry: AvailabilityEntry }
  | { kind: 'note'; contactId: string; note: AvailabilityNote };

const instantForm = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})$/;

/** An ISO 8601 date and time with its offset, in milliseconds; null for anything else. */
export function parseInstant(text: unknown): number | null {
  if (typeof text !== 'string' || !instantForm.test(text)) return null;
  const at = Date.parse(text);
  return Number.isFinite(at) ? at : null;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const isAnswer = (value: unknown): value is AvailabilityAnswer | null => value === null || (availabilityAnswers as readonly unknown[]).includes(value);
const isSource = (value: unknown): value is AvailabilitySource => (availabilitySources as readonly unknown[]).includes(value);
const isInstant = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The contact id and the rest of a key, split at its last "/"; null when the contact id would be empty. */
function splitKey(key: string): { contactId: string; rest: string } | null {
  const at = key.lastIndexOf('/');
  return at <= 0 ? null : { contactId: key.slice(0, at), rest: key.slice(at + 1) };
}

export function readAvailability(doc: Y.Doc): AvailabilityReading {
  const reading: AvailabilityReading = new Map();
  const of = (contactId: string) => {
    let known = reading.get(contactId);
    if (known === undefined) {
      known = { days: new Map(), note: null };
      reading.set(contactId, known);
    }
    return known;
  };
  doc.getMap<unknown>(availabilityMapName).forEach((value, key) => {
    const parts = splitKey(key);
    if (parts === null || !isRecord(value) || !isSource(value.source) || !isInstant(value.at)) return;
    if (parts.rest === 'note') {
      if (typeof value.text !== 'string') return;
      of(parts.contactId).note = { text: value.text.slice(0, availabilityLimits.note), source: value.source, at: value.at };
    } else if (isValidDate(parts.rest) && isAnswer(value.answer)) {
      of(parts.contactId).days.set(parts.rest, { answer: value.answer, source: value.source, at: value.at });
    }
  });
  return reading;
}

export function observeAvailability(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(availabilityMapName);
  const observer = () => listener();
  map.observe(observer);
  return () => map.unobserve(observer);
}

/** The entry of that contact and day when it holds an answer. */
export function answerOf(reading: AvailabilityReading | null, contactId: string, day: string): AvailabilityEntry | null {
  const entry = reading?.get(contactId)?.days.get(day);
  return entry === undefined || entry.answer === null ? null : entry;
}

/** The contact's note when its text is not empty. */
export function noteOf(reading: AvailabilityReading | null, contactId: string): AvailabilityNote | null {
  const note = reading?.get(contactId)?.note ?? null;
  return note === null || note.text === '' ? null : note;
}

/** Writes one whole value; a new key only while the map holds fewer than 20,000 entries. */
function put(map: Y.Map<unknown>, key: string, value: object): boolean {
  if (!map.has(key) && map.size >= availabilityLimits.entries) return false;
  map.set(key, value);
  return true;
}

export function setAvailabilityDay(doc: Y.Doc, contactId: string, day: string, answer: AvailabilityAnswer | null, now = Date.now()): boolean {
  if (contactId === '' || !isValidDate(day)) return false;
  let written = false;
  doc.transact(() => {
    written = put(doc.getMap<unknown>(availabilityMapName), `${contactId}/${day}`, { answer, source: 'manual', at: now });
  });
  return written;
}

export function setAvailabilityNote(doc: Y.Doc, contactId: string, text: string, now = Date.now()): boolean {
  if (contactId === '') return false;
  let written = false;
  doc.transact(() => {
    written = put(doc.getMap<unknown>(availabilityMapName), `${contactId}/note`, { text: text.slice(0, availabilityLimits.note), source: 'manual', at: now });
  });
  return written;
}

/** Deletes the contact's days and note, and nothing of a contact whose id merely begins the same. */
export function removeContactAvailability(doc: Y.Doc, contactId: string): boolean {
  const map = doc.getMap<unknown>(availabilityMapName);
  const keys = [...map.keys()].filter((key) => splitKey(key)?.contactId === contactId);
  if (keys.length === 0) return false;
  return applied(doc, () => {
    for (const key of keys) map.delete(key);
  });
}

/** One answer set per recipient of every request, with the days inside its period whose time reads. */
export function answersFromRequests(requests: readonly AnsweredRequest[]): AnswerSet[] {
  const sets: AnswerSet[] = [];
  for (const request of requests) {
    for (const recipient of request.recipients) {
      const days: AnswerSet['days'] = new Map();
      for (const [day, value] of Object.entries(recipient.days)) {
        const at = parseInstant(value.at);
        if (at !== null && request.firstDay <= day && day <= request.lastDay) days.set(day, { answer: value.answer, at });
      }
      sets.push({ contactId: recipient.contactId, days, note: recipient.note, noteAt: recipient.noteAt === null ? null : parseInstant(recipient.noteAt) });
    }
  }
  return sets;
}

/**
 * The changes the answer sets bring against the stored answers, newer wins (on equal times the
 * stored one stays): day changes, contacts and days in the order first seen, then note changes.
 */
export function availabilityChanges(reading: AvailabilityReading, sets: readonly AnswerSet[], contactIds: ReadonlySet<string>): AvailabilityChange[] {
  const days = new Map<string, Map<string, AvailabilityEntry>>();
  const notes = new Map<string, AvailabilityNote>();
  for (const set of sets) {
    if (!contactIds.has(set.contactId)) continue;
    for (const [day, incoming] of set.days) {
      if (!isValidDate(day) || !isInstant(incoming.at)) continue;
      const changed = days.get(set.contactId);
      const compare = changed?.get(day) ?? reading.get(set.contactId)?.days.get(day);
      if (compare !== undefined && compare.at >= incoming.at) continue;
      const entry: AvailabilityEntry = { answer: incoming.answer, source: 'link', at: incoming.at };
      if (changed === undefined) days.set(set.contactId, new Map([[day, entry]]));
      else changed.set(day, entry);
    }
    if (set.noteAt !== null && isInstant(set.noteAt)) {
      const compare = notes.get(set.contactId) ?? reading.get(set.contactId)?.note ?? null;
      if (compare === null || compare.at < set.noteAt) notes.set(set.contactId, { text: set.note, source: 'link', at: set.noteAt });
    }
  }
  const changes: AvailabilityChange[] = [];
  for (const [contactId, entries] of days) for (const [day, entry] of entries) changes.push({ kind: 'day', contactId, day, entry });
  for (const [contactId, note] of notes) changes.push({ kind: 'note', contactId, note });
  return changes;
}

/**
 * Takes the service's answers over in one transaction and answers the changes actually written:
 * those refused at the 20,000-entry limit are left out, so counts made from the answer are true.
 */
export function takeOverAvailability(doc: Y.Doc, sets: readonly AnswerSet[], contactIds: ReadonlySet<string>): AvailabilityChange[] {
  const changes = availabilityChanges(readAvailability(doc), sets, contactIds).filter(
    (change) => change.contactId !== '' && (change.kind === 'note' || isValidDate(change.day)),
  );
  if (changes.length === 0) return [];
  const written: AvailabilityChange[] = [];
  const map = doc.getMap<unknown>(availabilityMapName);
  doc.transact(() => {
    for (const change of changes) {
      const stored =
        change.kind === 'day'
          ? put(map, `${change.contactId}/${change.day}`, { ...change.entry })
          : put(map, `${change.contactId}/note`, { ...change.note, text: change.note.text.slice(0, availabilityLimits.note) });
      if (stored) written.push(change);
    }
  });
  return written;
}

export type AvailabilitySummary = {
  /** Days answered "no", then "maybe", each sorted. */
  no: string[];
  maybe: string[];
  yes: number;
  note: string | null;
  /** The newest entry, a day's (answered or not) or the note. */
  latest: { source: AvailabilitySource; at: number };
};

/** What a contact's details show of their answers; null when there is nothing to show. */
export function availabilitySummary(reading: AvailabilityReading | null, contactId: string): AvailabilitySummary | null {
  const own = reading?.get(contactId);
  if (own === undefined) return null;
  const answered = (answer: AvailabilityAnswer) => [...own.days].filter(([, entry]) => entry.answer === answer).map(([day]) => day).sort();
  const note = own.note !== null && own.note.text !== '' ? own.note.text : null;
  const summary = { no: answered('no'), maybe: answered('maybe'), yes: answered('yes').length, note };
  if (summary.no.length + summary.maybe.length + summary.yes === 0 && note === null) return null;
  let latest: AvailabilitySummary['latest'] | null = null;
  for (const entry of [...own.days.values(), ...(own.note === null ? [] : [own.note])]) {
    if (latest === null || entry.at > latest.at) latest = { source: entry.source, at: entry.at };
  }
  return { ...summary, latest: latest! };
}
