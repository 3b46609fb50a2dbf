/**
 * The budget in the project document: settings, accounts, lines, fringes and the links of fringes
 * to lines and accounts, each in its own top-level map. Every stored value is tested and brought
 * into range on reading, so a document written by a peer or an older program never breaks the
 * view; every write is one transaction.
 */
import * as Y from 'yjs';
import { keysAfter } from '../../documents/orderKeys';
import { newElementId } from '../../screenplay/ids';
import { currencies, roundToPlaces, type Currency } from './money';
import { applied } from '../applied';

export const budgetMapName = 'budget';
export const budgetAccountsMapName = 'budgetAccounts';
export const budgetLinesMapName = 'budgetLines';
export const budgetFringesMapName = 'budgetFringes';
export const budgetFringeLinksMapName = 'budgetFringeLinks';

export const budgetLimits = {
  lines: 3000,
  fringes: 100,
  links: 20_000,
  number: 20,
  name: 200,
  description: 500,
  notes: 2000,
  ref: 64,
  role: 120,
  position: 200,
  amount: 1_000_000,
  money: 10_000_000_000_000,
} as const;

export const budgetUnits = ['flat', 'day', 'week', 'hour', 'night', 'piece', 'episode'] as const;
export type BudgetUnit = (typeof budgetUnits)[number];

export type QuantitySource = { kind: 'shootingDays' } | { kind: 'roleDays'; role: string } | { kind: 'elementDays'; element: string };

export type BudgetAccount = { id: string; number: string; name: string; position: string };

export type BudgetLine = {
  id: string;
  account: string;
  position: string;
  description: string;
  count: number;
  quantity: number;
  unit: BudgetUnit;
  /** Cents per unit, a whole number. */
  rate: number;
  notes: string;
  source: QuantitySource | null;
  element: string | null;
  /** Cents actually spent, or null while none is recorded. */
  actual: number | null;
};

export type BudgetData = { currency: Currency; contingency: number; accounts: BudgetAccount[]; lines: BudgetLine[] };

export type FringeKind = 'percent' | 'flat';
export type Fringe = {
  id: string;
  name: string;
  kind: FringeKind;
  /** Percent of the line amount, to thousandths. */
  percent: number;
  /** Cents per unit for a flat fringe. */
  amount: number;
  /** The most the fringe adds to one line, in cents, or null. */
  cap: number | null;
  position: string;
};

export type FringeSet = { fringes: Fringe[]; lines: Map<string, Set<string>>; accounts: Map<string, Set<string>> };
export type FringeTarget = { kind: 'line' | 'account'; id: string };

export const emptyFringeSet: FringeSet = { fringes: [], lines: new Map(), accounts: new Map() };

// Lenient reading --------------------------------------------------------------------------------

const textOf = (value: unknown, max: number): string => (typeof value === 'string' ? value.slice(0, max) : '');

const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));

