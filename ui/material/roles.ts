/**
 * Character profiles and genders of a project, kept in the maps "roles" and "genders" of the
 * project's shared document. Profiles are keyed by the character's name as the screenplays write
 * it; a name typed by hand or imported goes through `roleKey` first.
 *
 * Every value is re-checked on reading (other peers write these maps too): wrong types read as
 * empty, over-long texts and lists are cut, photo ids must be image ids.
 */
import * as Y from 'yjs';

export const rolesMapName = 'roles';
export const gendersMapName = 'genders';

export const roleTextFields = ['description', 'age', 'actor', 'notes', 'traits', 'goal', 'arc', 'backstory'] as const;
export type RoleTextField = (typeof roleTextFields)[number];

export const roleLimits = { text: 20_000, photos: 24, relations: 100, relationName: 80, relationText: 200, key: 80 } as const;

export type RoleRelation = { name: string; relation: string };
export type RoleProfile = Record<RoleTextField, string> & { photos: string[]; relations: RoleRelation[] };

export const genders = ['female', 'male', 'diverse'] as const;
export type Gender = (typeof genders)[number];
export type GenderRow = Gender | 'unstated';

const imageIdPattern = /^[0-9a-f]{64}$/;
export const isImageId = (value: unknown): value is string => typeof value === 'string' && imageIdPattern.test(value);

export function emptyProfile(): RoleProfile {
  return { description: '', age: '', actor: '', notes: '', traits: '', goal: '', arc: '', backstory: '', photos: [], relations: [] };
}

/** Trimmed, inner white space collapsed to one blank, upper-cased in the locale, cut to 80. */
export function roleKey(name: string, locale: string): string {
  return Array.from(name.trim().replace(/\s+/gu, ' ').toLocaleUpperCase(locale)).slice(0, roleLimits.key).join('');
}

const textOf = (value: unknown, max: number): string => (typeof value === 'string' ? value.slice(0, max) : '');

/** Image ids only, first 24. */
export function readPhotos(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isImageId).slice(0, roleLimits.photos);
}

export function readRelations(value: unknown): RoleRelation[] {
  if (!Array.isArray(value)) return [];
  const relations: RoleRelation[] = [];
  for (const entry of value) {
    if (relations.length === roleLimits.relations) break;
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
    const { name, relation } = entry as { name?: unknown; relation?: unknown };
    if (typeof name !== 'string' || name === '') continue;
    relations.push({ name: name.slice(0, roleLimits.relationName), relation: textOf(relation, roleLimits.relationText) });
  }
  return relations;
}

export function readProfile(value: unknown): RoleProfile | null {
  if (!(value instanceof Y.Map)) return null;
  const profile = emptyProfile();
  for (const field of roleTextFields) profile[field] = textOf(value.get(field), roleLimits.text);
  profile.photos = readPhotos(value.get('photos'));
  profile.relations = readRelations(value.get('relations'));
  return profile;
}

export function readRoleProfiles(doc: Y.Doc): Map<string, RoleProfile> {
  const profiles = new Map<string, RoleProfile>();
  doc.getMap<unknown>(rolesMapName).forEach((value, key) => {
    const profile = readProfile(value);
    if (profile) profiles.set(key, profile);
  });
  return profiles;
}

export function observeRoleProfiles(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(rolesMapName);
  const observer = () => listener();
  map.observeDeep(observer);
  return () => map.unobserveDeep(observer);
}

/** The names of the profiled roles, without reading their profiles. */
export function readRoleNames(doc: Y.Doc): string[] {
  const names: string[] = [];
  doc.getMap<unknown>(rolesMapName).forEach((value, key) => {
    if (value instanceof Y.Map) names.push(key);
  });
  return names;
}

/** Calls `listener` when a role profile is added, replaced or removed; edits inside a profile do not. */
export function observeRoleNames(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(rolesMapName);
  const observer = () => listener();
  map.observe(observer);
  return () => map.unobserve(observer);
}

/** The profile map of `name`, made first when there is none (or the stored value is no map). */
function profileMap(doc: Y.Doc, name: string): Y.Map<unknown> {
  const roles = doc.getMap<unknown>(rolesMapName);
  const existing = roles.get(name);
  if (existing instanceof Y.Map) return existing as Y.Map<unknown>;
  const created = new Y.Map<unknown>();
  roles.set(name, created);
  return created;
}

