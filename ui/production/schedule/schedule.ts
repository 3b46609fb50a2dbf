/**
 * The production schedule in the project's shared document: the stripboard order, banners,
 * shooting days, schedule settings, working-time data and personal call times. Readers turn
 * whatever a peer stored into clean records and never fail; every write is one transaction and
 * quietly does nothing when it breaks a rule (wrong key, invalid date, a full entry).
 */
import * as Y from 'yjs';
import { isGermanState, isValidDate, type GermanState } from '../dates';
import { applied } from '../applied';

export const scheduleEntries = {
  stripboard: 'stripboard',
  banners: 'banners',
  shootingDays: 'shootingDays',
  settings: 'scheduleSettings',
  labor: 'labor',
  personalCalls: 'personalCalls',
} as const;

export const scheduleLimits = {
  order: 20_000,
  labor: 20_000,
  personalCalls: 20_000,
  banner: 200,
  notes: 5000,
  dayText: 200,
  shortText: 40,
  longNote: 1000,
} as const;

export const defaultWorkDays: readonly number[] = [1, 2, 3, 4, 5];

const dayPrefix = 'day:';
const bannerPrefix = 'banner:';
const scenePrefix = 's:';

export const isDayKey = (key: unknown): key is string => typeof key === 'string' && key.length > dayPrefix.length && key.startsWith(dayPrefix);
export const isBannerKey = (key: unknown): key is string => typeof key === 'string' && key.length > bannerPrefix.length && key.startsWith(bannerPrefix);

export const sceneKey = (documentPart: string, sceneId: string): string => `${scenePrefix}${documentPart}:${sceneId}`;

export function parseSceneKey(key: string): { documentPart: string; sceneId: string } | null {
  if (!key.startsWith(scenePrefix)) return null;
  const rest = key.slice(scenePrefix.length);
  const colon = rest.indexOf(':');
  return colon < 1 ? null : { documentPart: rest.slice(0, colon), sceneId: rest.slice(colon + 1) };
}

/** Cut to at most `max` characters, never splitting a character in two. */
export function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  const chars = Array.from(text);
  return chars.length <= max ? text : chars.slice(0, max).join('');
}

const textOf = (value: unknown, max: number): string => (typeof value === 'string' ? cut(value, max) : '');
const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && !(value instanceof Y.AbstractType);

export type CastCall = { pickup: string; makeup: string; set: string };
export type CastCallField = keyof CastCall;
export type ShootingDayInfo = {
  date: string;
  generalCall: string;
  crewCall: string;
  weather: string;
  sunrise: string;
  sunset: string;
  notes: string;
  castCalls: Record<string, CastCall>;
  crewCalls: Record<string, string>;
};
export type ShootingDayField = 'date' | 'generalCall' | 'crewCall' | 'weather' | 'sunrise' | 'sunset' | 'notes';

export type ScheduleData = {
  order: string[];
  banners: Record<string, string>;
  days: Record<string, ShootingDayInfo>;
  startDate: string | null;
  workDays: number[];
};

export const emptyShootingDay: ShootingDayInfo = Object.freeze({
  date: '',
  generalCall: '',
  crewCall: '',
  weather: '',
  sunrise: '',
  sunset: '',
  notes: '',
  castCalls: Object.freeze({}) as Record<string, CastCall>,
  crewCalls: Object.freeze({}) as Record<string, string>,
});

const dayTextReadLimits: Record<Exclude<ShootingDayField, 'date'>, number> = {
  generalCall: scheduleLimits.shortText,
  crewCall: scheduleLimits.shortText,
  weather: scheduleLimits.dayText,
  sunrise: scheduleLimits.shortText,
  sunset: scheduleLimits.shortText,
  notes: scheduleLimits.notes,
};

function readCastCalls(value: unknown): Record<string, CastCall> {
  const calls: Record<string, CastCall> = {};
  if (!isPlainObject(value)) return calls;
  for (const [role, entry] of Object.entries(value)) {
    if (!isPlainObject(entry)) continue;
    calls[role] = {
      pickup: textOf(entry.pickup, scheduleLimits.shortText),
      makeup: textOf(entry.makeup, scheduleLimits.shortText),
      set: textOf(entry.set, scheduleLimits.shortText),
    };
  }
  return calls;
}

