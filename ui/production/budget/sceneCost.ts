/**
 * What a scene costs: the budget without contingency spread over the scenes. Each line is spread
 * over every shooting day, the days of a role, the days or scenes that need an element, the
 * scenes at a place, or not at all; a scene takes its share by its length in eighths, and pay
 * lines earn a night premium in night scenes. Shares stay exact fractions until each category
 * is rounded once to a whole cent.
 */
import * as Y from 'yjs';
import type { BudgetData, BudgetLine, FringeSet } from './budgetData';
import { budgetQuantity, fringeAmount, lineAmount, lineFringes, type BudgetContext } from './budgetMath';
import { decimalOf, pow10, roundHalfUp, roundToPlaces, roundedProduct, type Cents } from './money';
import { applied } from '../applied';

export const sceneCostAssumptionsMapName = 'sceneCostAssumptions';
export const sceneCostPlacesMapName = 'sceneCostPlaces';
/** Lines entered here are pay (true) or not (false); without an entry the line's kind decides. */
export const sceneCostWagesMapName = 'sceneCostWages';

export const sceneCostLimits = { entries: 3000, id: 64, place: 200, eighthsPerDay: 400, nightPercent: 200 } as const;
/** The night premium the assumptions start from, with the hours and the source the dialog names. */
export const NIGHT_PREMIUM = { percent: 25, hours: '22–6', source: 'TV FFS (2025)' } as const;
/** Five pages: the standard shooting day when nothing better is known. */
export const defaultEighthsPerDay = 40;

export const costCategories = ['cast', 'days', 'elements', 'place', 'night'] as const;
export type CostCategory = (typeof costCategories)[number];

export type SceneCostSettings = { eighthsPerDay: number | null; nightPercent: number };
export type SceneCostAssignments = { places: Map<string, string>; wages: Map<string, boolean> };
export type SceneCostAssumptions = { settings: SceneCostSettings; assignments: SceneCostAssignments };

export const defaultSceneCostAssumptions: SceneCostAssumptions = {
  settings: { eighthsPerDay: null, nightPercent: NIGHT_PREMIUM.percent },
  assignments: { places: new Map(), wages: new Map() },
};

// Assumptions in the project document -----------------------------------------------------------

export function eighthsPerDayOf(value: unknown): number | null {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  const whole = Math.round(value);
  return whole < 1 ? null : Math.min(whole, sceneCostLimits.eighthsPerDay);
}

export const nightPercentOf = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? roundToPlaces(Math.min(sceneCostLimits.nightPercent, Math.max(0, value)), 2) : NIGHT_PREMIUM.percent;

const validLineId = (id: string) => id.length >= 1 && id.length <= sceneCostLimits.id;

export function readSceneCostAssumptions(doc: Y.Doc): SceneCostAssumptions {
  const settings = doc.getMap<unknown>(sceneCostAssumptionsMapName);
  const places = new Map<string, string>();
  for (const [id, value] of doc.getMap<unknown>(sceneCostPlacesMapName)) {
    if (places.size >= sceneCostLimits.entries) break;
    if (!validLineId(id) || typeof value !== 'string') continue;
    const place = value.trim().slice(0, sceneCostLimits.place);
    if (place !== '') places.set(id, place);
  }
  const wages = new Map<string, boolean>();
  for (const [id, value] of doc.getMap<unknown>(sceneCostWagesMapName)) {
    if (wages.size >= sceneCostLimits.entries) break;
    if (validLineId(id) && typeof value === 'boolean') wages.set(id, value);
  }
  return {
    settings: { eighthsPerDay: eighthsPerDayOf(settings.get('eighthsPerDay')), nightPercent: nightPercentOf(settings.get('nightPercent')) },
    assignments: { places, wages },
  };
}

export function observeSceneCostAssumptions(doc: Y.Doc, onChange: () => void): () => void {
  const maps = [sceneCostAssumptionsMapName, sceneCostPlacesMapName, sceneCostWagesMapName].map((name) => doc.getMap<unknown>(name));
  const observer = () => onChange();
  for (const map of maps) map.observe(observer);
  return () => {
    for (const map of maps) map.unobserve(observer);
  };
}

export function setEighthsPerDay(doc: Y.Doc, value: number | null): boolean {
  const normalised = value === null ? null : eighthsPerDayOf(value);
  const map = doc.getMap<unknown>(sceneCostAssumptionsMapName);
  return applied(doc, () => (normalised === null ? map.delete('eighthsPerDay') : map.set('eighthsPerDay', normalised)));
}