/** A finite number clamped to the range, fractions kept; anything else is the fallback. */
const numberOf = (value: unknown, low: number, high: number, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? clamp(value, low, high) : fallback;

/** Whole cents from 0 to the money limit; not a finite number reads as 0. */
const centsOf = (value: unknown): number => Math.round(numberOf(value, 0, budgetLimits.money, 0));

/** Cents of a non-negative finite number capped at the money limit, else null. */
const capOf = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.round(Math.min(value, budgetLimits.money)) : null;

const positionPattern = /^[0-9a-z]*[1-9a-z]$/u;
export const positionOf = (value: unknown): string => {
  const text = textOf(value, budgetLimits.position);
  return positionPattern.test(text) ? text : 'i';
};

const percentOf = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? roundToPlaces(clamp(value, 0, 100), 3) : 0;

function sourceOf(value: unknown): QuantitySource | null {
  if (typeof value !== 'object' || value === null || value instanceof Y.AbstractType || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  switch (record.kind) {
    case 'shootingDays':
      return { kind: 'shootingDays' };
    case 'roleDays': {
      const role = textOf(record.role, budgetLimits.role);
      return role === '' ? null : { kind: 'roleDays', role };
    }
    case 'elementDays': {
      const element = textOf(record.element, budgetLimits.ref);
      return element === '' ? null : { kind: 'elementDays', element };
    }
    default:
      return null;
  }
}

const isCurrency = (value: unknown): value is Currency => (currencies as readonly unknown[]).includes(value);
const isUnit = (value: unknown): value is BudgetUnit => (budgetUnits as readonly unknown[]).includes(value);

const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

export function readBudget(doc: Y.Doc): BudgetData {
  const settings = doc.getMap<unknown>(budgetMapName);
  const currency = settings.get('currency');
  const accounts: BudgetAccount[] = [];
  doc.getMap<unknown>(budgetAccountsMapName).forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    accounts.push({
      id,
      number: textOf(value.get('number'), budgetLimits.number),
      name: textOf(value.get('name'), budgetLimits.name),
      position: positionOf(value.get('position')),
    });
  });
  const known = new Set(accounts.map((account) => account.id));
  const lines: BudgetLine[] = [];
  doc.getMap<unknown>(budgetLinesMapName).forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    const account = textOf(value.get('account'), budgetLimits.ref);
    if (!known.has(account)) return;
    const unit = value.get('unit');
    const element = textOf(value.get('element'), budgetLimits.ref);
    const actual = value.get('actual');
    lines.push({
      id,
      account,
      position: positionOf(value.get('position')),
      description: textOf(value.get('description'), budgetLimits.description),
      count: numberOf(value.get('count'), 0, budgetLimits.amount, 1),
      quantity: numberOf(value.get('quantity'), 0, budgetLimits.amount, 1),
      unit: isUnit(unit) ? unit : 'flat',
      rate: centsOf(value.get('rate')),
      notes: textOf(value.get('notes'), budgetLimits.notes),
      source: sourceOf(value.get('source')),
      element: element === '' ? null : element,
      actual: typeof actual === 'number' ? centsOf(actual) : null,
    });
  });
  return {
    currency: isCurrency(currency) ? currency : 'EUR',
    contingency: numberOf(settings.get('contingency'), 0, 100, 10),
    accounts,
    lines,
  };
}

const linkPattern = /^(line|account):([^|]+)\|(.+)$/u;
export const fringeLinkKey = (target: FringeTarget, fringeId: string): string => `${target.kind}:${target.id}|${fringeId}`;

export function readFringes(doc: Y.Doc): FringeSet {
  const fringes: Fringe[] = [];
  doc.getMap<unknown>(budgetFringesMapName).forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    fringes.push({
      id,
      name: textOf(value.get('name'), budgetLimits.name),
      kind: value.get('kind') === 'flat' ? 'flat' : 'percent',
      percent: percentOf(value.get('percent')),
      amount: capOf(value.get('amount')) ?? 0,
      cap: capOf(value.get('cap')),
      position: positionOf(value.get('position')),
    });
  });
  fringes.sort((a, b) => compareText(a.position, b.position) || compareText(a.id, b.id));
  const known = new Set(fringes.map((fringe) => fringe.id));
  const lines = new Map<string, Set<string>>();
  const accounts = new Map<string, Set<string>>();
  doc.getMap<unknown>(budgetFringeLinksMapName).forEach((value, key) => {
    if (value !== true) return;
    const match = linkPattern.exec(key);
    if (match === null || !known.has(match[3] as string)) return;
    const targets = match[1] === 'line' ? lines : accounts;
    const id = match[2] as string;
    let set = targets.get(id);
    if (set === undefined) {
      set = new Set();
      targets.set(id, set);
    }
    set.add(match[3] as string);
  });
  return { fringes, lines, accounts };
}

function observeMaps(doc: Y.Doc, names: readonly string[], onChange: () => void): () => void {
  const maps = names.map((name) => doc.getMap<unknown>(name));
  const observer = () => onChange();
  for (const map of maps) map.observeDeep(observer);
  return () => {
    for (const map of maps) map.unobserveDeep(observer);
  };
}

export const observeBudget = (doc: Y.Doc, onChange: () => void): (() => void) =>
  observeMaps(doc, [budgetMapName, budgetAccountsMapName, budgetLinesMapName], onChange);

export const observeFringes = (doc: Y.Doc, onChange: () => void): (() => void) =>
  observeMaps(doc, [budgetFringesMapName, budgetFringeLinksMapName], onChange);

// Writing ----------------------------------------------------------------------------------------