function readCrewCalls(value: unknown): Record<string, string> {
  const calls: Record<string, string> = {};
  if (!isPlainObject(value)) return calls;
  for (const [contactId, text] of Object.entries(value)) if (typeof text === 'string' && text !== '') calls[contactId] = cut(text, scheduleLimits.shortText);
  return calls;
}

function readShootingDay(map: Y.Map<unknown>): ShootingDayInfo {
  const date = textOf(map.get('date'), scheduleLimits.notes).slice(0, 10);
  return {
    date: isValidDate(date) ? date : '',
    generalCall: textOf(map.get('generalCall'), dayTextReadLimits.generalCall),
    crewCall: textOf(map.get('crewCall'), dayTextReadLimits.crewCall),
    weather: textOf(map.get('weather'), dayTextReadLimits.weather),
    sunrise: textOf(map.get('sunrise'), dayTextReadLimits.sunrise),
    sunset: textOf(map.get('sunset'), dayTextReadLimits.sunset),
    notes: textOf(map.get('notes'), dayTextReadLimits.notes),
    castCalls: readCastCalls(map.get('castCalls')),
    crewCalls: readCrewCalls(map.get('crewCalls')),
  };
}

const asList = (value: unknown): unknown[] | null => (value instanceof Y.Array ? value.toArray() : Array.isArray(value) ? value : null);

export function readSchedule(doc: Y.Doc): ScheduleData {
  const order = doc
    .getArray<unknown>(scheduleEntries.stripboard)
    .toArray()
    .filter((key): key is string => typeof key === 'string');
  const banners: Record<string, string> = {};
  doc.getMap<unknown>(scheduleEntries.banners).forEach((value, key) => {
    if (isBannerKey(key)) banners[key] = textOf(value, scheduleLimits.banner);
  });
  const days: Record<string, ShootingDayInfo> = {};
  doc.getMap<unknown>(scheduleEntries.shootingDays).forEach((value, key) => {
    if (isDayKey(key) && value instanceof Y.Map) days[key] = readShootingDay(value);
  });
  const settings = doc.getMap<unknown>(scheduleEntries.settings);
  const start = settings.get('startDate');
  const storedDays = asList(settings.get('workDays'));
  return {
    order,
    banners,
    days,
    startDate: isValidDate(start) ? start : null,
    workDays:
      storedDays === null
        ? [...defaultWorkDays]
        : storedDays.filter((day): day is number => typeof day === 'number' && Number.isInteger(day) && day >= 0 && day <= 6),
  };
}

/** Calls `listener` after changes of the order, banners, settings and (deeply) the shooting days. */
export function observeSchedule(doc: Y.Doc, listener: () => void): () => void {
  const shallow = [scheduleEntries.stripboard, scheduleEntries.banners, scheduleEntries.settings].map((name) =>
    name === scheduleEntries.stripboard ? doc.getArray<unknown>(name) : doc.getMap<unknown>(name),
  );
  const days = doc.getMap<unknown>(scheduleEntries.shootingDays);
  const observer = () => listener();
  for (const type of shallow) type.observe(observer);
  days.observeDeep(observer);
  return () => {
    for (const type of shallow) type.unobserve(observer);
    days.unobserveDeep(observer);
  };
}

export type ScheduleEdit =
  | { kind: 'move'; id: string; target: string; position: 'before' | 'after' }
  | { kind: 'addDay'; id: string; after?: string | null }
  | { kind: 'addBanner'; id: string; after?: string | null }
  | { kind: 'removeDay'; id: string }
  | { kind: 'removeBanner'; id: string };

/** Drops stale, repeated and non-text entries and appends the current keys that are missing. */
function normaliseOrder(order: Y.Array<unknown>, currentKeys: readonly string[]) {
  const current = new Set(currentKeys);
  const kept = new Set<string>();
  const stale: number[] = [];
  order.toArray().forEach((key, position) => {
    if (typeof key === 'string' && current.has(key) && !kept.has(key)) kept.add(key);
    else stale.push(position);
  });
  for (let i = stale.length - 1; i >= 0; i--) order.delete(stale[i]!, 1);
  const missing = currentKeys.filter((key) => !kept.has(key) && (kept.add(key), true));
  const room = scheduleLimits.order - order.length;
  if (missing.length > 0 && room > 0) order.push(missing.slice(0, room));
}

