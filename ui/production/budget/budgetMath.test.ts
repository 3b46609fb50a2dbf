import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { Board, BoardScene, StripItem } from '../schedule/board';
import type { SceneItem } from '../breakdown/catalog';
import type { BudgetData, BudgetLine, Fringe, FringeSet } from './budgetData';
import {
  budgetQuantity,
  budgetTotals,
  elementDayCounts,
  emptyBudgetContext,
  fringeAmount,
  fringeTotals,
  lineAmount,
  lineFringes,
  lineVariance,
  linesOfAccount,
  scheduleContext,
  sortedAccounts,
  type BudgetContext,
} from './budgetMath';

const line = (patch: Partial<BudgetLine> = {}): BudgetLine => ({
  id: 'l1',
  account: 'a1',
  position: 'i',
  description: '',
  count: 1,
  quantity: 1,
  unit: 'flat',
  rate: 0,
  notes: '',
  source: null,
  element: null,
  actual: null,
  ...patch,
});

const fringe = (patch: Partial<Fringe> = {}): Fringe => ({ id: 'f1', name: '', kind: 'percent', percent: 0, amount: 0, cap: null, position: 'i', ...patch });

const context: BudgetContext = { shootingDays: 20, roleDays: new Map([['ANNA', 7]]), elementDays: new Map([['e1', 3]]) };

describe('quantities and line amounts', () => {
  it.each([
    [null, 4],
    [{ kind: 'shootingDays' }, 20],
    [{ kind: 'roleDays', role: 'ANNA' }, 7],
    [{ kind: 'roleDays', role: 'Anna' }, 0],
    [{ kind: 'elementDays', element: 'e1' }, 3],
    [{ kind: 'elementDays', element: 'e9' }, 0],
  ] as const)('source %j gives %s', (source, quantity) => {
    expect(budgetQuantity(line({ quantity: 4, source }), context)).toBe(quantity);
  });

  it.each([
    [{ count: 1.5, quantity: 3, rate: 333 }, 1499n],
    [{ count: 0.7, quantity: 3, rate: 5 }, 11n],
    [{ count: 0.145, quantity: 1, rate: 100 }, 15n],
    [{ count: 2, quantity: 5, rate: 45_000, unit: 'flat' }, 450_000n],
    [{ count: 1_000_000, quantity: 1_000_000, rate: 1e13 }, 10n ** 25n],
    [{ count: 0.0001, quantity: 0.0001, rate: 50_000_000 }, 1n],
    [{ count: 3, quantity: 7, source: { kind: 'shootingDays' }, rate: 55_540 }, 3_332_400n],
  ] as const)('%j costs %s cents', (patch, amount) => {
    expect(lineAmount(line(patch), context)).toBe(amount);
  });

  it.each([
    [null, null],
    [0, -450_000n],
    [500_000, 50_000n],
  ])('actual %s varies by %s', (actual, variance) => {
    expect(lineVariance(line({ count: 2, quantity: 5, rate: 45_000, actual }), context)).toBe(variance);
  });
});