const writable = (name: string): boolean => name.trim() !== '';

export function addRoleProfile(doc: Y.Doc, name: string): void {
  if (!writable(name)) return;
  doc.transact(() => void profileMap(doc, name));
}

export function removeRoleProfile(doc: Y.Doc, name: string): void {
  const roles = doc.getMap<unknown>(rolesMapName);
  if (roles.has(name)) doc.transact(() => roles.delete(name));
}

/** Writes one text field, cut to 20,000 characters; an empty text deletes the field. */
export function setRoleField(doc: Y.Doc, name: string, field: RoleTextField, text: string): void {
  if (!writable(name) || !roleTextFields.includes(field)) return;
  const value = text.slice(0, roleLimits.text);
  doc.transact(() => {
    const map = profileMap(doc, name);
    if (value === '') {
      if (map.has(field)) map.delete(field);
    } else if (map.get(field) !== value) {
      map.set(field, value);
    }
  });
}

/** Writes the whole photo list: image ids only, duplicates dropped, at most 24. */
export function setRolePhotos(doc: Y.Doc, name: string, ids: readonly string[]): void {
  if (!writable(name)) return;
  const photos = [...new Set(ids.filter(isImageId))].slice(0, roleLimits.photos);
  doc.transact(() => {
    const map = profileMap(doc, name);
    if (photos.length === 0) map.delete('photos');
    else map.set('photos', photos);
  });
}

/** Writes the whole relation list: entries without a name dropped, texts cut, at most 100. */
export function setRoleRelations(doc: Y.Doc, name: string, relations: readonly RoleRelation[]): void {
  if (!writable(name)) return;
  const kept = readRelations(relations.map((entry) => ({ name: entry.name, relation: entry.relation })));
  doc.transact(() => {
    const map = profileMap(doc, name);
    if (kept.length === 0) map.delete('relations');
    else map.set('relations', kept);
  });
}

const isGender = (value: unknown): value is Gender => typeof value === 'string' && (genders as readonly string[]).includes(value);

export function readGenders(doc: Y.Doc): Map<string, Gender> {
  const result = new Map<string, Gender>();
  doc.getMap<unknown>(gendersMapName).forEach((value, name) => {
    if (name.trim() === '' || name.length > roleLimits.key || !isGender(value)) return;
    result.set(name, value);
  });
  return result;
}

export function observeGenders(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(gendersMapName);
  const observer = () => listener();
  map.observe(observer);
  return () => map.unobserve(observer);
}

/** Null or an unknown value deletes the entry ("unstated" is the absence of one). */
export function setGender(doc: Y.Doc, name: string, gender: string | null): void {
  if (name.trim() === '') return;
  const map = doc.getMap<unknown>(gendersMapName);
  doc.transact(() => {
    if (!isGender(gender)) {
      if (map.has(name)) map.delete(name);
    } else if (map.get(name) !== gender) {
      map.set(name, gender);
    }
  });
}

export type GenderStatsCharacter = { name: string; cueCount: number; dialogueWords: number };
export type GenderStatsRow = { gender: GenderRow; characters: number; scenes: number; cues: number; dialogueWords: number };

/** One row per gender (female, male, diverse, unstated); empty without characters. */
export function genderStats(
  characters: readonly GenderStatsCharacter[],
  scenes: readonly { characters: readonly string[] }[],
  known: ReadonlyMap<string, Gender>,
): GenderStatsRow[] {
  if (characters.length === 0) return [];
  const order: GenderRow[] = [...genders, 'unstated'];
  const genderOf = (name: string): GenderRow => known.get(name) ?? 'unstated';
  return order.map((gender) => {
    const members = characters.filter((character) => genderOf(character.name) === gender);
    const names = new Set(members.map((character) => character.name));
    return {
      gender,
      characters: members.length,
      scenes: scenes.filter((scene) => scene.characters.some((name) => names.has(name))).length,
      cues: members.reduce((sum, character) => sum + character.cueCount, 0),
      dialogueWords: members.reduce((sum, character) => sum + character.dialogueWords, 0),
    };
  });
}
