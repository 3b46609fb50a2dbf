import { beforeAll, describe, expect, it } from 'vitest';
import { exportTable } from '../../export/printed';
import { pdfInfo, run, writeTemp } from '../../export/testing/pdfTools';
import { createTextService } from '../../i18n/textService';
import { python } from '../../screenplay/testing/tools';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import { budgetLine, sceneFacts } from '../testing/budgetFixture';
import { emptyFringeSet, type BudgetData, type BudgetLine } from './budgetData';
import { buildCostReport, costRows, type CostReportLabels, type CostReportOrder } from './costReport';
import { buildCostPlan, buildSceneCostIndex, defaultSceneCostAssumptions, type SceneFacts } from './sceneCost';
import type { SceneCostModel } from './sceneCostModel';

const line = (id: string, patch: Partial<BudgetLine>): BudgetLine => budgetLine({ id, position: id, description: id, ...patch });

const scene = (number: string, patch: Partial<SceneFacts>): SceneFacts => sceneFacts(`k${number}`, { documentId: 'd1', sceneId: `s${number}`, number, time: '', ...patch });

/**
 * One shooting day of 16 eighths: a camera on every day, ANNA's pay for her day and a line no scene
 * carries. Scenes 2 (scheduled), 4 and 5 (by pages) cost the same; scene 5 is another screenplay's.
 */
function model(budgetData: BudgetData | null = budget()): SceneCostModel {
  const scenes = [
    scene('1', { location: ' KÜCHE ', time: 'NACHT', day: 1, roles: ['ANNA'], night: true }),
    scene('2', { location: 'HOF', time: 'TAG', day: 1 }),
    scene('3', { eighths: 4 }),
    scene('4', { location: 'BÜRO', time: 'TAG' }),
    scene('5', { documentId: 'd2', location: 'WALD' }),
  ];
  const index = buildSceneCostIndex(scenes, 1);
  const plan = buildCostPlan(budgetData ?? budget(), index.context, { fringes: emptyFringeSet, assignments: defaultSceneCostAssumptions.assignments, resolveElement: (id) => id });
  return {
    loading: false,
    budget: budgetData,
    fringes: emptyFringeSet,
    assumptions: defaultSceneCostAssumptions,
    scenes,
    index,
    plan,
    keyOf: (documentId, sceneId) => `${documentId}:${sceneId}`,
    elementName: () => null,
  };
}

function budget(): BudgetData {
  return {
    currency: 'EUR',
    contingency: 10,
    accounts: [{ id: 'a1', number: '100', name: 'Stab', position: 'a' }],
    lines: [
      line('camera', { rate: 80_000, source: { kind: 'shootingDays' } }),
      line('anna', { rate: 40_000, source: { kind: 'roleDays', role: 'ANNA' } }),
      line('insurance', { rate: 5000 }),
    ],
  };
}

let german: CostReportLabels;
let english: CostReportLabels;
beforeAll(async () => {
  const de = await createTextService('de');
  german = { t: (key, values) => de.t(key, values), locale: 'de-DE' };
  const en = await createTextService('en');
  english = { t: (key, values) => en.t(key, values), locale: 'en-US' };
});

const plain = (rows: string[][]) => rows.map((row) => row.map((cell) => cell.replace(/\u00a0/gu, ' ')));
const report = (order: CostReportOrder, labels = german, open: string | null = 'd1') => {
  const built = model();
  return buildCostReport(built, costRows(built, open, order), 'Nachtzug · Stand heute', labels);
};