describe('fringes', () => {
  it.each([
    ['50 % of 1 cent', fringe({ percent: 50 }), 1n, 1, 1, 1n],
    ['50 % of 3 cents', fringe({ percent: 50 }), 3n, 1, 1, 2n],
    ['49.999 % of 1 cent', fringe({ percent: 49.999 }), 1n, 1, 1, 0n],
    ['21.5 % of 450,000', fringe({ percent: 21.5 }), 450_000n, 2, 5, 96_750n],
    ['capped', fringe({ percent: 21.5, cap: 50_000 }), 450_000n, 2, 5, 50_000n],
    ['cap of 0', fringe({ percent: 21.5, cap: 0 }), 450_000n, 2, 5, 0n],
    ['percent of 0', fringe({ percent: 10 }), 0n, 2, 5, 0n],
    ['percent at the limit', fringe({ percent: 100 }), 10n ** 25n, 1, 1, 10n ** 25n],
    ['flat 1250 per unit', fringe({ kind: 'flat', amount: 1250 }), 450_000n, 2, 5, 12_500n],
    ['flat ignores the base', fringe({ kind: 'flat', amount: 1250 }), 0n, 2, 5, 12_500n],
    ['flat on no days', fringe({ kind: 'flat', amount: 1250 }), 450_000n, 2, 0, 0n],
    ['flat, count to four decimals', fringe({ kind: 'flat', amount: 1_000_000 }), 0n, 0.00005, 1, 100n],
    ['flat at every limit', fringe({ kind: 'flat', amount: 1e13 }), 0n, 999_999.9999, 999_999.9999, 9_999_999_998_000_000_000_100_000n],
  ])('%s', (_name, applied, base, count, quantity, amount) => {
    expect(fringeAmount(applied, base, count, quantity)).toBe(amount);
  });

  const set = (links: { lines?: Record<string, string[]>; accounts?: Record<string, string[]> }, fringes: Fringe[]): FringeSet => ({
    fringes,
    lines: new Map(Object.entries(links.lines ?? {}).map(([id, ids]) => [id, new Set(ids)])),
    accounts: new Map(Object.entries(links.accounts ?? {}).map(([id, ids]) => [id, new Set(ids)])),
  });
  const social = fringe({ id: 'f1', percent: 20 });
  const meals = fringe({ id: 'f2', kind: 'flat', amount: 1000, position: 'r' });

  it('applies a fringe linked both ways once, in the set order, following the actual only for percent fringes', () => {
    const fringes = set({ lines: { l1: ['f2', 'f1'] }, accounts: { a1: ['f1'] } }, [social, meals]);
    const parts = lineFringes(fringes, line({ count: 2, quantity: 5, actual: 0 }), 100_000n, 5);
    expect(parts.map((part) => [part.fringe.id, part.amount, part.actual])).toEqual([
      ['f1', 20_000n, 0n],
      ['f2', 10_000n, 10_000n],
    ]);
    expect(lineFringes(fringes, line({ id: 'l9', account: 'a9' }), 100n, 1)).toEqual([]);
  });

  it('totals accounts, fringes, contingency and actuals', () => {
    const data: BudgetData = {
      currency: 'EUR',
      contingency: 10,
      accounts: [
        { id: 'a1', number: '1000', name: 'Stab', position: 'i' },
        { id: 'a2', number: '2000', name: 'Technik', position: 'r' },
      ],
      lines: [
        line({ id: 'l1', count: 2, quantity: 5, rate: 45_000, actual: 400_000 }),
        line({ id: 'l2', source: { kind: 'roleDays', role: 'ANNA' }, rate: 10_000 }),
        line({ id: 'l3', account: 'a2', rate: 99_999, actual: 0 }),
        line({ id: 'orphan', account: 'gone', rate: 1_000_000 }),
      ],
    };
    const fringes = set({ accounts: { a1: ['f1'] }, lines: { l3: ['f2'], missing: ['f1'] } }, [social, meals]);
    const totals = budgetTotals(data, context, fringes);
    // a1: 450,000 + 70,000 lines, 20 % of each as fringes; a2: 99,999 and a flat 1000.
    expect(totals.accounts).toEqual(
      new Map([
        ['a1', 520_000n + 104_000n],
        ['a2', 100_999n],
      ]),
    );
    expect(totals.subtotal).toBe(724_999n);
    expect(totals.contingency).toBe(72_500n);
    expect(totals.total).toBe(797_499n);
    expect(totals.actuals).toEqual(
      new Map([
        ['a1', 480_000n],
        ['a2', 1000n],
      ]),
    );
    expect([totals.actual, totals.remaining, totals.hasActuals]).toEqual([481_000n, 316_499n, true]);
    expect(totals.fringes).toEqual({ amount: 105_000n, actual: 81_000n });
    expect(totals.fringeSums).toEqual(
      new Map([
        ['a1', new Map([['f1', { amount: 104_000n, actual: 80_000n }]])],
        ['a2', new Map([['f2', { amount: 1000n, actual: 1000n }]])],
      ]),
    );
    expect(fringeTotals(totals)).toEqual(
      new Map([
        ['f1', { amount: 104_000n, actual: 80_000n }],
        ['f2', { amount: 1000n, actual: 1000n }],
      ]),
    );
    const plain = budgetTotals({ ...data, lines: data.lines.map((item) => ({ ...item, actual: null })) }, emptyBudgetContext);
    expect([plain.hasActuals, plain.actual, plain.fringes.amount]).toEqual([false, 0n, 0n]);
  });

  it.each([
    [10, 1_234_567n, 123_457n],
    [7.5, 1_234_567n, 92_593n],
    [0, 1_234_567n, 0n],
    [100, 5n, 5n],
    [0.001, 50_000n, 1n],
    [14.5, 100n, 15n],
  ])('contingency of %s % on %s is %s', (contingency, rate, amount) => {
    const data: BudgetData = { currency: 'EUR', contingency, accounts: [{ id: 'a1', number: '', name: '', position: 'i' }], lines: [line({ rate: Number(rate) })] };
    expect(budgetTotals(data, emptyBudgetContext).contingency).toBe(amount);
  });
});