const positionOf = (order: Y.Array<unknown>, key: string) => order.toArray().indexOf(key);

/** Changes the stripboard order; `currentKeys` are the board's item keys in board order. */
export function editSchedule(doc: Y.Doc, currentKeys: readonly string[], edit: ScheduleEdit): boolean {
  return applied(doc, () => {
    const order = doc.getArray<unknown>(scheduleEntries.stripboard);
    normaliseOrder(order, currentKeys);
    switch (edit.kind) {
      case 'move': {
        const from = positionOf(order, edit.id);
        if (from < 0 || edit.id === edit.target) return;
        order.delete(from, 1);
        const target = positionOf(order, edit.target);
        order.insert(target < 0 ? from : edit.position === 'before' ? target : target + 1, [edit.id]);
        return;
      }
      case 'addDay':
      case 'addBanner': {
        const isDay = edit.kind === 'addDay';
        if (!(isDay ? isDayKey(edit.id) : isBannerKey(edit.id))) return;
        if (order.length >= scheduleLimits.order || positionOf(order, edit.id) >= 0) return;
        const after = edit.after ? positionOf(order, edit.after) : -1;
        order.insert(after >= 0 ? after + 1 : isDay ? order.length : 0, [edit.id]);
        if (!isDay) doc.getMap<unknown>(scheduleEntries.banners).set(edit.id, '');
        return;
      }
      case 'removeDay':
      case 'removeBanner': {
        const isDay = edit.kind === 'removeDay';
        if (!(isDay ? isDayKey(edit.id) : isBannerKey(edit.id))) return;
        const at = positionOf(order, edit.id);
        if (at < 0) return;
        order.delete(at, 1);
        if (!isDay) {
          doc.getMap<unknown>(scheduleEntries.banners).delete(edit.id);
          return;
        }
        doc.getMap<unknown>(scheduleEntries.shootingDays).delete(edit.id);
        removeDayCalls(doc, edit.id);
        removeDayLabor(doc, edit.id);
      }
    }
  });
}

export function setBanner(doc: Y.Doc, key: string, text: string): boolean {
  if (!isBannerKey(key)) return false;
  return applied(doc, () => doc.getMap<unknown>(scheduleEntries.banners).set(key, cut(text, scheduleLimits.banner)));
}

function dayMap(doc: Y.Doc, dayKey: string): Y.Map<unknown> {
  const days = doc.getMap<unknown>(scheduleEntries.shootingDays);
  const stored = days.get(dayKey);
  if (stored instanceof Y.Map) return stored;
  const created = new Y.Map<unknown>();
  days.set(dayKey, created);
  return created;
}

export function setDayField(doc: Y.Doc, dayKey: string, field: string, text: string): boolean {
  if (!isDayKey(dayKey)) return false;
  if (field === 'date' && text !== '' && !isValidDate(text)) return false;
  return applied(doc, () => {
    const day = dayMap(doc, dayKey);
    if (text === '') day.delete(field);
    else day.set(field, cut(text, field === 'notes' ? scheduleLimits.notes : scheduleLimits.dayText));
  });
}

export function setCastCall(doc: Y.Doc, dayKey: string, role: string, field: string, text: string): boolean {
  if (!isDayKey(dayKey)) return false;
  return applied(doc, () => {
    const day = dayMap(doc, dayKey);
    const calls: Record<string, Record<string, string>> = readCastCalls(day.get('castCalls'));
    calls[role] = { ...(calls[role] ?? { pickup: '', makeup: '', set: '' }), [field]: cut(text, scheduleLimits.shortText) };
    day.set('castCalls', calls);
  });
}

export function setCrewCall(doc: Y.Doc, dayKey: string, contactId: string, text: string): boolean {
  if (!isDayKey(dayKey)) return false;
  return applied(doc, () => {
    const day = dayMap(doc, dayKey);
    const calls = readCrewCalls(day.get('crewCalls'));
    if (text === '') delete calls[contactId];
    else calls[contactId] = cut(text, scheduleLimits.shortText);
    day.set('crewCalls', calls);
  });
}

export type ScheduleSettingsPatch = { startDate?: string | null; workDays?: readonly number[] };

