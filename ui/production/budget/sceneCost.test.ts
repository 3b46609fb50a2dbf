import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { budgetLine, sceneFacts } from '../testing/budgetFixture';
import { emptyFringeSet, type BudgetData, type BudgetLine, type FringeSet } from './budgetData';
import {
  buildCostPlan,
  buildSceneCostIndex,
  defaultSceneCostAssumptions,
  effectiveEighthsPerDay,
  estimateSceneCost,
  readSceneCostAssumptions,
  sceneCostAssumptionsMapName,
  sceneCostLimits,
  sceneCostPlacesMapName,
  sceneCostWagesMapName,
  setEighthsPerDay,
  setNightPercent,
  setPlace,
  setWage,
  type SceneCostAssignments,
  type SceneFacts,
} from './sceneCost';

const line = budgetLine;
const budget = (...lines: BudgetLine[]): BudgetData => ({ currency: 'EUR', contingency: 10, accounts: [{ id: 'a1', number: '1', name: '', position: 'i' }], lines });
const scene = sceneFacts;
const noAssignments: SceneCostAssignments = { places: new Map(), wages: new Map() };
const settings = defaultSceneCostAssumptions.settings;

function estimate(data: BudgetData, scenes: SceneFacts[], dayCount: number, at: number, options: { assignments?: SceneCostAssignments; fringes?: FringeSet; nightPercent?: number; eighthsPerDay?: number | null } = {}) {
  const index = buildSceneCostIndex(scenes, dayCount);
  const plan = buildCostPlan(data, index.context, { fringes: options.fringes ?? emptyFringeSet, assignments: options.assignments ?? noAssignments, resolveElement: (id) => id });
  const used = { eighthsPerDay: options.eighthsPerDay ?? settings.eighthsPerDay, nightPercent: options.nightPercent ?? settings.nightPercent };
  const cost = estimateSceneCost(plan, index, scenes[at]!, used);
  // Reports estimate without the per-line list, from each list's sums: the figures must not differ.
  expect(estimateSceneCost(plan, index, scenes[at]!, used, { lines: false })).toEqual({ ...cost, lines: [] });
  return { cost, plan, index };
}

