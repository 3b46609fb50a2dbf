import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { availabilityMapName } from '../availability/availability';
import {
  addContact,
  contactForRole,
  contactLimits,
  contactsMapName,
  laborMapName,
  personalCallsMapName,
  readContacts,
  removeContact,
  searchContacts,
  setContactDepartment,
  setContactField,
  setContactRoles,
  withRole,
  type Contact,
} from './contacts';

function nested(fields: Record<string, unknown>): Y.Map<unknown> {
  const map = new Y.Map<unknown>();
  for (const [key, value] of Object.entries(fields)) map.set(key, value);
  return map;
}

function seeded(entries: Record<string, Record<string, unknown> | string>): Y.Doc {
  const doc = new Y.Doc();
  const map = doc.getMap<unknown>(contactsMapName);
  for (const [id, fields] of Object.entries(entries)) map.set(id, typeof fields === 'string' ? fields : nested(fields));
  return doc;
}

describe('reading contacts', () => {
  it('reads what a peer stored leniently and sorts by department, name at base strength, then id', () => {
    const doc = seeded({
      z: { name: 'Zoë', department: 'camera', roles: ['ANNA', '', 3, 'BEN'] },
      b2: { name: 'Müller', department: 'cast', roles: 'ANNA' },
      b1: { name: 'muller', department: 'cast' },
      x: { name: 42, department: 'catering', email: 'e'.repeat(400), notes: 'n'.repeat(6000) },
      a: { name: 'Ada', department: 'production' },
      plain: 'not a map',
    });
    const contacts = readContacts(doc);
    expect(contacts.map((contact) => contact.id)).toEqual(['a', 'b1', 'b2', 'z', 'x']);
    const other = contacts.at(-1)!;
    expect([other.name, other.department, other.email.length, other.notes.length, other.job, other.roles]).toEqual(['', 'other', 320, 5000, '', []]);
    expect(contacts.find((contact) => contact.id === 'z')!.roles).toEqual(['ANNA', 'BEN']);
    expect(contacts.find((contact) => contact.id === 'b2')!.roles).toEqual([]);
  });
});

describe('writing contacts', () => {
  it('creates with a trimmed name and the department only, writes fields untrimmed and cut', () => {
    const doc = new Y.Doc();
    const id = addContact(doc, '  Ada Lovelace  ', 'cast')!;
    expect(doc.getMap<Y.Map<unknown>>(contactsMapName).get(id)!.toJSON()).toEqual({ name: 'Ada Lovelace', department: 'cast' });
    setContactField(doc, id, 'name', ' Ada ');
    setContactField(doc, id, 'job', 'j'.repeat(400));
    setContactField(doc, id, 'notes', 'n'.repeat(6000));
    setContactDepartment(doc, id, 'camera');
    setContactRoles(doc, id, ['ANNA', 'BEN', 'ANNA', ...Array.from({ length: 60 }, (_, i) => `R${i}`)]);
    setContactField(doc, 'nobody', 'name', 'Ghost');
    const stored = doc.getMap<Y.Map<unknown>>(contactsMapName).get(id)!;
    expect([stored.get('name'), (stored.get('job') as string).length, (stored.get('notes') as string).length, stored.get('department')]).toEqual([' Ada ', 320, 5000, 'camera']);
    expect((stored.get('roles') as string[]).slice(0, 3)).toEqual(['ANNA', 'BEN', 'R0']);
    expect(stored.get('roles')).toHaveLength(contactLimits.roles);
    expect(doc.getMap(contactsMapName).size).toBe(1);
  });

  it('creates the 2000th contact and then refuses, creating nothing', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(contactsMapName);
    doc.transact(() => {
      for (let i = 0; i < contactLimits.contacts - 1; i++) map.set(`c${i}`, nested({ name: `P${i}` }));
    });
    expect(addContact(doc, 'Letzte', 'cast')).not.toBeNull();
    expect(addContact(doc, 'Zu viel', 'cast')).toBeNull();
    expect(map.size).toBe(contactLimits.contacts);
  });

  it.each([
    ['a role typed in lower case', ['ANNA'], ' ben ', ['ANNA', 'BEN']],
    ['a known role in other case', ['ANNA', 'STRASSE'], 'straße', ['ANNA', 'STRASSE']],
    ['a blank role', ['ANNA'], '   ', ['ANNA']],
  ])('adding %s', (_name, roles, typed, expected) => {
    expect(withRole(roles, typed)).toEqual(expected);
  });
});

describe('deleting a contact', () => {
  it('removes its calls, working-time entries and answers in one transaction that a peer receives whole', () => {
    const doc = seeded({ c1: { name: 'Eins' }, c10: { name: 'Zehn' } });
    doc.transact(() => {
      const calls = doc.getMap<unknown>(personalCallsMapName);
      for (const key of ['day:A/c1', 'day:B/c1', 'day:A/c10', 'banner:A/c1', '/c1']) calls.set(key, nested({ call: '07:00' }));
      const labor = doc.getMap<unknown>(laborMapName);
      for (const key of ['person/c1/birthDate', 'person/c1/permitNote', 'person/c1/shoeSize', 'person/c10/school', 'set/day:A/c1/from', 'set/day:A/c1/to', 'set/day:A/c10/to', 'set/banner:A/c1/to', 'set/day:A/c1/until', 'wrap/day:A', 'pause'])
        labor.set(key, '1');
      const availability = doc.getMap<unknown>(availabilityMapName);
      for (const key of ['c1/2030-05-10', 'c1/note', 'c10/2030-05-10']) availability.set(key, { answer: 'yes', source: 'manual', at: 1 });
    });
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    const updates: Uint8Array[] = [];
    doc.on('update', (update: Uint8Array) => updates.push(update));
    removeContact(doc, 'c1');
    expect(updates).toHaveLength(1);
    Y.applyUpdate(peer, updates[0]!);
    expect(readContacts(peer).map((contact: Contact) => contact.id)).toEqual(['c10']);
    expect([...peer.getMap(personalCallsMapName).keys()].sort()).toEqual(['/c1', 'banner:A/c1', 'day:A/c10']);
    expect([...peer.getMap(laborMapName).keys()].sort()).toEqual(['pause', 'person/c1/shoeSize', 'person/c10/school', 'set/banner:A/c1/to', 'set/day:A/c1/until', 'set/day:A/c10/to', 'wrap/day:A']);
    expect([...peer.getMap(availabilityMapName).keys()]).toEqual(['c10/2030-05-10']);
  });
});

describe('finding contacts', () => {
  const contacts = readContacts(
    seeded({
      a: { name: 'Jana Kühn', department: 'cast', roles: ['ANNA'] },
      b: { name: 'Tom Berg', department: 'camera', job: 'Erster Kameraassistent' },
      c: { name: 'jana kühn', department: 'cast' },
    }),
  );
  it.each([
    ['ANNA', 'Someone', 'a'],
    ['BEN', '  JANA KÜHN ', 'a'],
    ['BEN', 'Tom berg', 'b'],
    ['BEN', '   ', null],
  ])('plays %s (actor %j): %s', (role, actor, expected) => {
    expect(contactForRole(contacts, role, actor)?.id ?? null).toBe(expected);
  });

  it.each([
    ['', ['a', 'c', 'b']],
    ['kamera', ['b']],
    ['anna', ['a']],
    ['  KÜHN ', ['a', 'c']],
    ['xyz', []],
  ])('search %j', (query, expected) => {
    expect(searchContacts(contacts, query).map((contact) => contact.id)).toEqual(expected);
  });
});