function recordOf(doc: Y.Doc, mapName: string, id: string): Y.Map<unknown> | null {
  const value = doc.getMap<unknown>(mapName).get(id);
  return value instanceof Y.Map ? (value as Y.Map<unknown>) : null;
}

function newRecord(map: Y.Map<unknown>, id: string, fields: Record<string, unknown>): void {
  const record = new Y.Map<unknown>();
  map.set(id, record);
  for (const [field, value] of Object.entries(fields)) record.set(field, value);
}

/** The greatest stored position among the records that pass, only valid keys counted; null when there is none. */
function lastPosition(map: Y.Map<unknown>, accept: (record: Y.Map<unknown>) => boolean = () => true): string | null {
  let last: string | null = null;
  map.forEach((value) => {
    if (!(value instanceof Y.Map) || !accept(value as Y.Map<unknown>)) return;
    const stored = value.get('position');
    if (typeof stored !== 'string' || stored.length > budgetLimits.position || !positionPattern.test(stored)) return;
    if (last === null || stored > last) last = stored;
  });
  return last;
}

const ofAccount = (accountId: string) => (record: Y.Map<unknown>) => record.get('account') === accountId;

export function setBudgetSettings(doc: Y.Doc, settings: { currency?: Currency; contingency?: number }): boolean {
  return applied(doc, () => {
    const map = doc.getMap<unknown>(budgetMapName);
    if (settings.currency) map.set('currency', settings.currency);
    if (settings.contingency !== undefined) map.set('contingency', clamp(settings.contingency, 0, 100));
  });
}

export function addBudgetAccount(doc: Y.Doc, id: string, number: string, name: string): boolean {
  return applied(doc, () => {
    const map = doc.getMap<unknown>(budgetAccountsMapName);
    const position = keysAfter(lastPosition(map), 1)[0] as string;
    newRecord(map, id, { number: number.slice(0, budgetLimits.number), name: name.slice(0, budgetLimits.name), position });
  });
}

export function updateBudgetAccount(doc: Y.Doc, id: string, patch: { number?: string; name?: string }): boolean {
  const record = recordOf(doc, budgetAccountsMapName, id);
  if (record === null) return false;
  return applied(doc, () => {
    if (patch.number !== undefined) record.set('number', patch.number.slice(0, budgetLimits.number));
    if (patch.name !== undefined) record.set('name', patch.name.slice(0, budgetLimits.name));
  });
}

/** Deletes every link of the target; runs inside the caller's transaction when there is one. */
export function clearFringeLinks(doc: Y.Doc, target: FringeTarget): boolean {
  const prefix = `${target.kind}:${target.id}|`;
  const links = doc.getMap<unknown>(budgetFringeLinksMapName);
  return applied(doc, () => {
    for (const key of [...links.keys()]) if (key.startsWith(prefix)) links.delete(key);
  });
}

export function removeBudgetAccount(doc: Y.Doc, id: string): boolean {
  return applied(doc, () => {
    const lines = doc.getMap<unknown>(budgetLinesMapName);
    const owned: string[] = [];
    lines.forEach((value, lineId) => {
      if (value instanceof Y.Map && value.get('account') === id) owned.push(lineId);
    });
    for (const lineId of owned) {
      lines.delete(lineId);
      clearFringeLinks(doc, { kind: 'line', id: lineId });
    }
    clearFringeLinks(doc, { kind: 'account', id });
    doc.getMap<unknown>(budgetAccountsMapName).delete(id);
  });
}

/** False at the line limit. */
export function addBudgetLine(doc: Y.Doc, id: string, accountId: string, description: string): boolean {
  const map = doc.getMap<unknown>(budgetLinesMapName);
  if (map.size >= budgetLimits.lines) return false;
  doc.transact(() => {
    const position = keysAfter(lastPosition(map, ofAccount(accountId)), 1)[0] as string;
    newRecord(map, id, {
      account: accountId,
      position,
      description: description.slice(0, budgetLimits.description),
      count: 1,
      quantity: 1,
      unit: 'flat',
      rate: 0,
    });
  });
  return true;
}

export type ElementToAdd = { id: string; name: string };

