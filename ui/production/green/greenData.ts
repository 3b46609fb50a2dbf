/**
 * Green production data in the project's shared document: the state of the ecological standards
 * and the inputs of the CO₂ estimate, in six top-level maps. Every field is an entry of its own so
 * that concurrent changes of different fields merge. Readers turn whatever a peer stored into a
 * clean model and never fail; edits that break a limit or carry an invalid value are dropped.
 */
import * as Y from 'yjs';
import { undoManagerFor } from '../../shell/undo';
import { applied } from '../applied';

export const greenMaps = {
  settings: 'greenShooting',
  standards: 'greenStandards',
  estimate: 'greenEstimate',
  trips: 'greenTrips',
  generators: 'greenGenerators',
  locations: 'greenLocations',
} as const;

export const greenLimits = {
  trips: 500,
  generators: 100,
  locationGroups: 2000,
  longText: 5000,
  label: 300,
  contact: 200,
  key: 300,
} as const;

export type NumericKind =
  | 'km'
  | 'count'
  | 'trips'
  | 'vehicles'
  | 'days'
  | 'people'
  | 'gridKwh'
  | 'roomNights'
  | 'share'
  | 'mealsPerDay'
  | 'litres'
  | 'hours'
  | 'perHour';

export const numericKinds: Readonly<Record<NumericKind, { max: number; whole: boolean }>> = {
  km: { max: 40_000, whole: false },
  count: { max: 10_000, whole: true },
  trips: { max: 10_000, whole: true },
  vehicles: { max: 1000, whole: true },
  days: { max: 1000, whole: true },
  people: { max: 10_000, whole: true },
  gridKwh: { max: 100_000_000, whole: false },
  roomNights: { max: 1_000_000, whole: true },
  share: { max: 100, whole: false },
  mealsPerDay: { max: 10, whole: false },
  litres: { max: 10_000_000, whole: false },
  hours: { max: 100_000, whole: false },
  perHour: { max: 1000, whole: false },
};

/** A number (never a text that looks like one), finite, within 0 and the kind's maximum, whole where required. */
export function isValidNumber(kind: NumericKind, value: unknown): value is number {
  const { max, whole } = numericKinds[kind];
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= max && (!whole || Number.isInteger(value));
}

export const travelModes = [
  'carPetrol',
  'carDiesel',
  'carElectric',
  'van',
  'truck7',
  'truck17',
  'truckHeavy',
  'railLong',
  'railRegional',
  'coach',
  'flightDomestic',
  'flightEurope',
] as const;
export type TravelMode = (typeof travelModes)[number];
/** The road vehicles, the only modes of location runs. */
export const roadVehicles = travelModes.slice(0, 7) as readonly RoadVehicle[];
export type RoadVehicle = 'carPetrol' | 'carDiesel' | 'carElectric' | 'van' | 'truck7' | 'truck17' | 'truckHeavy';

export const fuels = ['diesel', 'hvo'] as const;
export type Fuel = (typeof fuels)[number];
export const generatorInputs = ['litres', 'hours'] as const;
export type GeneratorInput = (typeof generatorInputs)[number];

export const requirementStatuses = ['open', 'met', 'exception', 'notApplicable'] as const;
export type RequirementStatus = (typeof requirementStatuses)[number];

export const editionIds = ['2025-09'] as const;
export type EditionId = (typeof editionIds)[number];
export const defaultEdition: EditionId = '2025-09';

const numbered = (area: string, numbers: readonly number[]) => numbers.map((n) => `${area}.${n}`);
const upTo = (n: number) => Array.from({ length: n }, (_, i) => i + 1);
/** The 38 requirement ids; there is no II.7. */
export const requirementIds: readonly string[] = [
  ...numbered('I', upTo(5)),
  ...numbered('II', [1, 2, 3, 4, 5, 6, 8, 9, 10]),
  ...numbered('III', upTo(7)),
  ...numbered('IV', upTo(6)),
  ...numbered('V', upTo(11)),
];

const oneOf = <T extends string>(values: readonly T[], value: unknown): value is T =>
  typeof value === 'string' && (values as readonly string[]).includes(value);
