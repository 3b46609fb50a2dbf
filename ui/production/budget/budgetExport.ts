/**
 * The budget as a table for spreadsheet programs and as a landscape document: accounts with
 * their lines and the fringes charged in them, the summary, and the fringes on their own. Both
 * come from the same rows; only the number formats differ.
 */
import type { ReportColumn, ReportTable } from '../../export/csv';
import type { PrintBlock, PrintDocument } from '../../export/printed';
import type { BoardLabels } from '../schedule/board';
import type { BudgetData, Fringe, FringeSet } from './budgetData';
import { budgetQuantity, fringeTotals, lineAmount, linesOfAccount, sortedAccounts, type BudgetContext, type BudgetTotals } from './budgetMath';
import { csvDecimal, csvMoney, formatDecimal, formatMoney, signedMoney, type Cents } from './money';

export type BudgetSheet = { data: BudgetData; context: BudgetContext; fringeSet: FringeSet; totals: BudgetTotals };

type Formats = { money: (cents: Cents) => string; decimal: (value: number) => string };

const screenFormats = (sheet: BudgetSheet, locale: string): Formats => ({
  money: (cents) => formatMoney(cents, sheet.data.currency, locale),
  decimal: (value) => formatDecimal(value, locale),
});
const csvFormats = (locale: string): Formats => ({ money: (cents) => csvMoney(cents, locale), decimal: (value) => csvDecimal(value, locale) });

export const fringeName = (fringe: Fringe, labels: BoardLabels): string => fringe.name || labels.t('fringes.newName');

/** The line's display number: its account's number, ".", its place among the account's lines. */
export const lineNumber = (accountNumber: string, place: number): string => `${accountNumber}.${place}`;

type AccountRows = { heading: string; row: string[]; lines: string[][]; planned: Cents; actual: Cents };

function accountRows(sheet: BudgetSheet, labels: BoardLabels, formats: Formats, withActuals: boolean): AccountRows[] {
  const { data, context, fringeSet, totals } = sheet;
  const { t } = labels;
  const { money, decimal } = formats;
  return sortedAccounts(data).map((account) => {
    const planned = totals.accounts.get(account.id) ?? 0n;
    const actual = totals.actuals.get(account.id) ?? 0n;
    const tail = (amount: Cents, spent: Cents | null) => (withActuals ? [money(amount), spent === null ? '' : money(spent), spent === null ? '' : signedMoney(spent - amount, money)] : [money(amount)]);
    const lines = linesOfAccount(data, account.id).map((line, at) => {
      const amount = lineAmount(line, context);
      const cells = [lineNumber(account.number, at + 1), line.description, decimal(line.count), decimal(budgetQuantity(line, context)), t(`budget.units.${line.unit}`), money(BigInt(line.rate))];
      return [...cells, ...tail(amount, line.actual === null ? null : BigInt(line.actual))];
    });
    const sums = totals.fringeSums.get(account.id);
    for (const fringe of fringeSet.fringes) {
      const sum = sums?.get(fringe.id);
      if (sum === undefined) continue;
      lines.push(['', t('fringes.row', { name: fringeName(fringe, labels) }), '', '', '', '', ...tail(sum.amount, withActuals ? sum.actual : null)]);
    }
    return {
      heading: [account.number, account.name].join(' ').trim(),
      row: [account.number, account.name, '', '', '', '', ...tail(planned, actual)],
      lines,
      planned,
      actual,
    };
  });
}

/** The summary's label and amount pairs, in their order. */
function summary(sheet: BudgetSheet, labels: BoardLabels, formats: Formats, withActuals: boolean): [string, string][] {
  const { totals, data, fringeSet } = sheet;
  const { t, locale } = labels;
  const entries: [string, string][] = [];
  if (fringeSet.fringes.length > 0) {
    entries.push([t('fringes.lines'), formats.money(totals.subtotal - totals.fringes.amount)], [t('fringes.total'), formats.money(totals.fringes.amount)]);
  }
  entries.push(
    [t('budget.subtotal'), formats.money(totals.subtotal)],
    [t('budget.contingencyOf', { percent: formatDecimal(data.contingency, locale) }), formats.money(totals.contingency)],
    [t('budget.total'), formats.money(totals.total)],
  );
  if (withActuals) entries.push([t('budget.spent'), formats.money(totals.actual)], [t('budget.remaining'), formats.money(totals.remaining)]);
  return entries;
}

function fringeRows(sheet: BudgetSheet, labels: BoardLabels, formats: Formats, withActuals: boolean, rate: (fringe: Fringe) => string): string[][] {
  const sums = fringeTotals(sheet.totals);
  return sheet.fringeSet.fringes.map((fringe) => {
    const sum = sums.get(fringe.id) ?? { amount: 0n, actual: 0n };
    const cells = [fringeName(fringe, labels), labels.t(`fringes.kinds.${fringe.kind}`), rate(fringe), fringe.cap === null ? '' : formats.money(BigInt(fringe.cap)), formats.money(sum.amount)];
    return withActuals ? [...cells, formats.money(sum.actual)] : cells;
  });
}