describe('spreading the budget over the scenes', () => {
  const camera = line({ description: 'Kamerapaket', rate: 50_000, source: { kind: 'shootingDays' } });

  it('charges a scheduled scene its part of its day', () => {
    const scenes = [scene('s1', { eighths: 4, day: 3 }), scene('s2', { eighths: 12, day: 3 })];
    const { cost } = estimate(budget(camera), scenes, 10, 0);
    expect(cost).toMatchObject({ total: 12_500n, basis: 'schedule', daily: true, categories: { days: 12_500n, cast: 0n, elements: 0n, place: 0n, night: 0n } });
    expect(cost.lines).toEqual([{ line: camera, category: 'days', amount: 12_500n }]);
  });

  it('charges an unscheduled scene its part of a standard day of five pages', () => {
    const { cost } = estimate(budget(camera), [scene('s1', { eighths: 4 })], 10, 0);
    expect(cost).toMatchObject({ total: 5000n, basis: 'pages', eighthsPerDay: 40 });
  });

  it('charges a role line with no days yet by count and rate', () => {
    const role = line({ id: 'r', count: 2, rate: 30_000, source: { kind: 'roleDays', role: 'ANNA' } });
    const { cost, plan } = estimate(budget(role), [scene('s1', { eighths: 10, roles: ['ANNA', 'ANNA'] }), scene('s2', { eighths: 10, day: 1 })], 1, 0);
    expect(plan.byRole.get('ANNA')?.[0]?.amount).toBe(0n);
    // 60,000 × 10 ÷ 10 (the average of the one scheduled day).
    expect(cost).toMatchObject({ total: 60_000n, categories: { cast: 60_000n }, eighthsPerDay: 10 });
  });

  it.each([
    ['3 : 1 by length', [3, 1], [75_000n, 25_000n]],
    ['equally when all scenes have no length', [0, 0], [50_000n, 50_000n]],
  ])('shares a location rent %s', (_name, lengths, shares) => {
    const rent = line({ id: 'rent', rate: 100_000, quantity: 1 });
    const scenes = lengths.map((eighths, at) => scene(`s${at}`, { eighths, place: 'KÜCHE' }));
    const assignments = { places: new Map([['rent', 'KÜCHE']]), wages: new Map() };
    expect(scenes.map((_, at) => estimate(budget(rent), scenes, 0, at, { assignments }).cost.categories.place)).toEqual(shares);
  });

  it('adds the night premium on pay lines only, never on fringes', () => {
    const pay = line({ id: 'pay', rate: 10_000, element: 'e1' });
    const fringes: FringeSet = { fringes: [{ id: 'f', name: '', kind: 'percent', percent: 20, amount: 0, cap: null, position: 'i' }], lines: new Map([['pay', new Set(['f'])]]), accounts: new Map() };
    const scenes = [scene('s1', { night: true, elements: ['e1'] })];
    const withFringe = estimate(budget(pay), scenes, 0, 0, { fringes }).cost;
    expect(withFringe).toMatchObject({ total: 14_500n, fringes: 2000n, categories: { elements: 12_000n, night: 2500n } });
    const unpaid = estimate(budget(pay), scenes, 0, 0, { fringes, assignments: { places: new Map(), wages: new Map([['pay', false]]) } }).cost;
    expect(unpaid.categories.night).toBe(0n);
    // Without a fringe or a role a line is pay only when marked so.
    expect(estimate(budget(pay), scenes, 0, 0).cost.categories.night).toBe(0n);
    expect(estimate(budget(pay), scenes, 0, 0, { assignments: { places: new Map(), wages: new Map([['pay', true]]) }, nightPercent: 12.5 }).cost.categories.night).toBe(1250n);
  });

  it('spreads a line with a place over the place even when its quantity comes from a role', () => {
    const both = line({ id: 'both', rate: 8000, source: { kind: 'roleDays', role: 'ANNA' } });
    const scenes = [scene('s1', { roles: ['ANNA'], place: 'FLUR', day: 1 }), scene('s2', { roles: ['ANNA'], day: 2 })];
    const { plan, cost } = estimate(budget(both), scenes, 2, 0, { assignments: { places: new Map([['both', 'FLUR']]), wages: new Map() } });
    expect(plan.byPlace.get('FLUR')).toHaveLength(1);
    expect(plan.byRole.size).toBe(0);
    // ANNA works two days, so the line is 16,000, all of it at the one scene in the FLUR.
    expect(cost.categories).toMatchObject({ place: 16_000n, cast: 0n });
  });

  it('leaves out lines worth nothing and counts untargeted lines as unrelated', () => {
    const { plan } = estimate(budget(line({ id: 'free', source: { kind: 'shootingDays' } }), line({ id: 'misc', rate: 0 }), line({ id: 'insurance', rate: 70_000 }), line({ id: 'gone', account: 'x', rate: 5 })), [scene('s1')], 3, 0);
    expect(plan.everyDay).toEqual([]);
    expect(plan.unrelated).toEqual({ lines: 2, amount: 70_000n });
  });

  it('charges element lines by the days the element is needed, or by all scenes that need it', () => {
    const daily = line({ id: 'car', rate: 20_000, source: { kind: 'elementDays', element: 'e1' } });
    const once = line({ id: 'hat', rate: 9000, element: 'e2' });
    const scenes = [
      scene('s1', { eighths: 2, day: 1, elements: ['e1', 'e2'] }),
      scene('s2', { eighths: 6, day: 1, elements: ['e1'] }),
      scene('s3', { eighths: 4, day: 2, elements: ['e2'] }),
    ];
    // The car is on day 1 only: 20,000 for that day, a quarter to s1; the hat by length over all its scenes, 2 of 6.
    const { cost } = estimate(budget(daily, once), scenes, 2, 0);
    expect(cost.categories.elements).toBe(5000n + 3000n);
    expect(cost.lines.map((entry) => [entry.line.id, entry.amount])).toEqual([
      ['car', 5000n],
      ['hat', 3000n],
    ]);
  });

  it('uses the set eighths per day, else the average scheduled day, else 40', () => {
    const scenes = [scene('s1', { eighths: 10, day: 1 }), scene('s2', { eighths: 5, day: 2 }), scene('s3', { eighths: 0, day: 3 })];
    const index = buildSceneCostIndex(scenes, 3);
    expect(index.averageDay).toBe(8);
    expect(effectiveEighthsPerDay(index, { eighthsPerDay: 24, nightPercent: 25 })).toBe(24);
    expect(effectiveEighthsPerDay(index, { eighthsPerDay: null, nightPercent: 25 })).toBe(8);
    expect(effectiveEighthsPerDay(buildSceneCostIndex([], 0), { eighthsPerDay: null, nightPercent: 25 })).toBe(40);
    expect([...index.context.roleDays]).toEqual([]);
  });

  it('keeps shares exact: thirds of a cent add up before the one rounding', () => {
    // 100 cents over three equal scenes of one day: each 33.33…, rounded once.
    const crew = line({ id: 'crew', rate: 100, source: { kind: 'shootingDays' } });
    const scenes = [scene('a', { eighths: 1, day: 1 }), scene('b', { eighths: 1, day: 1 }), scene('c', { eighths: 1, day: 1 })];
    expect(scenes.map((_, at) => estimate(budget(crew), scenes, 1, at).cost.total)).toEqual([33n, 33n, 33n]);
  });

  it('matches a plain rational sum for lines spread over every day', () => {
    fc.assert(
      fc.property(
        fc.array(fc.record({ count: fc.integer({ min: 0, max: 50 }), rate: fc.integer({ min: 0, max: 10_000_000 }) }), { minLength: 1, maxLength: 6 }),
        fc.array(fc.record({ eighths: fc.integer({ min: 0, max: 40 }), day: fc.integer({ min: 1, max: 4 }) }), { minLength: 1, maxLength: 8 }),
        (lines, placed) => {
          const data = budget(...lines.map((made, at) => line({ id: `l${at}`, ...made, source: { kind: 'shootingDays' } })));
          const scenes = placed.map((made, at) => scene(`s${at}`, made));
          const days = new Set(placed.map((made) => made.day)).size;
          // Days are numbered 1–4, so days beyond the count hold scenes that are not scheduled.
          const dayCount = 4;
          const { cost, index } = estimate(data, scenes, dayCount, 0);
          const first = placed[0]!;
          const dayEighths = placed.filter((made) => made.day === first.day).reduce((sum, made) => sum + made.eighths, 0);
          const dayScenes = placed.filter((made) => made.day === first.day).length;
          // Each line costs count × rate × 4 days; a day is a quarter of it; the scene's share of its day.
          let numerator = 0n;
          for (const made of lines) numerator += BigInt(made.count * made.rate);
          const [shareN, shareD] = dayEighths > 0 ? [BigInt(first.eighths), BigInt(dayEighths)] : [1n, BigInt(dayScenes)];
          const expected = (2n * numerator * shareN + shareD) / (2n * shareD);
          expect(cost.total).toBe(expected);
          expect(index.days.size).toBe(days);
        },
      ),
      { numRuns: 200 },
    );
  });
});