/** One day line per element the account does not yet carry, as many as the line limit allows; the number added. */
export function addBudgetLinesFromElements(doc: Y.Doc, accountId: string, elements: readonly ElementToAdd[]): number {
  const map = doc.getMap<unknown>(budgetLinesMapName);
  const carried = new Set<unknown>();
  map.forEach((value) => {
    if (value instanceof Y.Map && value.get('account') === accountId) carried.add(value.get('element'));
  });
  const fresh: ElementToAdd[] = [];
  for (const element of elements) {
    if (carried.has(element.id)) continue;
    carried.add(element.id);
    fresh.push(element);
  }
  const adding = fresh.slice(0, Math.max(0, budgetLimits.lines - map.size));
  if (adding.length === 0) return 0;
  doc.transact(() => {
    const positions = keysAfter(lastPosition(map, ofAccount(accountId)), adding.length);
    adding.forEach((element, at) =>
      newRecord(map, newElementId(), {
        account: accountId,
        position: positions[at],
        description: element.name.slice(0, budgetLimits.description),
        count: 1,
        quantity: 1,
        unit: 'day',
        rate: 0,
        element: element.id,
        source: { kind: 'elementDays', element: element.id },
      }),
    );
  });
  return adding.length;
}

export type BudgetLinePatch = Partial<{ [Field in Exclude<keyof BudgetLine, 'id'>]: BudgetLine[Field] | null }>;

/** Absent fields are skipped, null deletes the key, objects are stored as copies; values are tested when read. */
export function updateBudgetLine(doc: Y.Doc, id: string, patch: BudgetLinePatch): boolean {
  const record = recordOf(doc, budgetLinesMapName, id);
  if (record === null) return false;
  return applied(doc, () => {
    for (const [field, value] of Object.entries(patch)) {
      if (value === undefined) continue;
      if (value === null) record.delete(field);
      else record.set(field, typeof value === 'object' ? structuredClone(value) : value);
    }
  });
}

export function removeBudgetLine(doc: Y.Doc, id: string): boolean {
  return applied(doc, () => {
    doc.getMap<unknown>(budgetLinesMapName).delete(id);
    clearFringeLinks(doc, { kind: 'line', id });
  });
}

/** False at the fringe limit or when the id is taken. */
export function addFringe(doc: Y.Doc, id: string, name: string): boolean {
  const map = doc.getMap<unknown>(budgetFringesMapName);
  if (map.size >= budgetLimits.fringes || map.has(id)) return false;
  doc.transact(() => {
    const position = keysAfter(lastPosition(map), 1)[0] as string;
    newRecord(map, id, { name: name.slice(0, budgetLimits.name), kind: 'percent', percent: 0, amount: 0, position });
  });
  return true;
}

export type FringePatch = { name?: string; kind?: string; percent?: number; amount?: number; cap?: number | null };

export function updateFringe(doc: Y.Doc, id: string, patch: FringePatch): boolean {
  const record = recordOf(doc, budgetFringesMapName, id);
  if (record === null) return false;
  return applied(doc, () => {
    if (patch.name !== undefined) record.set('name', patch.name.slice(0, budgetLimits.name));
    if (patch.kind === 'percent' || patch.kind === 'flat') record.set('kind', patch.kind);
    if (patch.percent !== undefined) record.set('percent', percentOf(patch.percent));
    if (patch.amount !== undefined) record.set('amount', capOf(patch.amount) ?? 0);
    if (patch.cap !== undefined) {
      const cap = capOf(patch.cap);
      if (cap === null) record.delete('cap');
      else record.set('cap', cap);
    }
  });
}

export function removeFringe(doc: Y.Doc, id: string): boolean {
  const links = doc.getMap<unknown>(budgetFringeLinksMapName);
  return applied(doc, () => {
    doc.getMap<unknown>(budgetFringesMapName).delete(id);
    for (const key of [...links.keys()]) if (linkPattern.exec(key)?.[3] === id) links.delete(key);
  });
}

export function setFringeLink(doc: Y.Doc, target: FringeTarget, fringeId: string, on: boolean): boolean {
  if (target.id === '' || fringeId === '') return false;
  const links = doc.getMap<unknown>(budgetFringeLinksMapName);
  const key = fringeLinkKey(target, fringeId);
  if (on) {
    if (links.get(key) === true || links.size >= budgetLimits.links) return false;
    return applied(doc, () => links.set(key, true));
  }
  return links.has(key) && applied(doc, () => links.delete(key));
}