export function setNightPercent(doc: Y.Doc, value: number | null): boolean {
  const map = doc.getMap<unknown>(sceneCostAssumptionsMapName);
  return applied(doc, () => (value === null ? map.delete('nightPercent') : map.set('nightPercent', nightPercentOf(value))));
}

function setEntry(doc: Y.Doc, mapName: string, lineId: string, value: unknown): boolean {
  if (!validLineId(lineId)) return false;
  const map = doc.getMap<unknown>(mapName);
  if (value === null) return map.has(lineId) && applied(doc, () => map.delete(lineId));
  if (!map.has(lineId) && map.size >= sceneCostLimits.entries) return false;
  return applied(doc, () => map.set(lineId, value));
}

export const setPlace = (doc: Y.Doc, lineId: string, place: string | null): boolean => setEntry(doc, sceneCostPlacesMapName, lineId, place);
export const setWage = (doc: Y.Doc, lineId: string, wage: boolean | null): boolean => setEntry(doc, sceneCostWagesMapName, lineId, wage);

// Exact fractions --------------------------------------------------------------------------------

/** n ÷ d with d > 0. */
type Ratio = { n: bigint; d: bigint };
const zero: Ratio = { n: 0n, d: 1n };
const ratio = (value: number): Ratio => {
  const exact = decimalOf(value);
  return { n: exact.units, d: pow10(exact.scale) };
};
const whole = (cents: Cents): Ratio => ({ n: cents, d: 1n });
const gcd = (a: bigint, b: bigint): bigint => {
  let [x, y] = [a < 0n ? -a : a, b];
  while (y !== 0n) [x, y] = [y, x % y];
  return x;
};
/** Sums over many lines would otherwise grow their denominators without bound. */
const plus = (a: Ratio, b: Ratio): Ratio => {
  if (a.d === b.d) return { n: a.n + b.n, d: a.d };
  const n = a.n * b.d + b.n * a.d;
  const d = a.d * b.d;
  const g = gcd(n, d);
  return g > 1n ? { n: n / g, d: d / g } : { n, d };
};
const times = (a: Ratio, b: Ratio): Ratio => ({ n: a.n * b.n, d: a.d * b.d });
const over = (a: Ratio, b: Ratio): Ratio => ({ n: a.n * b.d, d: a.d * b.n });
const positive = (a: Ratio) => a.n > 0n;
/** The nearest whole cent, halves up; fractions here are never negative. */
const cents = (a: Ratio): Cents => roundHalfUp(a.n, a.d);

// The index of scenes ----------------------------------------------------------------------------

export type SceneFacts = {
  key: string;
  documentId: string;
  sceneId: string;
  number: string;
  location: string;
  time: string;
  eighths: number;
  day: number | null;
  roles: string[];
  elements: string[];
  place: string | null;
  night: boolean;
};

export type Tally = { eighths: number; scenes: number };

export type SceneCostIndex = {
  dayCount: number;
  context: BudgetContext;
  days: Map<number, Tally>;
  roleDays: Map<number, Map<string, Tally>>;
  elementDays: Map<number, Map<string, Tally>>;
  elements: Map<string, Tally>;
  places: Map<string, Tally>;
  averageDay: number | null;
};

const count = (tallies: Map<string, Tally>, key: string, eighths: number) => {
  const tally = tallies.get(key);
  if (tally === undefined) tallies.set(key, { eighths, scenes: 1 });
  else {
    tally.eighths += eighths;
    tally.scenes += 1;
  }
};
const ofDay = <T>(map: Map<number, T>, day: number, make: () => T): T => {
  let found = map.get(day);
  if (found === undefined) {
    found = make();
    map.set(day, found);
  }
  return found;
};

const scheduledDay = (scene: SceneFacts, dayCount: number): number | null =>
  scene.day !== null && Number.isInteger(scene.day) && scene.day >= 1 && scene.day <= dayCount ? scene.day : null;