describe('order', () => {
  it('lists accounts by number with numeric collation, then position and id, and lines by position and id', () => {
    const account = (id: string, number: string, position = 'i') => ({ id, number, name: '', position });
    const data: BudgetData = {
      currency: 'EUR',
      contingency: 10,
      accounts: [account('a', '10000'), account('b', '1000a'), account('c', '2000'), account('d', '900'), account('e', '1000', 'r'), account('f', '1000'), account('g', '')],
      lines: [line({ id: 'y', position: 'r' }), line({ id: 'x', position: 'r' }), line({ id: 'w', position: 'i' }), line({ id: 'v', account: 'b' })],
    };
    expect(sortedAccounts(data).map((item) => item.id)).toEqual(['g', 'd', 'f', 'e', 'b', 'c', 'a']);
    expect(linesOfAccount(data, 'a1').map((item) => item.id)).toEqual(['w', 'x', 'y']);
  });
});

describe('schedule context', () => {
  const scene = (key: string, cast: string[]): BoardScene => ({
    key,
    documentId: 'd',
    sceneId: key,
    number: key,
    heading: { prefix: 'INT.', setting: 'int', location: 'KÜCHE', time: 'TAG', timeCategory: 'day' },
    eighths: 8,
    cast,
  } as unknown as BoardScene);
  const strip = (key: string, cast: number[]): StripItem => ({ kind: 'scene', id: key, scene: scene(key, []), color: 'white', cast, day: 1 });
  const item = (id: string | null): SceneItem => ({
    key: id ?? 'props:hut',
    element: id === null ? null : ({ id } as SceneItem['element']),
    category: 'props',
    name: id ?? 'Hut',
    tagged: true,
    listed: false,
  });
  const items: Record<string, SceneItem[]> = { s1: [item('e1'), item('e2')], s2: [item('e1'), item(null)], s3: [item('e2')] };
  const board: Board = {
    items: [],
    days: [
      { day: 1, breakId: 'b1', date: null, strips: [strip('s1', [1]), strip('s2', [1, 2])] },
      { day: 2, breakId: 'b2', date: null, strips: [] },
      { day: 3, breakId: 'b3', date: null, strips: [strip('s3', [2])] },
    ],
    unscheduled: 0,
    cast: [
      { number: 1, name: 'ANNA' },
      { number: 2, name: 'BEN' },
      { number: 3, name: 'CLARA' },
    ],
  };

  it('counts each element once per day, roles by their work days, empty days included', () => {
    const itemsOf = (scheduled: StripItem) => items[scheduled.id] ?? [];
    expect(elementDayCounts(board.days, itemsOf)).toEqual(
      new Map([
        ['e1', 1],
        ['e2', 2],
      ]),
    );
    const built = scheduleContext(board, itemsOf);
    expect(built.shootingDays).toBe(3);
    expect(built.roleDays).toEqual(
      new Map([
        ['ANNA', 1],
        ['BEN', 2],
        ['CLARA', 0],
      ]),
    );
    expect(scheduleContext(null, itemsOf)).toBe(emptyBudgetContext);
  });
});

// A plain rational reference: every stored number as a fraction of its decimal text, one rounding.
type Ratio = { n: bigint; d: bigint };
const ratioOf = (value: number): Ratio => {
  const [mantissa = '', exponent = '0'] = String(value).split('e');
  const [whole = '', fraction = ''] = mantissa.split('.');
  let n = BigInt(whole + fraction);
  let d = 10n ** BigInt(fraction.length);
  const shift = Number(exponent);
  if (shift > 0) n *= 10n ** BigInt(shift);
  else d *= 10n ** BigInt(-shift);
  return { n, d };
};
const times = (...factors: Ratio[]): Ratio => factors.reduce((a, b) => ({ n: a.n * b.n, d: a.d * b.d }), { n: 1n, d: 1n });
const nearest = (value: Ratio): bigint => {
  const floor = value.n / value.d;
  return 2n * (value.n - floor * value.d) >= value.d ? floor + 1n : floor;
};
const toPlaces = (value: number, places: number): Ratio => ({ n: nearest(times(ratioOf(value), { n: 10n ** BigInt(places), d: 1n })), d: 10n ** BigInt(places) });

