/**
 * The report measurements of the browser benchmarks beyond the plain tables: the cost per scene
 * of a generated script under a generated budget, and a report's PDF beside the script's own PDF.
 */
import { emptyCatalogLookup } from '../production/breakdown/catalog';
import type { BoardScript } from '../production/schedule/board';
import { emptyFringeSet, type BudgetAccount, type BudgetData, type BudgetLine, type QuantitySource } from '../production/budget/budgetData';
import { buildCostReport, costRows } from '../production/budget/costReport';
import { buildCostPlan, buildSceneCostIndex, defaultSceneCostAssumptions } from '../production/budget/sceneCost';
import { sceneFactsOf, type SceneCostModel } from '../production/budget/sceneCostModel';
import { exportPdf } from '../export/pdf';
import { exportReportPdf } from '../export/printed';
import type { ReportTable } from '../export/csv';
import { resolveProfile } from '../screenplay/profiles';
import type { FormatProfile, ScreenplayContent } from '../screenplay/contentSchema';
import { indexContent, type ScriptIndex } from '../screenplay/sceneIndex';
import { createTextService } from '../i18n/textService';
import { ReportsDialog } from '../production/reports/ReportsDialog';
import { reportKinds } from '../production/reports/reportTables';
import { applyTheme } from '../shell/theme';
import { afterNextFrame, renderView, services, signedInStores } from './cardsView';
import { generateScript } from '../screenplay/testing/generatedScript';

const formatProfile: FormatProfile = 'screenplay-a4';

type Rounds = { warmup: number; samples: number };

/**
 * A budget of `count` lines in ten accounts: a day line per speaking role, then lines by the
 * shooting days and flat ones, so every kind of spread onto the scenes is in it.
 */
export function generatedBudget(index: Pick<ScriptIndex, 'characters'>, count: number): BudgetData {
  const accounts: BudgetAccount[] = Array.from({ length: 10 }, (_, i) => ({ id: `a${i}`, number: String(100 * (i + 1)), name: `Konto ${i + 1}`, position: `p${i}` }));
  const roles = index.characters.map((character) => character.name);
  const lines = Array.from({ length: count }, (_, i): BudgetLine => {
    const source: QuantitySource | null = i < roles.length ? { kind: 'roleDays', role: roles[i]! } : i % 3 === 0 ? { kind: 'shootingDays' } : null;
    return {
      id: `l${i}`,
      account: `a${i % accounts.length}`,
      position: `p${String(i).padStart(4, '0')}`,
      description: `Posten ${i + 1}`,
      count: 1 + (i % 3),
      quantity: 1 + (i % 5),
      unit: source === null ? 'flat' : 'day',
      rate: 10_000 + 137 * i,
      notes: '',
      source,
      element: null,
      actual: null,
    };
  });
  return { currency: 'EUR', contingency: 10, accounts, lines };
}

/** The model the reports dialog holds for one open screenplay, built once outside React. */
export function costModel(index: ScriptIndex, budget: BudgetData): SceneCostModel {
  const scripts: BoardScript[] = [{ documentId: 'd', documentPart: 'd', mark: '', index }];
  const facts = sceneFactsOf(scripts, null, emptyCatalogLookup, 'de-DE');
  const costIndex = buildSceneCostIndex(facts.scenes, facts.dayCount);
  const assumptions = defaultSceneCostAssumptions;
  const plan = buildCostPlan(budget, costIndex.context, { fringes: emptyFringeSet, assignments: assumptions.assignments, resolveElement: (id) => id });
  return {
    loading: false,
    budget,
    fringes: emptyFringeSet,
    assumptions,
    scenes: facts.scenes,
    index: costIndex,
    plan,
    keyOf: (_, sceneId) => sceneId,
    elementName: () => null,
  };
}

/** The cost per scene as the dialog builds it: the estimate of every scene, then its table. */
export function buildCostTable(model: SceneCostModel): ReportTable {
  return buildCostReport(model, costRows(model, null, 'scenes'), '', { t: (key) => key, locale: 'de-DE' }).table;
}

async function timeEachAsync(rounds: Rounds, work: () => Promise<unknown>): Promise<number[]> {
  const samples: number[] = [];
  for (let i = 0; i < rounds.warmup + rounds.samples; i++) {
    const start = performance.now();
    await work();
    const time = performance.now() - start;
    if (i >= rounds.warmup) samples.push(time);
  }
  return samples;
}

export type PdfPair = { script: number[]; report: number[]; scriptBytes: number; reportBytes: number };

/** A report table's PDF and the script's own PDF, taken in alternating rounds of the same run. */
export async function reportPdfBesideScript(content: ScreenplayContent, table: ReportTable, rounds: Rounds): Promise<PdfPair> {
  const profile = resolveProfile(content.meta.formatProfile);
  const metadata = { title: 'Bench', author: '', creator: 'Quillhaven', language: 'de-DE' as const };
  let scriptBytes = 0;
  let reportBytes = 0;
  const script: number[] = [];
  const report: number[] = [];
  for (let i = 0; i < rounds.warmup + rounds.samples; i++) {
    const each = { warmup: i < rounds.warmup ? 1 : 0, samples: i < rounds.warmup ? 0 : 1 };
    script.push(...(await timeEachAsync(each, async () => (scriptBytes = (await exportPdf(content, { sceneNumbers: true, creator: 'Quillhaven' })).length))));
    report.push(...(await timeEachAsync(each, async () => (reportBytes = (await exportReportPdf(table, profile, metadata, (page, pages) => `${page}/${pages}`)).length))));
  }
  return { script, report, scriptBytes, reportBytes };
}

/**
 * The reports dialog open on the generated script's index, switched from one report to the next
 * (round robin over the tables, the cost per scene left out: it reads the project's budget), each
 * sample from the click to the first painted frame after the new report's rows are committed.
 */
export async function reportSwitches(rounds: Rounds): Promise<{ kinds: number; samples: number[] }> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const texts = await createTextService('de');
  const index = indexContent(generateScript(150));
  const own = services();
  const container = document.createElement('div');
  document.body.append(container);
  const root = renderView(
    container,
    texts,
    own,
    signedInStores(own),
    <ReportsDialog initial="scenes" title="Bench" source={index} language="de" formatProfile={formatProfile} projectId={null} actors={new Map()} onClose={() => undefined} />,
  );
  const description = async () => {
    for (;;) {
      const found = document.querySelector<HTMLElement>('[data-testid="report-description"]');
      if (found !== null) return found;
      await afterNextFrame();
    }
  };
  await description();
  await document.fonts.ready;
  const radios = () => [...document.querySelectorAll<HTMLElement>('[role="dialog"] [role="radio"]')].slice(0, reportKinds.length);
  const samples: number[] = [];
  try {
    for (let i = 0; i < rounds.warmup + rounds.samples; i++) {
      const shown = await description();
      const before = shown.textContent;
      const target = radios()[(i + 1) % reportKinds.length];
      if (target === undefined) throw new Error('the reports dialog shows no choice of reports');
      const committed = new Promise<number>((resolve) => {
        const observer = new MutationObserver(() => {
          const now = document.querySelector('[data-testid="report-description"]');
          if (now === null || now.textContent === before) return;
          observer.disconnect();
          resolve(performance.now());
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      });
      const start = performance.now();
      target.click();
      await committed;
      const frame = await afterNextFrame();
      if (i >= rounds.warmup) samples.push(frame - start);
    }
  } finally {
    root.unmount();
    container.remove();
  }
  return { kinds: reportKinds.length, samples };
}
