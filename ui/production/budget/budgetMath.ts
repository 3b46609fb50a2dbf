/**
 * Budget arithmetic: quantities from the schedule, line amounts, fringes, account totals with
 * contingency and actual costs, and the display order. Every amount is exact: stored numbers are
 * taken as the decimals they spell and each product is rounded once, halves up, to a whole cent.
 */
import { dayOutOfDays, type Board, type BoardDay, type StripItem } from '../schedule/board';
import type { SceneItem } from '../breakdown/catalog';
import type { BudgetAccount, BudgetData, BudgetLine, Fringe, FringeSet } from './budgetData';
import { emptyFringeSet } from './budgetData';
import { decimalOf, pow10, roundHalfUp, roundedProduct, scaledUnits, type Cents } from './money';

/** What the schedule says for lines whose quantity comes from it. */
export type BudgetContext = {
  shootingDays: number;
  roleDays: ReadonlyMap<string, number>;
  elementDays: ReadonlyMap<string, number>;
};

export const emptyBudgetContext: BudgetContext = { shootingDays: 0, roleDays: new Map(), elementDays: new Map() };

export type FringePart = { fringe: Fringe; amount: Cents; actual: Cents | null };
export type FringeSum = { amount: Cents; actual: Cents };

export type BudgetTotals = {
  accounts: Map<string, Cents>;
  subtotal: Cents;
  contingency: Cents;
  total: Cents;
  actuals: Map<string, Cents>;
  actual: Cents;
  remaining: Cents;
  hasActuals: boolean;
  fringes: FringeSum;
  fringeSums: Map<string, Map<string, FringeSum>>;
};

export function budgetQuantity(line: BudgetLine, context: BudgetContext): number {
  const source = line.source;
  if (source === null) return line.quantity;
  switch (source.kind) {
    case 'shootingDays':
      return context.shootingDays;
    case 'roleDays':
      return context.roleDays.get(source.role) ?? 0;
    case 'elementDays':
      return context.elementDays.get(source.element) ?? 0;
  }
}

export const lineAmount = (line: BudgetLine, context: BudgetContext): Cents => roundedProduct([line.count, budgetQuantity(line, context), line.rate]);

/** Actual minus planned (above 0: over budget), or null while the line has no actual. */
export const lineVariance = (line: BudgetLine, context: BudgetContext): Cents | null =>
  line.actual === null ? null : BigInt(line.actual) - lineAmount(line, context);

export function fringeAmount(fringe: Fringe, base: Cents, count: number, quantity: number): Cents {
  let amount: Cents;
  if (fringe.kind === 'percent') {
    if (base <= 0n || fringe.percent <= 0) return 0n;
    amount = roundHalfUp(base * scaledUnits(decimalOf(fringe.percent), 3), 100_000n);
  } else {
    if (count <= 0 || quantity <= 0 || fringe.amount <= 0) return 0n;
    const units = scaledUnits(decimalOf(count), 4) * scaledUnits(decimalOf(quantity), 4) * BigInt(Math.round(fringe.amount));
    amount = roundHalfUp(units, 100_000_000n);
  }
  if (fringe.cap !== null && BigInt(fringe.cap) < amount) return BigInt(fringe.cap);
  return amount;
}

/** The fringes linked to the line or its account, each once, in the set's order. */
export function lineFringes(fringeSet: FringeSet, line: BudgetLine, amount: Cents, quantity: number): FringePart[] {
  const ofLine = fringeSet.lines.get(line.id);
  const ofAccount = fringeSet.accounts.get(line.account);
  if (ofLine === undefined && ofAccount === undefined) return [];
  const parts: FringePart[] = [];
  for (const fringe of fringeSet.fringes) {
    if (!ofLine?.has(fringe.id) && !ofAccount?.has(fringe.id)) continue;
    parts.push({
      fringe,
      amount: fringeAmount(fringe, amount, line.count, quantity),
      actual: line.actual === null ? null : fringeAmount(fringe, BigInt(line.actual), line.count, quantity),
    });
  }
  return parts;
}

const add = (map: Map<string, Cents>, key: string, value: Cents) => map.set(key, (map.get(key) ?? 0n) + value);

