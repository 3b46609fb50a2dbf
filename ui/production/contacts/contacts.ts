/**
 * The project's contacts in its shared document: the map `contacts` (id → nested map with name,
 * department, job, phone, e-mail, notes and roles), read defensively, sorted by department and
 * name, and the writes, each one transaction. Deleting a contact takes its personal call times,
 * its working-time entries and its availability answers along in the same transaction.
 */
import * as Y from 'yjs';
import { newUuidV7 } from '../../screenplay/ids';
import { removeContactAvailability } from '../availability/availability';
import { applied } from '../applied';

export const contactsMapName = 'contacts';
export const personalCallsMapName = 'personalCalls';
export const laborMapName = 'labor';
export const contactLimits = { contacts: 2000, field: 200, email: 320, notes: 5000, write: 320, roles: 50 } as const;

export const departments = [
  'production',
  'direction',
  'cast',
  'camera',
  'lighting',
  'grip',
  'sound',
  'art',
  'costume',
  'makeup',
  'locations',
  'post',
  'other',
] as const;
export type Department = (typeof departments)[number];

export type Contact = {
  id: string;
  name: string;
  department: Department;
  job: string;
  phone: string;
  email: string;
  notes: string;
  roles: string[];
};

export type ContactField = 'name' | 'job' | 'phone' | 'email' | 'notes';

const isDepartment = (value: unknown): value is Department => (departments as readonly unknown[]).includes(value);
const textOf = (value: unknown, max: number) => (typeof value === 'string' ? value.slice(0, max) : '');

function readContact(id: string, value: unknown): Contact | null {
  if (!(value instanceof Y.Map)) return null;
  const department = value.get('department');
  const roles: unknown = value.get('roles');
  return {
    id,
    name: textOf(value.get('name'), contactLimits.field),
    department: isDepartment(department) ? department : 'other',
    job: textOf(value.get('job'), contactLimits.field),
    phone: textOf(value.get('phone'), contactLimits.field),
    email: textOf(value.get('email'), contactLimits.email),
    notes: textOf(value.get('notes'), contactLimits.notes),
    roles: Array.isArray(roles) ? roles.filter((role): role is string => typeof role === 'string' && role.length > 0).slice(0, contactLimits.roles) : [],
  };
}

const collator = new Intl.Collator('de', { sensitivity: 'base' });

/** A department outside the list counts as the first one. */
const departmentPosition = (department: string) => Math.max(0, (departments as readonly string[]).indexOf(department));

export function compareContacts(a: Contact, b: Contact): number {
  return (
    departmentPosition(a.department) - departmentPosition(b.department) ||
    collator.compare(a.name, b.name) ||
    (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)
  );
}

export function readContacts(doc: Y.Doc): Contact[] {
  const contacts: Contact[] = [];
  doc.getMap<unknown>(contactsMapName).forEach((value, id) => {
    const contact = readContact(id, value);
    if (contact !== null) contacts.push(contact);
  });
  return contacts.sort(compareContacts);
}

export function observeContacts(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(contactsMapName);
  const observer = () => listener();
  map.observeDeep(observer);
  return () => map.unobserveDeep(observer);
}

/** The new contact's id, or null when the project holds 2000 contacts already. */
export function addContact(doc: Y.Doc, name: string, department: Department): string | null {
  const map = doc.getMap<unknown>(contactsMapName);
  if (map.size >= contactLimits.contacts) return null;
  const id = newUuidV7();
  doc.transact(() => {
    const contact = new Y.Map<unknown>();
    map.set(id, contact);
    contact.set('name', name.trim().slice(0, contactLimits.field));
    contact.set('department', department);
  });
  return id;
}

function stored(doc: Y.Doc, id: string): Y.Map<unknown> | null {
  const value = doc.getMap<unknown>(contactsMapName).get(id);
  return value instanceof Y.Map ? (value as Y.Map<unknown>) : null;
}