describe('the cost per scene', () => {
  it('lists the open screenplay in scene order with the sum row last and the only strong row', () => {
    const { table } = report('scenes');
    expect(table.columns.map((column) => [column.title, column.width ?? `flex ${column.flex}`, column.align ?? 'left'])).toEqual([
      ['Nr.', 6, 'left'],
      ['Szene', 'flex 3', 'left'],
      ['Länge', 6, 'right'],
      ['Drehtag', 8, 'left'],
      ['Posten', 'flex 4', 'left'],
      ['Gesamt', 13, 'right'],
    ]);
    expect(plain(table.rows)).toEqual([
      ['1', 'KÜCHE – NACHT', '1', '1', 'Besetzung 400,00 € · Team/Technik 400,00 € · Nacht 100,00 €', '900,00 €'],
      ['2', 'HOF – TAG', '1', '1', 'Team/Technik 400,00 €', '400,00 €'],
      ['3', '(ohne Ort)', '4/8', 'Seiten', 'Team/Technik 200,00 €', '200,00 €'],
      ['4', 'BÜRO – TAG', '1', 'Seiten', 'Team/Technik 400,00 €', '400,00 €'],
      ['', 'Summe (geschätzt, über dem Budget von 1.375,00 €)', '3 4/8', '', 'Besetzung 400,00 € · Team/Technik 1.400,00 € · Nacht 100,00 €', '1.900,00 €'],
    ]);
    expect(table.strongRows).toEqual([4]);
    expect(table.footnote?.replace(/\u00a0/gu, ' ')).toBe(
      'Geschätzt aus Budget, Fringes und Drehplan, ohne Rücklage. Nicht szenenbezogen: 50,00 €. ' +
        '„Seiten“: noch nicht im Drehplan, nach Seiten geschätzt (2 Seiten je Drehtag). Nachtzuschlag 25 % auf Lohnpositionen.',
    );
  });

  it.each([
    // Scenes 2 and 4 cost the same and keep their scene order.
    ['cost', 'd1', ['1', '2', '4', '3', '']],
    ['scenes', null, ['1', '2', '3', '4', '5', '']],
    ['cost', null, ['1', '2', '4', '5', '3', '']],
  ] as const)('orders by %s over %s', (order, open, numbers) => {
    expect(report(order, german, open).table.rows.map((row) => row[0])).toEqual(numbers);
  });

  it.each([
    ['de', 10, 'Summe (geschätzt, über dem Budget von 1.375,00 €)'],
    ['de', 100, 'Summe (geschätzt)'],
    ['en', 10, 'Sum (estimated, above the budget of €1,375.00)'],
    ['en', 100, 'Sum (estimated)'],
  ] as const)('names the sum in %s an estimate, and one above a budget with %s %% contingency as such', (language, contingency, label) => {
    // Rücklage 10 %: 1.375,00 € of budget against 1.900,00 € of estimate; with 100 % the budget is 2.500,00 €.
    const built = model({ ...budget(), contingency });
    const { table, csv } = buildCostReport(built, costRows(built, 'd1', 'scenes'), 'Nachtzug', language === 'de' ? german : english);
    expect([plain(table.rows).at(-1)![1], plain(csv.rows).at(-1)![1]]).toEqual([label, label]);
  });

  it('gives the CSV one plain money column per category, titled with the currency', () => {
    const { csv } = report('cost');
    expect(csv.columns.map((column) => column.title)).toEqual([
      'Nr.',
      'Szene',
      'Länge',
      'Drehtag',
      'Besetzung (EUR)',
      'Team/Technik (EUR)',
      'Elemente (EUR)',
      'Motiv (EUR)',
      'Nacht (EUR)',
      'Gesamt (EUR)',
    ]);
    expect(csv.rows[0]).toEqual(['1', 'KÜCHE – NACHT', '1', '1', '400,00', '400,00', '0,00', '0,00', '100,00', '900,00']);
    expect(plain(csv.rows).at(-1)).toEqual(['', 'Summe (geschätzt, über dem Budget von 1.375,00 €)', '3 4/8', '', '400,00', '1400,00', '0,00', '0,00', '100,00', '1900,00']);
  });

  it('reads in English with the interface locale', () => {
    const { table, csv } = report('scenes', english);
    expect(plain(table.rows)[2]).toEqual(['3', '(no location)', '4/8', 'pages', 'Crew/equipment €200.00', '€200.00']);
    expect(plain(table.rows).at(-1)![1]).toBe('Sum (estimated, above the budget of €1,375.00)');
    expect(csv.rows.at(-1)!.slice(4)).toEqual(['400.00', '1400.00', '0.00', '0.00', '100.00', '1900.00']);
    expect(table.footnote).toContain('“pages”: not on the schedule yet, estimated by pages (2 pages per day). Night premium 25 % on pay lines.');
  });

  it('has neither rows nor a sum row without scenes, and leaves out the notes that do not apply', () => {
    const empty = buildCostReport(model(), [], 's', german);
    expect(empty.table.rows).toEqual([]);
    expect(empty.csv.rows).toEqual([]);
    expect(empty.table.strongRows).toEqual([]);
    expect(empty.table.footnote?.replace(/\u00a0/gu, ' ')).toBe('Geschätzt aus Budget, Fringes und Drehplan, ohne Rücklage. Nicht szenenbezogen: 50,00 €.');
  });
});

describe('the cost report saved', () => {
  const saved: SaveFileRequest[] = [];
  const options = {
    formatProfile: 'screenplay-a4' as const,
    name: 'Nachtzug – Kosten je Szene',
    language: 'de' as const,
    pageLabel: (page: number, pages: number) => `Seite ${page} von ${pages}`,
    dialogTitle: 'Berichte',
    typeName: 'Tabelle',
    platform: {
      saveFile: async (request: SaveFileRequest) => {
        saved.push(request);
        return { saved: true as const, fileName: request.suggestedName };
      },
    } as never,
  };

  it('reads back from the CSV as its rows, then an empty row and the footnote', async () => {
    const { csv } = report('scenes');
    await exportTable(csv, 'csv', options);
    const request = saved.at(-1)!;
    expect(request.suggestedName).toBe('Nachtzug – Kosten je Szene.csv');
    const read = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", [writeTemp(request.data, 'csv')]));
    expect(read).toEqual([csv.columns.map((column) => column.title), ...csv.rows, [], [csv.footnote]]);
  });

  it('prints a landscape PDF with the sum row and the footnote', async () => {
    const { table } = report('scenes');
    await exportTable(table, 'pdf', options);
    const path = writeTemp(saved.at(-1)!.data);
    const check = run('qpdf', ['--check', path]);
    expect(check.status, check.stdout + check.stderr).toBe(0);
    const [width, height] = pdfInfo(path)['Page size']!.split(/\s+/u).filter((part) => /^[\d.]+$/u.test(part)).map(Number);
    expect(width!).toBeGreaterThan(height!);
    const text = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
    expect(text).toMatch(/^1 +KÜCHE – NACHT +1 +1 +Besetzung 400,00\s€ · .* 900,00\s€$/mu);
    expect(text).toMatch(/^ +Summe \(geschätzt, über dem +3 4\/8 +Besetzung 400,00\s€ · .* 1\.900,00\s€\n +Budget von 1\.375,00\s€\)/mu);
    expect(text).toContain('Nicht szenenbezogen');
  });
});