export function buildSceneCostIndex(scenes: readonly SceneFacts[], dayCount: number): SceneCostIndex {
  const days = new Map<number, Tally>();
  const roleDays = new Map<number, Map<string, Tally>>();
  const elementDays = new Map<number, Map<string, Tally>>();
  const elements = new Map<string, Tally>();
  const places = new Map<string, Tally>();
  for (const scene of scenes) {
    const eighths = Math.max(0, scene.eighths);
    const sceneElements = new Set(scene.elements);
    for (const element of sceneElements) count(elements, element, eighths);
    if (scene.place !== null) count(places, scene.place, eighths);
    const day = scheduledDay(scene, dayCount);
    if (day === null) continue;
    const tally = ofDay(days, day, () => ({ eighths: 0, scenes: 0 }));
    tally.eighths += eighths;
    tally.scenes += 1;
    for (const role of new Set(scene.roles)) count(ofDay(roleDays, day, () => new Map()), role, eighths);
    for (const element of sceneElements) count(ofDay(elementDays, day, () => new Map()), element, eighths);
  }
  const daysOf = (perDay: Map<number, Map<string, Tally>>) => {
    const counted = new Map<string, number>();
    for (const tallies of perDay.values()) for (const key of tallies.keys()) counted.set(key, (counted.get(key) ?? 0) + 1);
    return counted;
  };
  const filled = [...days.values()].filter((tally) => tally.eighths > 0);
  const averageDay = filled.length === 0 ? null : Math.max(1, Math.round(filled.reduce((sum, tally) => sum + tally.eighths, 0) / filled.length));
  return {
    dayCount,
    context: { shootingDays: dayCount, roleDays: daysOf(roleDays), elementDays: daysOf(elementDays) },
    days,
    roleDays,
    elementDays,
    elements,
    places,
    averageDay,
  };
}

export const effectiveEighthsPerDay = (index: SceneCostIndex, settings: SceneCostSettings): number =>
  settings.eighthsPerDay !== null && settings.eighthsPerDay > 0 ? settings.eighthsPerDay : (index.averageDay ?? defaultEighthsPerDay);

// The plan ---------------------------------------------------------------------------------------

export type SpreadTarget =
  | { kind: 'place'; place: string }
  | { kind: 'days' }
  | { kind: 'role'; role: string }
  | { kind: 'elementDays'; element: string }
  | { kind: 'element'; element: string }
  | { kind: 'none' };

export type PlanEntry = {
  line: BudgetLine;
  target: SpreadTarget;
  category: Exclude<CostCategory, 'night'>;
  amount: Cents;
  fringes: Cents;
  days: number;
  dayAmount: Ratio;
  dayFringes: Ratio;
  wage: boolean;
};

export type CostPlan = {
  everyDay: PlanEntry[];
  byRole: Map<string, PlanEntry[]>;
  byElement: Map<string, PlanEntry[]>;
  byPlace: Map<string, PlanEntry[]>;
  unrelated: { lines: number; amount: Cents };
};

export const emptyCostPlan: CostPlan = { everyDay: [], byRole: new Map(), byElement: new Map(), byPlace: new Map(), unrelated: { lines: 0, amount: 0n } };

/** How a line is spread; `resolve` follows merged elements (the identity leaves them as stored). */
export function spreadTarget(line: BudgetLine, places: ReadonlyMap<string, string>, resolve: (id: string) => string = (id) => id): SpreadTarget {
  const place = places.get(line.id);
  if (place !== undefined) return { kind: 'place', place };
  if (line.source?.kind === 'shootingDays') return { kind: 'days' };
  if (line.source?.kind === 'roleDays') return { kind: 'role', role: line.source.role };
  if (line.source?.kind === 'elementDays') return { kind: 'elementDays', element: resolve(line.source.element) };
  if (line.element !== null) return { kind: 'element', element: resolve(line.element) };
  return { kind: 'none' };
}

const categoryOf: Record<Exclude<SpreadTarget['kind'], 'none'>, PlanEntry['category']> = {
  place: 'place',
  days: 'days',
  role: 'cast',
  elementDays: 'elements',
  element: 'elements',
};

const push = <K>(map: Map<K, PlanEntry[]>, key: K, entry: PlanEntry) => {
  const list = map.get(key);
  if (list === undefined) map.set(key, [entry]);
  else list.push(entry);
};

/** Roles and lines with fringes are pay unless the assumptions say otherwise. */
export const payByDefault = (line: BudgetLine, fringes: FringeSet): boolean => line.source?.kind === 'roleDays' || lineFringes(fringes, line, 0n, 0).length > 0;

export type CostPlanOptions = { fringes: FringeSet; assignments: SceneCostAssignments; resolveElement: (id: string) => string };

