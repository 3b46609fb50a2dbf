import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import {
  genderStats,
  readGenders,
  readRoleProfiles,
  roleKey,
  rolesMapName,
  gendersMapName,
  setGender,
  setRoleField,
  setRolePhotos,
  setRoleRelations,
  addRoleProfile,
  removeRoleProfile,
  type Gender,
} from './roles';

const hex = (n: number) => n.toString(16).padStart(64, '0');

describe('roleKey', () => {
  it.each([
    ['  anna   maria ', 'de-DE', 'ANNA MARIA'],
    ['ANNA MARIA', 'de-DE', 'ANNA MARIA'],
    ['anna\tmaria\n', 'en-US', 'ANNA MARIA'],
    ['straße', 'de-DE', 'STRASSE'],
    ['ilk', 'en-US', 'ILK'],
    ['x'.repeat(90), 'en-US', 'X'.repeat(80)],
    ['   ', 'de-DE', ''],
  ])('%j in %s → %j', (name, locale, key) => {
    expect(roleKey(name, locale)).toBe(key);
  });
});

function storedProfile(fields: Record<string, unknown>): Y.Doc {
  const doc = new Y.Doc();
  const map = new Y.Map<unknown>();
  doc.getMap(rolesMapName).set('ANNA', map);
  for (const [key, value] of Object.entries(fields)) map.set(key, value);
  doc.getMap(rolesMapName).set('NOT A MAP', 'text');
  return doc;
}

describe('reading role profiles', () => {
  it('re-checks every stored value', () => {
    const photos = [...Array.from({ length: 30 }, (_, i) => hex(i + 1))];
    const doc = storedProfile({
      description: 'd'.repeat(20_050),
      age: 42,
      actor: 'Ina',
      photos: ['../etc/passwd', hex(999).toUpperCase(), '', ...photos],
      relations: [
        { name: 'BEN', relation: 'r'.repeat(300) },
        { name: '', relation: 'dropped' },
        'text',
        null,
        { name: 'N'.repeat(100), relation: 7 },
        ...Array.from({ length: 110 }, (_, i) => ({ name: `P${i}`, relation: '' })),
      ],
    });
    const profiles = readRoleProfiles(doc);
    expect([...profiles.keys()]).toEqual(['ANNA']);
    const anna = profiles.get('ANNA')!;
    expect(anna.description).toHaveLength(20_000);
    expect(anna.age).toBe('');
    expect(anna.actor).toBe('Ina');
    expect(anna.photos).toEqual(photos.slice(0, 24));
    expect(anna.relations).toHaveLength(100);
    expect(anna.relations[0]).toEqual({ name: 'BEN', relation: 'r'.repeat(200) });
    expect(anna.relations[1]).toEqual({ name: 'N'.repeat(80), relation: '' });
    expect(anna.relations[2]).toEqual({ name: 'P0', relation: '' });
  });
});