/** Writes a field untrimmed, notes cut to 5000 characters and the others to 320. */
export function setContactField(doc: Y.Doc, id: string, field: ContactField, value: string): boolean {
  const contact = stored(doc, id);
  if (contact === null) return false;
  return applied(doc, () => contact.set(field, value.slice(0, field === 'notes' ? contactLimits.notes : contactLimits.write)));
}

export function setContactDepartment(doc: Y.Doc, id: string, department: Department): boolean {
  const contact = stored(doc, id);
  if (contact === null || !isDepartment(department)) return false;
  return applied(doc, () => contact.set('department', department));
}

/** Writes the roles as a plain list, each once (the first kept), at most 50. */
export function setContactRoles(doc: Y.Doc, id: string, roles: readonly string[]): boolean {
  const contact = stored(doc, id);
  if (contact === null) return false;
  return applied(doc, () => contact.set('roles', [...new Set(roles)].slice(0, contactLimits.roles)));
}

const isDayKey = (text: string) => text.startsWith('day:') && text.length > 'day:'.length;
const personFacts: ReadonlySet<string> = new Set(['birthDate', 'school', 'permit', 'permitTime', 'permitFrom', 'permitTo', 'permitNote']);

/** The contact a personal call time belongs to: the key is a day key, "/" and the contact id. */
function personalCallContact(key: string): string | null {
  const at = key.indexOf('/');
  if (at <= 0 || at === key.length - 1 || !isDayKey(key.slice(0, at))) return null;
  return key.slice(at + 1);
}

/** The contact a working-time key belongs to, for its person facts and its set times. */
function laborContact(key: string): string | null {
  if (key.startsWith('person/')) {
    const rest = key.slice('person/'.length);
    const at = rest.lastIndexOf('/');
    return at > 0 && personFacts.has(rest.slice(at + 1)) ? rest.slice(0, at) : null;
  }
  if (key.startsWith('set/')) {
    const rest = key.slice('set/'.length);
    const first = rest.indexOf('/');
    const last = rest.lastIndexOf('/');
    if (first <= 0 || last <= first + 1 || !isDayKey(rest.slice(0, first))) return null;
    const field = rest.slice(last + 1);
    return field === 'from' || field === 'to' ? rest.slice(first + 1, last) : null;
  }
  return null;
}

/**
 * Deletes the contact with its personal call times, working-time entries and availability
 * answers in one transaction; keys of other contacts whose ids begin the same stay.
 */
export function removeContact(doc: Y.Doc, id: string): boolean {
  return applied(doc, () => {
    doc.getMap<unknown>(contactsMapName).delete(id);
    const calls = doc.getMap<unknown>(personalCallsMapName);
    for (const key of [...calls.keys()]) if (personalCallContact(key) === id) calls.delete(key);
    const labor = doc.getMap<unknown>(laborMapName);
    for (const key of [...labor.keys()]) if (laborContact(key) === id) labor.delete(key);
    removeContactAvailability(doc, id);
  });
}

const lowerDe = (text: string) => text.trim().toLocaleLowerCase('de');

/** The contact who plays the role, else the one named like the actor, else none. */
export function contactForRole(contacts: readonly Contact[], role: string, actor: string): Contact | null {
  const playing = contacts.find((contact) => contact.roles.includes(role));
  if (playing !== undefined) return playing;
  const name = lowerDe(actor);
  return name === '' ? null : (contacts.find((contact) => lowerDe(contact.name) === name) ?? null);
}

/** The contacts whose name, job or a role contains the query (lower-cased in German); all for an empty one. */
export function searchContacts(contacts: readonly Contact[], query: string): Contact[] {
  const needle = lowerDe(query);
  if (needle === '') return [...contacts];
  return contacts.filter((contact) => [contact.name, contact.job, ...contact.roles].some((text) => text.toLocaleLowerCase('de').includes(needle)));
}

/** A new role: trimmed and upper-cased in German; the roles unchanged when it is blank or known. */
export function withRole(roles: readonly string[], typed: string): string[] {
  const role = typed.trim().toLocaleUpperCase('de');
  return role === '' || roles.includes(role) ? [...roles] : [...roles, role];
}