export function setScheduleSettings(doc: Y.Doc, patch: ScheduleSettingsPatch): boolean {
  return applied(doc, () => {
    const settings = doc.getMap<unknown>(scheduleEntries.settings);
    if ('startDate' in patch) {
      if (isValidDate(patch.startDate)) settings.set('startDate', patch.startDate);
      else settings.delete('startDate');
    }
    if (patch.workDays !== undefined) {
      const days = [...new Set(patch.workDays.filter((day) => Number.isInteger(day) && day >= 0 && day <= 6))].sort((a, b) => a - b);
      settings.set('workDays', days);
    }
  });
}

// Working-time data: flat keys in `labor`.

export const rulesets = ['arbzg', 'tvffs'] as const;
export type Ruleset = (typeof rulesets)[number];
export const personFields = ['birthDate', 'school', 'permit', 'permitTime', 'permitFrom', 'permitTo', 'permitNote'] as const;
export type PersonField = (typeof personFields)[number];
export type PersonFacts = {
  birthDate: string;
  school: boolean;
  permit: boolean;
  permitTime: string;
  permitFrom: string;
  permitTo: string;
  permitNote: string;
};
export type SetTime = { from: string; to: string };
export type LaborData = {
  ruleset: Ruleset;
  state: GermanState | null;
  pause: number;
  wraps: Record<string, string>;
  people: Record<string, PersonFacts>;
  setTimes: Record<string, Record<string, SetTime>>;
};

export const defaultPause = 45;
const maxPause = 240;
export const emptyPersonFacts: PersonFacts = Object.freeze({
  birthDate: '',
  school: false,
  permit: false,
  permitTime: '',
  permitFrom: '',
  permitTo: '',
  permitNote: '',
});

const isPersonField = (field: string): field is PersonField => (personFields as readonly string[]).includes(field);
const personLimit = (field: PersonField) => (field === 'permitNote' ? scheduleLimits.longNote : scheduleLimits.shortText);
const nonBlank = (value: unknown, max: number): string | null => (typeof value === 'string' && value.trim() !== '' ? cut(value, max) : null);

/** A "set/" key: day key, contact id and "from" or "to"; none when it does not parse. */
function parseSetKey(key: string): { dayKey: string; contactId: string; edge: 'from' | 'to' } | null {
  const rest = key.slice('set/'.length);
  const first = rest.indexOf('/');
  const last = rest.lastIndexOf('/');
  if (first < 0 || last <= first) return null;
  const dayKey = rest.slice(0, first);
  const contactId = rest.slice(first + 1, last);
  const edge = rest.slice(last + 1);
  return isDayKey(dayKey) && contactId !== '' && (edge === 'from' || edge === 'to') ? { dayKey, contactId, edge } : null;
}

function readPersonFact(facts: PersonFacts, field: PersonField, value: unknown): void {
  switch (field) {
    case 'birthDate':
      if (isValidDate(value)) facts.birthDate = value;
      return;
    case 'school':
    case 'permit':
      if (value === true) facts[field] = true;
      return;
    default:
      facts[field] = textOf(value, personLimit(field));
  }
}

export function readLabor(doc: Y.Doc): LaborData {
  const labor = doc.getMap<unknown>(scheduleEntries.labor);
  const ruleset = labor.get('ruleset');
  const state = labor.get('state');
  const pause = labor.get('pause');
  const data: LaborData = {
    ruleset: ruleset === 'tvffs' ? 'tvffs' : 'arbzg',
    state: isGermanState(state) ? state : null,
    pause: typeof pause === 'number' && Number.isFinite(pause) ? Math.min(maxPause, Math.max(0, Math.round(pause))) : defaultPause,
    wraps: {},
    people: {},
    setTimes: {},
  };
  labor.forEach((value, key) => {
    if (key.startsWith('wrap/')) {
      const dayKey = key.slice('wrap/'.length);
      const text = nonBlank(value, scheduleLimits.shortText);
      if (isDayKey(dayKey) && text !== null) data.wraps[dayKey] = text;
    } else if (key.startsWith('person/')) {
      const slash = key.lastIndexOf('/');
      const contactId = key.slice('person/'.length, slash);
      const field = key.slice(slash + 1);
      if (slash < 'person/'.length || contactId === '' || !isPersonField(field)) return;
      readPersonFact((data.people[contactId] ??= { ...emptyPersonFacts }), field, value);
    } else if (key.startsWith('set/')) {
      const parsed = parseSetKey(key);
      const text = nonBlank(value, scheduleLimits.shortText);
      if (parsed === null || text === null) return;
      const ofDay = (data.setTimes[parsed.dayKey] ??= {});
      (ofDay[parsed.contactId] ??= { from: '', to: '' })[parsed.edge] = text;
    }
  });
  return data;
}