/** The contingency charged on a subtotal: subtotal × percent ÷ 100, rounded once. */
export function contingencyOf(subtotal: Cents, percent: number): Cents {
  const exact = decimalOf(percent);
  return roundHalfUp(subtotal * exact.units, 100n * pow10(exact.scale));
}

export function budgetTotals(data: BudgetData, context: BudgetContext, fringeSet: FringeSet = emptyFringeSet): BudgetTotals {
  const accounts = new Map<string, Cents>();
  const actuals = new Map<string, Cents>();
  for (const account of data.accounts) {
    accounts.set(account.id, 0n);
    actuals.set(account.id, 0n);
  }
  const fringes: FringeSum = { amount: 0n, actual: 0n };
  const fringeSums = new Map<string, Map<string, FringeSum>>();
  let hasActuals = false;
  for (const line of data.lines) {
    if (!accounts.has(line.account)) continue;
    const quantity = budgetQuantity(line, context);
    const amount = roundedProduct([line.count, quantity, line.rate]);
    add(accounts, line.account, amount);
    if (line.actual !== null) {
      hasActuals = true;
      add(actuals, line.account, BigInt(line.actual));
    }
    for (const part of lineFringes(fringeSet, line, amount, quantity)) {
      add(accounts, line.account, part.amount);
      fringes.amount += part.amount;
      let sums = fringeSums.get(line.account);
      if (sums === undefined) {
        sums = new Map();
        fringeSums.set(line.account, sums);
      }
      let sum = sums.get(part.fringe.id);
      if (sum === undefined) {
        sum = { amount: 0n, actual: 0n };
        sums.set(part.fringe.id, sum);
      }
      sum.amount += part.amount;
      sum.actual += part.actual ?? 0n;
      if (part.actual !== null) {
        add(actuals, line.account, part.actual);
        fringes.actual += part.actual;
      }
    }
  }
  let subtotal = 0n;
  for (const value of accounts.values()) subtotal += value;
  let actual = 0n;
  for (const value of actuals.values()) actual += value;
  const contingency = contingencyOf(subtotal, data.contingency);
  const total = subtotal + contingency;
  return { accounts, subtotal, contingency, total, actuals, actual, remaining: total - actual, hasActuals, fringes, fringeSums };
}

/** Each fringe's sums over all accounts. */
export function fringeTotals(totals: BudgetTotals): Map<string, FringeSum> {
  const sums = new Map<string, FringeSum>();
  for (const ofAccount of totals.fringeSums.values()) {
    for (const [fringeId, sum] of ofAccount) {
      const known = sums.get(fringeId);
      if (known === undefined) sums.set(fringeId, { amount: sum.amount, actual: sum.actual });
      else {
        known.amount += sum.amount;
        known.actual += sum.actual;
      }
    }
  }
  return sums;
}

const numberCollator = new Intl.Collator('de', { numeric: true });
const defaultCollator = new Intl.Collator();
const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

export function sortedAccounts(data: BudgetData): BudgetAccount[] {
  return [...data.accounts].sort(
    (a, b) => numberCollator.compare(a.number, b.number) || compareText(a.position, b.position) || defaultCollator.compare(a.id, b.id),
  );
}

export function linesOfAccount(data: BudgetData, accountId: string): BudgetLine[] {
  return data.lines
    .filter((line) => line.account === accountId)
    .sort((a, b) => compareText(a.position, b.position) || compareText(a.id, b.id));
}

/** The shooting days on which each catalogue element is needed, counted once per day. */
export function elementDayCounts(days: readonly BoardDay[], itemsOf: (strip: StripItem) => readonly SceneItem[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const day of days) {
    const needed = new Set<string>();
    for (const strip of day.strips) for (const item of itemsOf(strip)) if (item.element !== null) needed.add(item.element.id);
    for (const id of needed) counts.set(id, (counts.get(id) ?? 0) + 1);
  }
  return counts;
}

/** The schedule's context for the budget: days on the board, the days each role works, the days each element is needed. */
export function scheduleContext(board: Board | null, itemsOf: (strip: StripItem) => readonly SceneItem[]): BudgetContext {
  if (board === null) return emptyBudgetContext;
  return {
    shootingDays: board.days.length,
    roleDays: new Map(dayOutOfDays(board).map((row) => [row.name, row.work])),
    elementDays: elementDayCounts(board.days, itemsOf),
  };
}