/** The CSV rows; the actual and variance columns appear when any line has an actual. */
export function budgetCsvRows(sheet: BudgetSheet, labels: BoardLabels): string[][] {
  const { t, locale } = labels;
  const withActuals = sheet.totals.hasActuals;
  const formats = csvFormats(locale);
  const currency = sheet.data.currency;
  const ofCurrency = (key: string) => `${t(key)} (${currency})`;
  const rows: string[][] = [
    [
      t('budget.columns.number'),
      t('budget.columns.description'),
      t('budget.columns.count'),
      t('budget.columns.quantity'),
      t('budget.columns.unit'),
      ofCurrency('budget.columns.rate'),
      ofCurrency('budget.columns.amount'),
      ...(withActuals ? [ofCurrency('budget.columns.actual'), ofCurrency('budget.columns.variance')] : []),
    ],
  ];
  for (const account of accountRows(sheet, labels, formats, withActuals)) rows.push(account.row, ...account.lines);
  for (const [label, value] of summary(sheet, labels, formats, withActuals)) rows.push(['', label, '', '', '', '', value, ...(withActuals ? ['', ''] : [])]);
  if (sheet.fringeSet.fringes.length > 0) {
    rows.push(
      [],
      [
        t('fringes.columns.name'),
        t('fringes.columns.kind'),
        t('fringes.columns.rate'),
        ofCurrency('fringes.columns.cap'),
        ofCurrency('budget.columns.amount'),
        ...(withActuals ? [ofCurrency('budget.columns.actual')] : []),
      ],
      ...fringeRows(sheet, labels, formats, withActuals, (fringe) => (fringe.kind === 'percent' ? csvDecimal(fringe.percent, locale) : formats.money(BigInt(fringe.amount)))),
    );
  }
  return rows;
}

const right = (title: string, width: number): ReportColumn => ({ title, width, align: 'right' });
const descriptionWidth = 24;

export function budgetPrintDocument(sheet: BudgetSheet, labels: BoardLabels, subtitle: string): PrintDocument {
  const { t, locale } = labels;
  const withActuals = sheet.totals.hasActuals;
  const formats = screenFormats(sheet, locale);
  const columns: ReportColumn[] = [
    { title: t('budget.columns.number'), width: 8 },
    // Beside the money columns a description keeps room to be read; the page takes smaller type for it.
    { title: t('budget.columns.description'), flex: 4, minWidth: descriptionWidth },
    right(t('budget.columns.count'), 6),
    right(t('budget.columns.quantity'), 6),
    { title: t('budget.columns.unit'), width: 9 },
    right(t('budget.columns.rate'), withActuals ? 13 : 14),
    right(t('budget.columns.amount'), withActuals ? 13 : 15),
    ...(withActuals ? [right(t('budget.columns.actual'), 13), right(t('budget.columns.variance'), 13)] : []),
  ];
  const blocks: PrintBlock[] = [];
  for (const account of accountRows(sheet, labels, formats, withActuals)) {
    const [number = '', name = ''] = account.row;
    const spent = withActuals ? ` (${t('budget.columns.actual')} ${formats.money(account.actual)})` : '';
    blocks.push({ kind: 'heading', text: `${number}  ${name} – ${formats.money(account.planned)}${spent}` });
    if (account.lines.length > 0) blocks.push({ kind: 'table', columns, rows: account.lines });
  }
  blocks.push({ kind: 'rule' }, { kind: 'fields', entries: summary(sheet, labels, formats, withActuals) });
  if (sheet.fringeSet.fringes.length > 0) {
    const fringeColumns: ReportColumn[] = [
      { title: t('fringes.columns.name'), flex: 1 },
      { title: t('fringes.columns.kind'), width: 14 },
      right(t('fringes.columns.rate'), 18),
      right(t('fringes.columns.cap'), 14),
      right(t('budget.columns.amount'), 14),
      ...(withActuals ? [right(t('budget.columns.actual'), 14)] : []),
    ];
    const rate = (fringe: Fringe) =>
      fringe.kind === 'percent' ? t('fringes.percent', { percent: formatDecimal(fringe.percent, locale) }) : t('fringes.perUnit', { amount: formats.money(BigInt(fringe.amount)) });
    blocks.push({ kind: 'heading', text: t('fringes.title') }, { kind: 'table', columns: fringeColumns, rows: fringeRows(sheet, labels, formats, withActuals, rate) });
  }
  return { title: t('budget.title'), subtitle, blocks };
}

/** The CSV rows as a table whose first row is its header, for the shared export functions. */
export function budgetTable(sheet: BudgetSheet, labels: BoardLabels, subtitle: string): ReportTable {
  const [header = [], ...rows] = budgetCsvRows(sheet, labels);
  return { kind: 'budget', title: labels.t('budget.title'), subtitle, columns: header.map((title) => ({ title })), rows };
}
