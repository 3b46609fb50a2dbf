/**
 * What a table read shares: the reading record the host keeps in the structure document, each
 * device's announcement in the presence state, and the people present. Both were written by
 * another member's device, so every field is checked before it is used and names are only ever
 * shown as text.
 */
import { defaultUserColor, presenceNameLength, readPresenceUser, type PresenceUser } from '../../cloud/presenceUser';
import { truncateText } from '../../shell/truncateText';

export type Person = { id: string; name: string };
export type TableHost = Person & { session: string };
export type MemberReader = { kind: 'member'; id: string; name: string };
export type Reader = { kind: 'voice' } | MemberReader;

export type TableReading = {
  id: string;
  host: TableHost;
  position: string | null;
  turn: number;
  paused: boolean;
  /** Own entries only: role names come from another device and may be "__proto__". */
  assignments: ReadonlyMap<string, MemberReader>;
  startedAt: number;
  updatedAt: number;
};

export type ReaderAnnouncement = { documentId: string; reading: string; session: string; done: number | null };
export type Device = { user: PresenceUser | null; reader: ReaderAnnouncement | null };
export type PresentPerson = { id: string; name: string; color: string; here: boolean; joined: boolean };

export const readingMaxAgeMs = 43_200_000;
export const assignmentsLooked = 500;
const idLength = 200;

const isId = (value: unknown): value is string => typeof value === 'string' && value.length >= 1 && value.length <= idLength;
const notBlank = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const ownValue = (record: Record<string, unknown>, key: string): unknown => (Object.hasOwn(record, key) ? record[key] : undefined);
const instant = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null);

function readPerson(value: unknown): Person | null {
  if (!isRecord(value)) return null;
  const id = ownValue(value, 'id');
  const name = ownValue(value, 'name');
  if (!isId(id) || !notBlank(name)) return null;
  return { id, name: truncateText(name, presenceNameLength) };
}

function readAssignments(value: unknown): Map<string, MemberReader> {
  const assignments = new Map<string, MemberReader>();
  if (!isRecord(value)) return assignments;
  for (const role of Object.keys(value).slice(0, assignmentsLooked)) {
    const entry = value[role];
    if (role.trim() === '' || !isRecord(entry) || ownValue(entry, 'kind') !== 'member') continue;
    const person = readPerson(entry);
    if (person !== null) assignments.set(role, { kind: 'member', ...person });
  }
  return assignments;
}

/** The record of one script as stored, or null when it fails a check or is older than 12 hours. */
export function readTableReading(value: unknown, now: number): TableReading | null {
  if (!isRecord(value)) return null;
  const id = ownValue(value, 'id');
  const hostValue = ownValue(value, 'host');
  const host = readPerson(hostValue);
  if (!isId(id) || host === null) return null;
  const session = ownValue(hostValue as Record<string, unknown>, 'session');
  const started = instant(ownValue(value, 'startedAt'));
  const updated = instant(ownValue(value, 'updatedAt'));
  const updatedAt = updated ?? started;
  if (updatedAt === null || now - updatedAt > readingMaxAgeMs) return null;
  const position = ownValue(value, 'position');
  const turn = ownValue(value, 'turn');
  return {
    id,
    host: { ...host, session: isId(session) ? session : '' },
    position: isId(position) ? position : null,
    turn: Number.isSafeInteger(turn) && (turn as number) >= 0 ? (turn as number) : 0,
    paused: ownValue(value, 'paused') === true,
    assignments: readAssignments(ownValue(value, 'assignments')),
    startedAt: started ?? updatedAt,
    updatedAt,
  };
}

/** The plain JSON object the host stores; the assignments become an object again. */
export function tableReadingValue(reading: TableReading): Record<string, unknown> {
  const assignments: Record<string, MemberReader> = {};
  for (const [role, reader] of reading.assignments) Object.defineProperty(assignments, role, { value: { ...reader }, enumerable: true, writable: true, configurable: true });
  return {
    id: reading.id,
    host: { ...reading.host },
    position: reading.position,
    turn: reading.turn,
    paused: reading.paused,
    assignments,
    startedAt: reading.startedAt,
    updatedAt: reading.updatedAt,
  };
}

/** A device's announcement, or null when it is none or fails a check. */
export function readAnnouncement(value: unknown): ReaderAnnouncement | null {
  if (!isRecord(value)) return null;
  const documentId = ownValue(value, 'documentId');
  const reading = ownValue(value, 'reading');
  const session = ownValue(value, 'session');
  const done = ownValue(value, 'done');
  if (!isId(documentId) || !isId(reading) || !isId(session)) return null;
  return { documentId, reading, session, done: Number.isSafeInteger(done) ? (done as number) : null };
}

/** A presence "user" field; the table read also skips blank names. */
export function readTableUser(value: unknown): PresenceUser | null {
  const user = readPresenceUser(value);
  return user === null || user.name.trim() === '' ? null : user;
}

export function readDevice(state: unknown): Device {
  if (!isRecord(state)) return { user: null, reader: null };
  return { user: readTableUser(ownValue(state, 'user')), reader: readAnnouncement(ownValue(state, 'tableRead')) };
}

export const announcesReading = (reader: ReaderAnnouncement | null, documentId: string, readingId: string): reader is ReaderAnnouncement =>
  reader !== null && reader.documentId === documentId && reader.reading === readingId;

/** One entry per user, with the colour of that user's first state, sorted by name. */
export function presentPeople(devices: readonly Device[], documentId: string, reading: TableReading | null): PresentPerson[] {
  const people = new Map<string, PresentPerson>();
  for (const { user, reader } of devices) {
    if (user === null) continue;
    const person = people.get(user.id) ?? { id: user.id, name: user.name, color: user.color || defaultUserColor, here: false, joined: false };
    if (user.documentId === documentId) person.here = true;
    if (reading !== null && announcesReading(reader, documentId, reading.id)) person.joined = true;
    people.set(user.id, person);
  }
  return [...people.values()].sort((a, b) => a.name.localeCompare(b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

const sessionAlphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
export const deviceSessionLength = 12;

/** The random text that tells the devices (editors) of one user apart. */
export function newDeviceSession(random: (bytes: Uint8Array<ArrayBuffer>) => void = (bytes) => void crypto.getRandomValues(bytes)): string {
  const bytes = new Uint8Array(deviceSessionLength);
  random(bytes);
  return Array.from(bytes, (byte) => sessionAlphabet[byte % sessionAlphabet.length]).join('');
}