export function buildCostPlan(budget: BudgetData, context: BudgetContext, { fringes, assignments, resolveElement }: CostPlanOptions): CostPlan {
  const plan: CostPlan = { everyDay: [], byRole: new Map(), byElement: new Map(), byPlace: new Map(), unrelated: { lines: 0, amount: 0n } };
  const accounts = new Set(budget.accounts.map((account) => account.id));
  for (const line of budget.lines) {
    if (!accounts.has(line.account)) continue;
    const amount = lineAmount(line, context);
    const quantity = budgetQuantity(line, context);
    const parts = lineFringes(fringes, line, amount, quantity);
    const fringeSum = parts.reduce((sum, part) => sum + part.amount, 0n);
    const target = spreadTarget(line, assignments.places, resolveElement);
    if (target.kind === 'none') {
      plan.unrelated.lines += 1;
      plan.unrelated.amount += amount + fringeSum;
      continue;
    }
    let dayAmount = zero;
    let dayFringes = zero;
    const byDay = target.kind === 'days' || target.kind === 'role' || target.kind === 'elementDays';
    if (byDay && quantity > 0) {
      dayAmount = over(whole(amount), ratio(quantity));
      dayFringes = over(whole(fringeSum), ratio(quantity));
    } else if (byDay) {
      const oneDay = roundedProduct([line.count, line.rate]);
      dayAmount = whole(oneDay);
      dayFringes = whole(parts.reduce((sum, part) => sum + fringeAmount(part.fringe, oneDay, line.count, 1), 0n));
    }
    if (!positive(plus(plus(whole(amount + fringeSum), dayAmount), dayFringes))) continue;
    const pay = assignments.wages.get(line.id) ?? payByDefault(line, fringes);
    const entry: PlanEntry = { line, target, category: categoryOf[target.kind], amount, fringes: fringeSum, days: byDay ? quantity : 0, dayAmount, dayFringes, wage: pay };
    if (target.kind === 'days') plan.everyDay.push(entry);
    else if (target.kind === 'role') push(plan.byRole, target.role, entry);
    else if (target.kind === 'place') push(plan.byPlace, target.place, entry);
    else push(plan.byElement, target.element, entry);
  }
  return plan;
}

// The estimate -----------------------------------------------------------------------------------

export type SceneCostLine = { line: BudgetLine; category: PlanEntry['category']; amount: Cents };
export type SceneCost = {
  total: Cents;
  categories: Record<CostCategory, Cents>;
  fringes: Cents;
  basis: 'schedule' | 'pages';
  daily: boolean;
  eighthsPerDay: number;
  lines: SceneCostLine[];
};

const shareOf = (eighths: number, tally: Tally | undefined): Ratio => {
  if (tally === undefined) return zero;
  if (tally.eighths > 0) return over(ratio(eighths), ratio(tally.eighths));
  if (tally.scenes > 0) return { n: 1n, d: BigInt(tally.scenes) };
  return zero;
};

const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

/** What a list of entries adds for a share of one: its counted lines' sums, per category. */
type ListSums = { base: Map<PlanEntry['category'], Ratio>; fringe: Map<PlanEntry['category'], Ratio>; wageBase: Ratio; count: number };

const emptyListSums: ListSums = { base: new Map(), fringe: new Map(), wageBase: zero, count: 0 };
// Keyed by the plan's own arrays, which a new plan replaces; `days` says whether only lines with days count.
const listSumsCache = new WeakMap<readonly PlanEntry[], Map<string, ListSums>>();

/**
 * The sums a list adds for a share of one, for `byDay` (day amounts) or whole amounts. A line
 * counts when its amount for any positive share is positive, as `add` below decides per line;
 * every share here is positive, so the product of a share and these sums is exactly the sum of
 * the lines' products.
 */
function listSums(entries: readonly PlanEntry[], byDay: boolean, onlyWithDays: boolean, only?: SpreadTarget['kind']): ListSums {
  if (entries.length === 0) return emptyListSums;
  const key = `${byDay}:${onlyWithDays}:${only ?? ''}`;
  let cached = listSumsCache.get(entries);
  const hit = cached?.get(key);
  if (hit !== undefined) return hit;
  const sums: ListSums = { base: new Map(), fringe: new Map(), wageBase: zero, count: 0 };
  for (const entry of entries) {
    if (only !== undefined && entry.target.kind !== only) continue;
    if (onlyWithDays && entry.days <= 0) continue;
    const base = byDay ? entry.dayAmount : whole(entry.amount);
    const fringe = byDay ? entry.dayFringes : whole(entry.fringes);
    if (!positive(plus(base, fringe))) continue;
    sums.base.set(entry.category, plus(sums.base.get(entry.category) ?? zero, base));
    sums.fringe.set(entry.category, plus(sums.fringe.get(entry.category) ?? zero, fringe));
    if (entry.wage) sums.wageBase = plus(sums.wageBase, base);
    sums.count += 1;
  }
  if (cached === undefined) listSumsCache.set(entries, (cached = new Map()));
  cached.set(key, sums);
  return sums;
}