const requirementIdSet = new Set(requirementIds);
export const isRequirementId = (id: unknown): id is string => typeof id === 'string' && requirementIdSet.has(id);

export type GreenSettings = { funded: boolean; edition: EditionId };
export type RequirementState = { status: RequirementStatus; reason: string; contact: string | null; note: string };
export type EstimateFields = {
  days: number | null;
  people: number | null;
  gridKwh: number;
  greenPower: boolean;
  roomNights: number;
  certifiedShare: number;
  mealsPerDay: number;
  vegetarianShare: number;
  veganShare: number;
};
export type TripEntry = { id: string; mode: TravelMode; km: number; count: number; trips: number; label: string; createdAt: number };
export type GeneratorEntry = {
  id: string;
  fuel: Fuel;
  input: GeneratorInput;
  litres: number;
  hours: number;
  perHour: number;
  label: string;
  createdAt: number;
};
export type LocationRuns = { km: number; vehicles: number; vehicle: RoadVehicle };
export type GreenEstimateData = {
  fields: EstimateFields;
  trips: TripEntry[];
  generators: GeneratorEntry[];
  /** By group key ("site:…" or "place:…"); a map, since keys are what peers wrote. */
  locations: Map<string, LocationRuns>;
};
export type GreenData = {
  settings: GreenSettings;
  /** Every one of the 38 requirements, by id. */
  standards: Record<string, RequirementState>;
  estimate: GreenEstimateData;
};

export const defaultRequirementState: RequirementState = Object.freeze({ status: 'open', reason: '', contact: null, note: '' });
const defaultLocationRuns: LocationRuns = Object.freeze({ km: 0, vehicles: 0, vehicle: 'carDiesel' });

// The numeric estimate fields and their kinds; `days` and `people` have no default (the project's value).
const estimateNumbers = {
  days: 'days',
  people: 'people',
  gridKwh: 'gridKwh',
  roomNights: 'roomNights',
  certifiedShare: 'share',
  mealsPerDay: 'mealsPerDay',
  vegetarianShare: 'share',
  veganShare: 'share',
} as const satisfies Partial<Record<keyof EstimateFields, NumericKind>>;
type EstimateNumber = keyof typeof estimateNumbers;
const estimateDefaults = { days: null, people: null, gridKwh: 0, roomNights: 0, certifiedShare: 0, mealsPerDay: 1, vegetarianShare: 0, veganShare: 0 };