describe('writing role profiles', () => {
  it('creates the profile on the first write and cuts at the limits', () => {
    const doc = new Y.Doc();
    setRoleField(doc, 'ANNA', 'notes', 'n'.repeat(25_000));
    setRoleRelations(doc, 'ANNA', [
      ...Array.from({ length: 101 }, (_, i) => ({ name: i === 0 ? '' : `R${i}`, relation: i === 1 ? 'x'.repeat(300) : '' })),
      { name: 'LAST', relation: '' },
    ]);
    setRolePhotos(doc, 'ANNA', [hex(1), hex(1), 'javascript:alert(1)', hex(2)]);
    const anna = readRoleProfiles(doc).get('ANNA')!;
    expect(anna.notes).toHaveLength(20_000);
    expect(anna.relations).toHaveLength(100);
    expect(anna.relations[0]).toEqual({ name: 'R1', relation: 'x'.repeat(200) });
    expect(anna.relations.at(-1)!.name).toBe('R100');
    expect(anna.photos).toEqual([hex(1), hex(2)]);
    const stored = doc.getMap<Y.Map<unknown>>(rolesMapName).get('ANNA')!;
    expect((stored.get('relations') as unknown[]).length).toBe(100);
  });

  it('deletes emptied fields, adds and removes profiles, and ignores blank names', () => {
    const doc = new Y.Doc();
    addRoleProfile(doc, 'BEN');
    setRoleField(doc, 'BEN', 'goal', 'Rache');
    setRoleField(doc, 'BEN', 'goal', '');
    addRoleProfile(doc, '  ');
    setRoleField(doc, '', 'goal', 'x');
    const stored = doc.getMap<Y.Map<unknown>>(rolesMapName);
    expect([...stored.keys()]).toEqual(['BEN']);
    expect(stored.get('BEN')!.has('goal')).toBe(false);
    removeRoleProfile(doc, 'BEN');
    expect(readRoleProfiles(doc).size).toBe(0);
  });

  it('merges concurrent edits of different fields of one profile', () => {
    const a = new Y.Doc();
    addRoleProfile(a, 'ANNA');
    const b = new Y.Doc();
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    setRoleField(a, 'ANNA', 'age', '40');
    setRoleField(b, 'ANNA', 'actor', 'Ina');
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    expect(readRoleProfiles(a).get('ANNA')).toMatchObject({ age: '40', actor: 'Ina' });
    expect(readRoleProfiles(b).get('ANNA')).toEqual(readRoleProfiles(a).get('ANNA'));
  });
});

describe('genders', () => {
  it('reads only known values of sensible names and deletes on null or unknown', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(gendersMapName);
    map.set('ANNA', 'female');
    map.set('BEN', 'other');
    map.set('  ', 'male');
    map.set('X'.repeat(81), 'male');
    map.set('CARL', 3);
    expect([...readGenders(doc)]).toEqual([['ANNA', 'female']]);
    setGender(doc, 'ANNA', null);
    setGender(doc, 'BEN', 'unstated');
    setGender(doc, 'DORA', 'diverse');
    setGender(doc, ' ', 'male');
    expect(map.has('ANNA')).toBe(false);
    expect(map.has('BEN')).toBe(false);
    expect(map.get('DORA')).toBe('diverse');
    expect(map.has(' ')).toBe(false);
  });

  it('writes only a changed value', () => {
    const doc = new Y.Doc();
    setGender(doc, 'ANNA', 'female');
    let updates = 0;
    doc.on('update', () => updates++);
    setGender(doc, 'ANNA', 'female');
    expect(updates).toBe(0);
  });
});

describe('genderStats', () => {
  const characters = [
    { name: 'ANNA', cueCount: 4, dialogueWords: 40 },
    { name: 'BEN', cueCount: 2, dialogueWords: 10 },
    { name: 'CARL', cueCount: 1, dialogueWords: 3 },
    { name: 'DORA', cueCount: 5, dialogueWords: 7 },
  ];
  const scenes = [{ characters: ['ANNA', 'BEN'] }, { characters: ['ANNA'] }, { characters: ['CARL'] }, { characters: [] }];
  const known = new Map<string, Gender>([['ANNA', 'female'], ['BEN', 'male'], ['DORA', 'male']]);

  it('counts characters, scenes, cues and words per gender in a fixed order', () => {
    expect(genderStats(characters, scenes, known)).toEqual([
      { gender: 'female', characters: 1, scenes: 2, cues: 4, dialogueWords: 40 },
      { gender: 'male', characters: 2, scenes: 1, cues: 7, dialogueWords: 17 },
      { gender: 'diverse', characters: 0, scenes: 0, cues: 0, dialogueWords: 0 },
      { gender: 'unstated', characters: 1, scenes: 1, cues: 1, dialogueWords: 3 },
    ]);
  });

  it('answers nothing without characters', () => {
    expect(genderStats([], scenes, known)).toEqual([]);
  });
});