export function observeLabor(doc: Y.Doc, listener: () => void): () => void {
  const labor = doc.getMap<unknown>(scheduleEntries.labor);
  const observer = () => listener();
  labor.observe(observer);
  return () => labor.unobserve(observer);
}

type LaborValue = string | number | boolean | null | undefined;

/** None, an empty text or false deletes; anything else is written when it differs and there is room. */
function writeLabor(labor: Y.Map<unknown>, key: string, value: LaborValue): void {
  if (value === null || value === undefined || value === '' || value === false) {
    if (labor.has(key)) labor.delete(key);
    return;
  }
  if (labor.get(key) === value) return;
  if (!labor.has(key) && labor.size >= scheduleLimits.labor) return;
  labor.set(key, value);
}

export type LaborSettingsPatch = { ruleset?: string; state?: string | null; pause?: number | null };

export function setLaborSettings(doc: Y.Doc, patch: LaborSettingsPatch): boolean {
  return applied(doc, () => {
    const labor = doc.getMap<unknown>(scheduleEntries.labor);
    if ((rulesets as readonly unknown[]).includes(patch.ruleset)) writeLabor(labor, 'ruleset', patch.ruleset);
    if ('state' in patch) writeLabor(labor, 'state', isGermanState(patch.state) ? patch.state : null);
    if ('pause' in patch) {
      const pause = patch.pause;
      writeLabor(labor, 'pause', typeof pause === 'number' && Number.isFinite(pause) ? Math.min(maxPause, Math.max(0, Math.round(pause))) : null);
    }
  });
}

export function setWrap(doc: Y.Doc, dayKey: string, text: string): boolean {
  if (!isDayKey(dayKey)) return false;
  return applied(doc, () => writeLabor(doc.getMap<unknown>(scheduleEntries.labor), `wrap/${dayKey}`, cut(text, scheduleLimits.shortText)));
}

export function setPerson(doc: Y.Doc, contactId: string, field: string, value: string | boolean): boolean {
  if (contactId === '' || !isPersonField(field)) return false;
  let stored: LaborValue;
  if (field === 'school' || field === 'permit') {
    if (typeof value !== 'boolean') return false;
    stored = value;
  } else {
    if (typeof value !== 'string') return false;
    if (field === 'birthDate' && value !== '' && !isValidDate(value)) return false;
    stored = cut(value, personLimit(field));
  }
  return applied(doc, () => writeLabor(doc.getMap<unknown>(scheduleEntries.labor), `person/${contactId}/${field}`, stored));
}

export function setSetTime(doc: Y.Doc, dayKey: string, contactId: string, edge: 'from' | 'to', text: string): boolean {
  if (!isDayKey(dayKey) || contactId === '' || (edge !== 'from' && edge !== 'to')) return false;
  return applied(doc, () => writeLabor(doc.getMap<unknown>(scheduleEntries.labor), `set/${dayKey}/${contactId}/${edge}`, cut(text, scheduleLimits.shortText)));
}

function deleteLaborKeys(doc: Y.Doc, doomed: (key: string) => boolean): boolean {
  return applied(doc, () => {
    const labor = doc.getMap<unknown>(scheduleEntries.labor);
    for (const key of [...labor.keys()]) if (doomed(key)) labor.delete(key);
  });
}

/** Deletes a day's wrap and every set time of that day. */
export function removeDayLabor(doc: Y.Doc, dayKey: string): boolean {
  return deleteLaborKeys(doc, (key) => key === `wrap/${dayKey}` || (key.startsWith('set/') && parseSetKey(key)?.dayKey === dayKey));
}

/** Deletes a contact's facts and every set time of that contact. */
export function removeContactLabor(doc: Y.Doc, contactId: string): boolean {
  return deleteLaborKeys(doc, (key) => {
    if (key.startsWith('person/')) return key.slice('person/'.length, key.lastIndexOf('/')) === contactId;
    return key.startsWith('set/') && parseSetKey(key)?.contactId === contactId;
  });
}

