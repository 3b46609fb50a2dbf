/**
 * The cost-per-scene report: every scene's estimate as a table for the screen and the PDF, and a
 * CSV variant with one plain money column per category. Scenes keep their order or go by cost,
 * largest first; a sum row closes the table and a footnote says how the estimate was made.
 */
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { ReportColumn, ReportTable } from '../../export/csv';
import { eighthsPluralCount, formatEighths } from '../../screenplay/pageMeasures';
import type { BoardScript } from '../schedule/board';
import { budgetTotals } from './budgetMath';
import { csvMoney, formatDecimal, formatMoney, type Cents } from './money';
import { costCategories, effectiveEighthsPerDay, estimateSceneCost, type CostCategory, type SceneCost, type SceneFacts } from './sceneCost';
import { useSceneCostModel, type SceneCostModel } from './sceneCostModel';

export const costReportKind = 'sceneCost';
export const costReportOrders = ['scenes', 'cost'] as const;
export type CostReportOrder = (typeof costReportOrders)[number];

export type CostReportLabels = { t: (key: string, values?: Record<string, unknown>) => string; locale: string };

export type CostReport = { table: ReportTable; csv: ReportTable };

type Row = { scene: SceneFacts; cost: SceneCost };

/** The scenes of the report: those of the open screenplay when one is open, else all of the project. */
export function costRows(model: SceneCostModel, openDocumentId: string | null, order: CostReportOrder): Row[] {
  const scenes = openDocumentId === null ? model.scenes : model.scenes.filter((scene) => scene.documentId === openDocumentId);
  const rows = scenes.map((scene) => ({ scene, cost: estimateSceneCost(model.plan, model.index, scene, model.assumptions.settings, { lines: false }) }));
  // Array sort is stable: equal totals keep the scene order.
  if (order === 'cost') rows.sort((a, b) => (a.cost.total > b.cost.total ? -1 : a.cost.total < b.cost.total ? 1 : 0));
  return rows;
}

const zeroCategories = (): Record<CostCategory, Cents> => ({ cast: 0n, days: 0n, elements: 0n, place: 0n, night: 0n });

export function buildCostReport(model: SceneCostModel, rows: readonly Row[], subtitle: string, { t, locale }: CostReportLabels): CostReport {
  const currency = model.budget?.currency ?? 'EUR';
  const money = (cents: Cents) => formatMoney(cents, currency, locale);
  const part = (category: CostCategory) => t(`sceneCost.report.parts.${category}`);
  const sceneText = (scene: SceneFacts) => {
    const place = scene.location.trim() || t('reports.noLocation');
    const time = scene.time.trim();
    return time === '' ? place : `${place} – ${time}`;
  };
  const dayText = (row: Row) => (row.cost.basis === 'pages' ? t('sceneCost.report.byPages') : String(row.scene.day));
  const parts = (categories: Record<CostCategory, Cents>) =>
    costCategories
      .filter((category) => categories[category] > 0n)
      .map((category) => `${part(category)} ${money(categories[category])}`)
      .join(' · ');

  const sums = zeroCategories();
  let eighths = 0;
  let total = 0n;
  for (const { scene, cost } of rows) {
    eighths += Math.max(0, scene.eighths);
    total += cost.total;
    for (const category of costCategories) sums[category] += cost.categories[category];
  }

  const notes = [t('sceneCost.report.footnote.base')];
  if (model.plan.unrelated.amount > 0n) notes.push(t('sceneCost.report.footnote.unrelated', { amount: money(model.plan.unrelated.amount) }));
  if (rows.some((row) => row.cost.basis === 'pages')) {
    const perDay = effectiveEighthsPerDay(model.index, model.assumptions.settings);
    notes.push(t('sceneCost.report.footnote.pages', { pages: formatEighths(perDay), count: eighthsPluralCount(perDay) }));
  }
  if (rows.some((row) => row.cost.categories.night > 0n))
    notes.push(t('sceneCost.report.footnote.night', { percent: formatDecimal(model.assumptions.settings.nightPercent, locale) }));
  const footnote = notes.join(' ');

  const column = (key: string, shape: Omit<ReportColumn, 'title'>): ReportColumn => ({ title: t(`sceneCost.report.columns.${key}`), ...shape });
  const title = t('sceneCost.report.title');
  const lead = (row: Row) => [row.scene.number, sceneText(row.scene), formatEighths(Math.max(0, row.scene.eighths)), dayText(row)];
  const strongRows = rows.length === 0 ? [] : [rows.length];

  const table: ReportTable = {
    kind: costReportKind,
    title,
    subtitle,
    columns: [
      column('number', { width: 6 }),
      column('scene', { flex: 3 }),
      column('length', { width: 6, align: 'right' }),
      column('day', { width: 8 }),
      column('parts', { flex: 4 }),
      column('total', { width: 13, align: 'right' }),
    ],
    rows: [...rows.map((row) => [...lead(row), parts(row.cost.categories), money(row.cost.total)])],
    strongRows,
    footnote,
  };
  // Scenes off the schedule are estimated by pages, so the sum can pass the budget: the row says so.
  const budgetTotal = model.budget === null ? null : budgetTotals(model.budget, model.index.context, model.fringes ?? undefined).total;
  const sumLabel = budgetTotal !== null && total > budgetTotal ? t('sceneCost.report.sumAboveBudget', { budget: money(budgetTotal) }) : t('sceneCost.report.sum');
  if (rows.length > 0) table.rows.push(['', sumLabel, formatEighths(eighths), '', parts(sums), money(total)]);

  const plain = (cents: Cents) => csvMoney(cents, locale);
  const withCurrency = (name: string): ReportColumn => ({ title: t('sceneCost.report.withCurrency', { name, currency }), align: 'right' });
  const csv: ReportTable = {
    kind: costReportKind,
    title,
    subtitle,
    columns: [
      ...table.columns.slice(0, 4),
      ...costCategories.map((category) => withCurrency(part(category))),
      withCurrency(t('sceneCost.report.columns.total')),
    ],
    rows: rows.map((row) => [...lead(row), ...costCategories.map((category) => plain(row.cost.categories[category])), plain(row.cost.total)]),
    strongRows,
    footnote,
  };
  if (rows.length > 0) csv.rows.push(['', sumLabel, formatEighths(eighths), '', ...costCategories.map((category) => plain(sums[category])), plain(total)]);
  return { table, csv };
}

/** Where the report's scenes come from: the project's screenplays and the one open in the editor, if any. */
export type CostReportScope = { projectId: string | null; scripts: readonly BoardScript[]; ready: boolean; openDocumentId: string | null };

export type CostReportState = CostReport & { model: SceneCostModel; loading: boolean; noBudget: boolean };

/** The report over the scope; nothing is loaded while it is not enabled. */
export function useCostReport(enabled: boolean, subtitle: string, order: CostReportOrder, scope: CostReportScope): CostReportState {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const model = useSceneCostModel(enabled, scope.projectId, scope.scripts, scope.ready, locale);
  const noBudget = model.budget !== null && model.budget.accounts.length === 0;
  const withRows = enabled && !model.loading && !noBudget;
  const report = useMemo(
    () => buildCostReport(model, withRows ? costRows(model, scope.openDocumentId, order) : [], subtitle, { t: (key, values) => t(key, values), locale }),
    [model, withRows, scope.openDocumentId, order, subtitle, t, locale],
  );
  return { ...report, model, loading: enabled && model.loading, noBudget };
}