/**
 * A scene's estimate. Without `lines` it leaves the per-line list empty and adds each list's
 * precomputed sums once per share instead of every line: the same exact figures, for reports
 * that estimate every scene of a project.
 */
export function estimateSceneCost(plan: CostPlan, index: SceneCostIndex, scene: SceneFacts, settings: SceneCostSettings, { lines: withLines = true }: { lines?: boolean } = {}): SceneCost {
  const perDay = effectiveEighthsPerDay(index, settings);
  const day = scheduledDay(scene, index.dayCount);
  const eighths = Math.max(0, scene.eighths);
  const night = scene.night ? ratio(Math.max(0, settings.nightPercent)) : zero;
  const nightShare = { n: night.n, d: night.d * 100n };
  const sums = new Map<PlanEntry, { base: Ratio; fringe: Ratio }>();
  const byCategory: Record<CostCategory, Ratio> = { cast: zero, days: zero, elements: zero, place: zero, night: zero };
  let fringes = zero;
  let premium = zero;
  let daily = false;

  const add = (entry: PlanEntry, share: Ratio, byDay: boolean) => {
    if (!positive(share)) return;
    const base = times(byDay ? entry.dayAmount : whole(entry.amount), share);
    const fringe = times(byDay ? entry.dayFringes : whole(entry.fringes), share);
    if (!positive(plus(base, fringe))) return;
    const sum = sums.get(entry) ?? { base: zero, fringe: zero };
    sums.set(entry, { base: plus(sum.base, base), fringe: plus(sum.fringe, fringe) });
    if (byDay) daily = true;
    if (entry.wage) premium = plus(premium, times(base, nightShare));
  };
  const addList = (entries: readonly PlanEntry[], share: Ratio, byDay: boolean, only?: SpreadTarget['kind']) => {
    if (!positive(share) || entries.length === 0) return;
    if (withLines) {
      for (const entry of entries) if ((only === undefined || entry.target.kind === only) && (!byDay || day === null || entry.days > 0)) add(entry, share, byDay);
      return;
    }
    const list = listSums(entries, byDay, byDay && day !== null, only);
    if (list.count === 0) return;
    for (const [category, base] of list.base) {
      const fringe = list.fringe.get(category) ?? zero;
      byCategory[category] = plus(byCategory[category], times(plus(base, fringe), share));
      fringes = plus(fringes, times(fringe, share));
    }
    if (byDay) daily = true;
    if (positive(list.wageBase)) premium = plus(premium, times(times(list.wageBase, share), nightShare));
  };
  const addDaily = (entries: readonly PlanEntry[], tally: Tally | undefined, only?: SpreadTarget['kind']) =>
    addList(entries, day === null ? over(ratio(eighths), ratio(perDay)) : shareOf(eighths, tally), true, only);

  addDaily(plan.everyDay, day === null ? undefined : index.days.get(day));
  for (const role of new Set(scene.roles)) addDaily(plan.byRole.get(role) ?? [], day === null ? undefined : index.roleDays.get(day)?.get(role));
  for (const element of new Set(scene.elements)) {
    const entries = plan.byElement.get(element) ?? [];
    addDaily(entries, day === null ? undefined : index.elementDays.get(day)?.get(element), 'elementDays');
    addList(entries, shareOf(eighths, index.elements.get(element)), false, 'element');
  }
  if (scene.place !== null) addList(plan.byPlace.get(scene.place) ?? [], shareOf(eighths, index.places.get(scene.place)), false);

  byCategory.night = premium;
  const lines: SceneCostLine[] = [];
  for (const [entry, sum] of sums) {
    const both = plus(sum.base, sum.fringe);
    byCategory[entry.category] = plus(byCategory[entry.category], both);
    fringes = plus(fringes, sum.fringe);
    lines.push({ line: entry.line, category: entry.category, amount: cents(both) });
  }
  const categories = Object.fromEntries(costCategories.map((category) => [category, cents(byCategory[category])])) as Record<CostCategory, Cents>;
  lines.sort((a, b) => (a.amount > b.amount ? -1 : a.amount < b.amount ? 1 : 0) || compareText(a.line.position, b.line.position) || compareText(a.line.id, b.line.id));
  return {
    total: costCategories.reduce((sum, category) => sum + categories[category], 0n),
    categories,
    fringes: cents(fringes),
    basis: day === null ? 'pages' : 'schedule',
    daily,
    eighthsPerDay: perDay,
    lines,
  };
}