// Personal call times: day key + "/" + contact id → nested map.

export const personalCallFields = ['call', 'pickup', 'pickupPlace', 'note'] as const;
export type PersonalCallField = (typeof personalCallFields)[number];
export type PersonalCall = Record<PersonalCallField, string>;
export type PersonalCalls = Record<string, Record<string, PersonalCall>>;

export const emptyPersonalCall: PersonalCall = Object.freeze({ call: '', pickup: '', pickupPlace: '', note: '' });
const personalCallLimits: Record<PersonalCallField, number> = {
  call: scheduleLimits.shortText,
  pickup: scheduleLimits.shortText,
  pickupPlace: scheduleLimits.dayText,
  note: scheduleLimits.longNote,
};

function parseCallKey(key: string): { dayKey: string; contactId: string } | null {
  const slash = key.indexOf('/');
  if (slash <= 0 || slash === key.length - 1) return null;
  const dayKey = key.slice(0, slash);
  return isDayKey(dayKey) ? { dayKey, contactId: key.slice(slash + 1) } : null;
}

export function readPersonalCalls(doc: Y.Doc): PersonalCalls {
  const calls: PersonalCalls = {};
  doc.getMap<unknown>(scheduleEntries.personalCalls).forEach((value, key) => {
    const parsed = parseCallKey(key);
    if (parsed === null || !(value instanceof Y.Map)) return;
    const call = Object.fromEntries(personalCallFields.map((field) => [field, textOf(value.get(field), personalCallLimits[field])])) as PersonalCall;
    if (personalCallFields.every((field) => call[field].trim() === '')) return;
    (calls[parsed.dayKey] ??= {})[parsed.contactId] = call;
  });
  return calls;
}

export function observePersonalCalls(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(scheduleEntries.personalCalls);
  const observer = () => listener();
  map.observeDeep(observer);
  return () => map.unobserveDeep(observer);
}

export function setPersonalCall(doc: Y.Doc, dayKey: string, contactId: string, field: string, text: string): boolean {
  if (!isDayKey(dayKey) || contactId === '' || !(personalCallFields as readonly string[]).includes(field)) return false;
  const value = cut(text, personalCallLimits[field as PersonalCallField]);
  return applied(doc, () => {
    const map = doc.getMap<unknown>(scheduleEntries.personalCalls);
    const key = `${dayKey}/${contactId}`;
    let entry = map.get(key);
    if (!(entry instanceof Y.Map)) {
      if (value === '' || map.size >= scheduleLimits.personalCalls) return;
      entry = new Y.Map<unknown>();
      map.set(key, entry);
    }
    const fields = entry as Y.Map<unknown>;
    if (value === '') fields.delete(field);
    else if (fields.get(field) !== value) fields.set(field, value);
  });
}

function deleteCalls(doc: Y.Doc, doomed: (parsed: { dayKey: string; contactId: string }) => boolean): boolean {
  return applied(doc, () => {
    const map = doc.getMap<unknown>(scheduleEntries.personalCalls);
    for (const key of [...map.keys()]) {
      const parsed = parseCallKey(key);
      if (parsed !== null && doomed(parsed)) map.delete(key);
    }
  });
}

export const removeDayCalls = (doc: Y.Doc, dayKey: string): boolean => deleteCalls(doc, (parsed) => parsed.dayKey === dayKey);
export const removeContactCalls = (doc: Y.Doc, contactId: string): boolean => deleteCalls(doc, (parsed) => parsed.contactId === contactId);

/** Whether removing the day would delete stored call-sheet fields, personal calls, a wrap or set times. */
export function dayHoldsData(doc: Y.Doc, dayKey: string): boolean {
  const day = doc.getMap<unknown>(scheduleEntries.shootingDays).get(dayKey);
  if (day instanceof Y.Map && day.size > 0) return true;
  for (const key of doc.getMap<unknown>(scheduleEntries.personalCalls).keys()) if (parseCallKey(key)?.dayKey === dayKey) return true;
  for (const key of doc.getMap<unknown>(scheduleEntries.labor).keys()) {
    if (key === `wrap/${dayKey}` || (key.startsWith('set/') && parseSetKey(key)?.dayKey === dayKey)) return true;
  }
  return false;
}