function referenceFringe(applied: Fringe, base: bigint, count: number, quantity: number): bigint {
  let amount: bigint;
  if (applied.kind === 'percent') amount = base > 0n && applied.percent > 0 ? nearest(times({ n: base, d: 100n }, toPlaces(applied.percent, 3))) : 0n;
  else amount = count > 0 && quantity > 0 && applied.amount > 0 ? nearest(times(toPlaces(count, 4), toPlaces(quantity, 4), ratioOf(applied.amount))) : 0n;
  return applied.cap !== null && BigInt(applied.cap) < amount ? BigInt(applied.cap) : amount;
}

describe('against a rational reference', () => {
  const amountLimit = 1_000_000;
  const decimal = (max: number, places: number) => fc.integer({ min: 0, max: max * 10 ** places }).map((units) => units / 10 ** places);
  const arbitraryLine = fc.record({
    account: fc.constantFrom('a1', 'a2', 'gone'),
    count: fc.oneof(decimal(amountLimit, 4), decimal(10, 3)),
    quantity: fc.oneof(decimal(amountLimit, 4), decimal(10, 2)),
    rate: fc.oneof(fc.integer({ min: 0, max: 1e13 }), fc.integer({ min: 0, max: 1000 })),
    actual: fc.option(fc.integer({ min: 0, max: 1e13 }), { nil: null }),
    roleSource: fc.boolean(),
  });
  const arbitraryFringe = fc.record({
    kind: fc.constantFrom('percent' as const, 'flat' as const),
    percent: decimal(100, 3),
    amount: fc.integer({ min: 0, max: 1e13 }),
    cap: fc.option(fc.integer({ min: 0, max: 1e9 }), { nil: null }),
  });
  const arbitraryBudget = fc.record({
    lines: fc.array(arbitraryLine, { maxLength: 12 }),
    fringes: fc.array(arbitraryFringe, { maxLength: 4 }),
    links: fc.array(fc.tuple(fc.boolean(), fc.nat(12), fc.nat(4)), { maxLength: 20 }),
    contingency: decimal(100, 2),
    roleDays: fc.nat(60),
  });

  it('line amounts, fringes and totals are exact', () => {
    fc.assert(
      fc.property(arbitraryBudget, (generated) => {
        const lines = generated.lines.map((made, at) =>
          line({ ...made, id: `l${at}`, source: made.roleSource ? { kind: 'roleDays', role: 'ANNA' } : null }),
        );
        const fringes = generated.fringes.map((made, at) => fringe({ ...made, id: `f${at}`, position: 'i' }));
        const fringeSet: FringeSet = { fringes, lines: new Map(), accounts: new Map() };
        for (const [onAccount, lineAt, fringeAt] of generated.links) {
          const fringeId = fringes[fringeAt]?.id;
          const target = onAccount ? lines[lineAt]?.account : lines[lineAt]?.id;
          if (fringeId === undefined || target === undefined) continue;
          const map = onAccount ? fringeSet.accounts : fringeSet.lines;
          map.set(target, (map.get(target) ?? new Set()).add(fringeId));
        }
        const data: BudgetData = {
          currency: 'EUR',
          contingency: generated.contingency,
          accounts: [
            { id: 'a1', number: '1', name: '', position: 'i' },
            { id: 'a2', number: '2', name: '', position: 'i' },
          ],
          lines,
        };
        const roleContext: BudgetContext = { shootingDays: 0, roleDays: new Map([['ANNA', generated.roleDays]]), elementDays: new Map() };
        let subtotal = 0n;
        let actual = 0n;
        for (const item of lines) {
          const quantity = item.source === null ? item.quantity : generated.roleDays;
          const amount = nearest(times(ratioOf(item.count), ratioOf(quantity), ratioOf(item.rate)));
          expect(lineAmount(item, roleContext)).toBe(amount);
          if (item.account === 'gone') continue;
          subtotal += amount;
          actual += BigInt(item.actual ?? 0);
          for (const applied of fringes) {
            if (!fringeSet.lines.get(item.id)?.has(applied.id) && !fringeSet.accounts.get(item.account)?.has(applied.id)) continue;
            const planned = referenceFringe(applied, amount, item.count, quantity);
            expect(fringeAmount(applied, amount, item.count, quantity)).toBe(planned);
            subtotal += planned;
            if (item.actual !== null) actual += referenceFringe(applied, BigInt(item.actual), item.count, quantity);
          }
        }
        const totals = budgetTotals(data, roleContext, fringeSet);
        const contingency = nearest(times({ n: subtotal, d: 100n }, ratioOf(generated.contingency)));
        expect([totals.subtotal, totals.contingency, totals.total, totals.actual]).toEqual([subtotal, contingency, subtotal + contingency, actual]);
      }),
      { numRuns: 300 },
    );
  });
});