/** At most `max` UTF-16 code units, never ending in the first half of a pair. */
export function cutUnits(text: string, max: number): string {
  if (text.length <= max) return text;
  const code = text.charCodeAt(max - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

/** A composite key split at its last slash, or null for keys without a usable prefix. */
export function splitKey(key: string): { prefix: string; field: string } | null {
  const slash = key.lastIndexOf('/');
  if (slash < 0 || key.startsWith('/') || slash > greenLimits.key) return null;
  return { prefix: key.slice(0, slash), field: key.slice(slash + 1) };
}

function groups(map: Y.Map<unknown>): Map<string, Map<string, unknown>> {
  const grouped = new Map<string, Map<string, unknown>>();
  map.forEach((value, key) => {
    const split = splitKey(key);
    if (split === null) return;
    let fields = grouped.get(split.prefix);
    if (!fields) grouped.set(split.prefix, (fields = new Map()));
    fields.set(split.field, value);
  });
  return grouped;
}

const number = (kind: NumericKind, value: unknown, fallback: number) => (isValidNumber(kind, value) ? value : fallback);
const text = (value: unknown, max: number) => (typeof value === 'string' ? cutUnits(value, max) : '');
const instant = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0);
const byCreation = (a: { createdAt: number; id: string }, b: { createdAt: number; id: string }) =>
  a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

function readRequirement(fields: Map<string, unknown>): RequirementState {
  const status = fields.get('status');
  const contact = fields.get('contact');
  return {
    status: oneOf(requirementStatuses, status) ? status : 'open',
    reason: text(fields.get('reason'), greenLimits.longText),
    contact: typeof contact === 'string' && contact.length >= 1 && contact.length <= greenLimits.contact ? contact : null,
    note: text(fields.get('note'), greenLimits.longText),
  };
}

function readFields(map: Y.Map<unknown>): EstimateFields {
  const fields = { ...estimateDefaults } as Record<EstimateNumber, number | null>;
  for (const [field, kind] of Object.entries(estimateNumbers) as [EstimateNumber, NumericKind][]) {
    const value = map.get(field);
    if (isValidNumber(kind, value)) fields[field] = value;
  }
  const greenPower = map.get('greenPower');
  return { ...(fields as Omit<EstimateFields, 'greenPower'>), greenPower: typeof greenPower === 'boolean' ? greenPower : false };
}

function rows<T>(map: Y.Map<unknown>, read: (id: string, row: Y.Map<unknown>) => T | null): T[] {
  const list: T[] = [];
  map.forEach((value, id) => {
    const row = value instanceof Y.Map ? read(id, value) : null;
    if (row !== null) list.push(row);
  });
  return list;
}

function readTrip(id: string, row: Y.Map<unknown>): TripEntry | null {
  const mode = row.get('mode');
  if (!oneOf(travelModes, mode)) return null;
  return {
    id,
    mode,
    km: number('km', row.get('km'), 0),
    count: number('count', row.get('count'), 1),
    trips: number('trips', row.get('trips'), 2),
    label: text(row.get('label'), greenLimits.label),
    createdAt: instant(row.get('createdAt')),
  };
}

function readGenerator(id: string, row: Y.Map<unknown>): GeneratorEntry | null {
  const fuel = row.get('fuel');
  if (!oneOf(fuels, fuel)) return null;
  const input = row.get('input');
  return {
    id,
    fuel,
    input: oneOf(generatorInputs, input) ? input : 'litres',
    litres: number('litres', row.get('litres'), 0),
    hours: number('hours', row.get('hours'), 0),
    perHour: number('perHour', row.get('perHour'), 0),
    label: text(row.get('label'), greenLimits.label),
    createdAt: instant(row.get('createdAt')),
  };
}

function readLocation(fields: Map<string, unknown>): LocationRuns {
  const vehicle = fields.get('vehicle');
  return {
    km: number('km', fields.get('km'), 0),
    vehicles: number('vehicles', fields.get('vehicles'), 0),
    vehicle: oneOf(roadVehicles, vehicle) ? vehicle : defaultLocationRuns.vehicle,
  };
}

const mapsOf = (doc: Y.Doc) => ({
  settings: doc.getMap<unknown>(greenMaps.settings),
  standards: doc.getMap<unknown>(greenMaps.standards),
  estimate: doc.getMap<unknown>(greenMaps.estimate),
  trips: doc.getMap<unknown>(greenMaps.trips),
  generators: doc.getMap<unknown>(greenMaps.generators),
  locations: doc.getMap<unknown>(greenMaps.locations),
});

export function readGreenData(doc: Y.Doc): GreenData {
  const maps = mapsOf(doc);
  const funded = maps.settings.get('funded');
  const edition = maps.settings.get('edition');
  const stored = groups(maps.standards);
  const standards: Record<string, RequirementState> = {};
  for (const id of requirementIds) {
    const fields = stored.get(id);
    standards[id] = fields ? readRequirement(fields) : { ...defaultRequirementState };
  }
  const locations = new Map<string, LocationRuns>();
  for (const [key, fields] of groups(maps.locations)) locations.set(key, readLocation(fields));
  return {
    settings: { funded: typeof funded === 'boolean' ? funded : true, edition: oneOf(editionIds, edition) ? edition : defaultEdition },
    standards,
    estimate: {
      fields: readFields(maps.estimate),
      trips: rows(maps.trips, readTrip).sort(byCreation),
      generators: rows(maps.generators, readGenerator).sort(byCreation),
      locations,
    },
  };
}

/** Calls `listener` after any change anywhere inside the six maps. */
export function observeGreen(doc: Y.Doc, listener: () => void): () => void {
  const maps = Object.values(mapsOf(doc));
  const observer = () => listener();
  for (const map of maps) map.observeDeep(observer);
  return () => {
    for (const map of maps) map.unobserveDeep(observer);
  };
}

export const GREEN_ORIGIN: unique symbol = Symbol('green');

/** The green view's undo manager: the six maps, only its own transactions, one step each. */
export function greenUndoManager(doc: Y.Doc): Y.UndoManager {
  return undoManagerFor(doc, GREEN_ORIGIN, Object.values(mapsOf(doc)));
}

type TripFields = { mode?: string; km?: number | null; count?: number | null; trips?: number | null; label?: string | null };
type GeneratorFields = {
  fuel?: string;
  input?: string;
  litres?: number | null;
  hours?: number | null;
  perHour?: number | null;
  label?: string | null;
};
type LocationFields = { km?: number | null; vehicles?: number | null; vehicle?: string | null };

export type GreenEdit =
  | { kind: 'settings'; funded?: boolean | null; edition?: string | null }
  | { kind: 'requirement'; id: string; status?: string; reason?: string | null; contact?: string | null; note?: string | null }
  | ({ kind: 'estimate' } & { [K in EstimateNumber]?: number | null } & { greenPower?: boolean | null })
  | { kind: 'addTrip'; id: string; createdAt?: number; fields?: TripFields }
  | ({ kind: 'trip'; id: string } & TripFields)
  | { kind: 'removeTrip'; id: string }
  | { kind: 'addGenerator'; id: string; createdAt?: number; fields?: GeneratorFields }
  | ({ kind: 'generator'; id: string } & GeneratorFields)
  | { kind: 'removeGenerator'; id: string }
  | ({ kind: 'location'; key: string } & LocationFields);

type Stored = string | number | boolean | null | undefined;

/** None or the empty text deletes the key; anything else is written only when it differs. */
function setOrDelete(map: Y.Map<unknown>, key: string, value: Stored): void {
  if (value === undefined) return;
  if (value === null || value === '') {
    if (map.has(key)) map.delete(key);
  } else if (map.get(key) !== value) {
    map.set(key, value);
  }
}

/** Omitted: left alone; none: deleted; a value invalid for the kind: dropped. */
function setNumber(map: Y.Map<unknown>, key: string, kind: NumericKind, value: number | null | undefined): void {
  if (value === undefined || (value !== null && !isValidNumber(kind, value))) return;
  setOrDelete(map, key, value);
}

function setChoice(map: Y.Map<unknown>, key: string, values: readonly string[], value: string | null | undefined): void {
  if (typeof value === 'string' && values.includes(value)) setOrDelete(map, key, value);
}

const trimmedText = (value: string | null | undefined, max: number) =>
  value === undefined || value === null ? value : cutUnits(value.trim(), max);

function writeTrip(row: Y.Map<unknown>, fields: TripFields): void {
  setChoice(row, 'mode', travelModes, fields.mode);
  setNumber(row, 'km', 'km', fields.km);
  setNumber(row, 'count', 'count', fields.count);
  setNumber(row, 'trips', 'trips', fields.trips);
  setOrDelete(row, 'label', trimmedText(fields.label, greenLimits.label));
}

function writeGenerator(row: Y.Map<unknown>, fields: GeneratorFields): void {
  setChoice(row, 'fuel', fuels, fields.fuel);
  setChoice(row, 'input', generatorInputs, fields.input);
  setNumber(row, 'litres', 'litres', fields.litres);
  setNumber(row, 'hours', 'hours', fields.hours);
  setNumber(row, 'perHour', 'perHour', fields.perHour);
  setOrDelete(row, 'label', trimmedText(fields.label, greenLimits.label));
}

function addRow(map: Y.Map<unknown>, id: string, limit: number, createdAt: number | undefined): Y.Map<unknown> | null {
  if (map.size >= limit || map.has(id)) return null;
  const row = new Y.Map<unknown>();
  map.set(id, row);
  row.set('createdAt', createdAt !== undefined && Number.isFinite(createdAt) && createdAt >= 0 ? createdAt : Date.now());
  return row;
}

function hasGroup(map: Y.Map<unknown>, key: string): boolean {
  for (const stored of map.keys()) if (splitKey(stored)?.prefix === key) return true;
  return false;
}

function groupCount(map: Y.Map<unknown>): number {
  const prefixes = new Set<string>();
  for (const stored of map.keys()) {
    const split = splitKey(stored);
    if (split !== null) prefixes.add(split.prefix);
  }
  return prefixes.size;
}

function applyEdit(maps: ReturnType<typeof mapsOf>, edit: GreenEdit): void {
  switch (edit.kind) {
    case 'settings':
      setOrDelete(maps.settings, 'funded', edit.funded);
      setOrDelete(maps.settings, 'edition', edit.edition);
      return;
    case 'requirement': {
      if (!isRequirementId(edit.id)) return;
      const key = (field: string) => `${edit.id}/${field}`;
      setChoice(maps.standards, key('status'), requirementStatuses, edit.status);
      setOrDelete(maps.standards, key('reason'), trimmedText(edit.reason, greenLimits.longText));
      setOrDelete(maps.standards, key('note'), trimmedText(edit.note, greenLimits.longText));
      setOrDelete(maps.standards, key('contact'), edit.contact === undefined || edit.contact === null ? edit.contact : cutUnits(edit.contact, greenLimits.contact));
      return;
    }
    case 'estimate':
      for (const [field, kind] of Object.entries(estimateNumbers) as [EstimateNumber, NumericKind][]) setNumber(maps.estimate, field, kind, edit[field]);
      // false is a value of its own here, not an empty one.
      if (edit.greenPower === null) setOrDelete(maps.estimate, 'greenPower', null);
      else if (typeof edit.greenPower === 'boolean' && maps.estimate.get('greenPower') !== edit.greenPower) maps.estimate.set('greenPower', edit.greenPower);
      return;
    case 'addTrip': {
      const row = addRow(maps.trips, edit.id, greenLimits.trips, edit.createdAt);
      if (row) writeTrip(row, { mode: 'railLong', km: 0, count: 1, trips: 2, label: '', ...edit.fields });
      return;
    }
    case 'trip': {
      const row = maps.trips.get(edit.id);
      if (row instanceof Y.Map) writeTrip(row, edit);
      return;
    }
    case 'addGenerator': {
      const row = addRow(maps.generators, edit.id, greenLimits.generators, edit.createdAt);
      if (row) writeGenerator(row, { fuel: 'diesel', input: 'litres', litres: 0, hours: 0, perHour: 0, label: '', ...edit.fields });
      return;
    }
    case 'generator': {
      const row = maps.generators.get(edit.id);
      if (row instanceof Y.Map) writeGenerator(row, edit);
      return;
    }
    case 'removeTrip':
      if (maps.trips.has(edit.id)) maps.trips.delete(edit.id);
      return;
    case 'removeGenerator':
      if (maps.generators.has(edit.id)) maps.generators.delete(edit.id);
      return;
    case 'location': {
      const { key } = edit;
      if (key.length === 0 || key.length > greenLimits.key) return;
      if (!hasGroup(maps.locations, key) && groupCount(maps.locations) >= greenLimits.locationGroups) return;
      setNumber(maps.locations, `${key}/km`, 'km', edit.km);
      setNumber(maps.locations, `${key}/vehicles`, 'vehicles', edit.vehicles);
      if (edit.vehicle === null) setOrDelete(maps.locations, `${key}/vehicle`, null);
      else setChoice(maps.locations, `${key}/vehicle`, roadVehicles, edit.vehicle);
      return;
    }
  }
}

/** Applies the edits in order in one transaction stamped `GREEN_ORIGIN`; nothing while no document is loaded. */
export function applyGreenEdits(doc: Y.Doc | null, edits: GreenEdit | readonly GreenEdit[]): boolean {
  if (doc === null) return false;
  const list: readonly GreenEdit[] = Array.isArray(edits) ? edits : [edits as GreenEdit];
  const maps = mapsOf(doc);
  return applied(doc, () => {
    for (const edit of list) applyEdit(maps, edit);
  }, GREEN_ORIGIN);
}