describe('the assumptions in the project document', () => {
  it.each([
    [{}, null, 25],
    [{ eighthsPerDay: 0.4, nightPercent: 12.345 }, null, 12.35],
    [{ eighthsPerDay: 1000, nightPercent: 300 }, 400, 200],
    [{ eighthsPerDay: 23.5, nightPercent: -1 }, 24, 0],
    [{ eighthsPerDay: '30', nightPercent: '10' }, null, 25],
    [{ eighthsPerDay: Number.POSITIVE_INFINITY, nightPercent: Number.NaN }, null, 25],
  ])('%j reads as %s eighths per day and %s % at night', (stored, eighthsPerDay, nightPercent) => {
    const doc = new Y.Doc();
    for (const [key, value] of Object.entries(stored)) doc.getMap(sceneCostAssumptionsMapName).set(key, value);
    expect(readSceneCostAssumptions(doc).settings).toEqual({ eighthsPerDay, nightPercent });
  });

  it('reads places and wages leniently and writes them up to the limit', () => {
    const doc = new Y.Doc();
    const places = doc.getMap(sceneCostPlacesMapName);
    places.set('l1', '  KÜCHE  ');
    places.set('l2', '   ');
    places.set('l3', 7);
    places.set('x'.repeat(65), 'FLUR');
    places.set('l4', 'P'.repeat(250));
    const wages = doc.getMap(sceneCostWagesMapName);
    wages.set('l1', true);
    wages.set('l2', 'true');
    wages.set('l3', false);
    const read = readSceneCostAssumptions(doc).assignments;
    expect(read.places).toEqual(
      new Map([
        ['l1', 'KÜCHE'],
        ['l4', 'P'.repeat(200)],
      ]),
    );
    expect(read.wages).toEqual(
      new Map([
        ['l1', true],
        ['l3', false],
      ]),
    );

    setEighthsPerDay(doc, 32);
    setNightPercent(doc, 50);
    expect(readSceneCostAssumptions(doc).settings).toEqual({ eighthsPerDay: 32, nightPercent: 50 });
    setEighthsPerDay(doc, 0);
    setNightPercent(doc, null);
    expect(doc.getMap(sceneCostAssumptionsMapName).size).toBe(0);

    setPlace(doc, 'l1', null);
    setWage(doc, '', true);
    setWage(doc, 'l9', true);
    expect(places.has('l1')).toBe(false);
    expect(wages.get('l9')).toBe(true);
    doc.transact(() => {
      for (let i = wages.size; i < sceneCostLimits.entries; i += 1) wages.set(`w${i}`, true);
    });
    setWage(doc, 'over', true);
    setWage(doc, 'l3', true);
    expect([wages.has('over'), wages.get('l3')]).toEqual([false, true]);
  });
});
