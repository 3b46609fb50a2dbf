import { beforeAll, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { exportPrintDocument, exportTable, layoutPrintDocument, type PrintExportOptions } from '../../export/printed';
import { resolveProfile } from '../../screenplay/profiles';
import { pdfInfo, run, writeTemp } from '../../export/testing/pdfTools';
import { createTextService } from '../../i18n/textService';
import { python } from '../../screenplay/testing/tools';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { BoardLabels } from '../schedule/board';
import { addBudgetAccount, addBudgetLine, addFringe, readBudget, readFringes, setBudgetSettings, setFringeLink, updateBudgetLine, updateFringe } from './budgetData';
import { budgetCsvRows, budgetPrintDocument, budgetTable, type BudgetSheet } from './budgetExport';
import { budgetTotals, type BudgetContext } from './budgetMath';

const context: BudgetContext = { shootingDays: 20, roleDays: new Map([['ANNA', 4]]), elementDays: new Map() };

function sheetOf(doc: Y.Doc): BudgetSheet {
  const data = readBudget(doc);
  const fringeSet = readFringes(doc);
  return { data, context, fringeSet, totals: budgetTotals(data, context, fringeSet) };
}

/** Two accounts (the second numbered lower, so listed first), three lines, a fringe on one account. */
function budget(withActual: boolean, withFringe: boolean): Y.Doc {
  const doc = new Y.Doc();
  setBudgetSettings(doc, { contingency: 7.5 });
  addBudgetAccount(doc, 'a1', '3000', 'Regie und Stab');
  addBudgetAccount(doc, 'a2', '900', 'Rechte; "Stoff"');
  addBudgetLine(doc, 'l1', 'a1', 'Kamera');
  updateBudgetLine(doc, 'l1', { count: 1.5, unit: 'day', rate: 45_050, source: { kind: 'shootingDays' } });
  addBudgetLine(doc, 'l2', 'a1', 'Hauptrolle');
  updateBudgetLine(doc, 'l2', { unit: 'day', rate: 110_000, source: { kind: 'roleDays', role: 'ANNA' }, ...(withActual ? { actual: 500_000 } : {}) });
  addBudgetLine(doc, 'l3', 'a2', 'Option');
  updateBudgetLine(doc, 'l3', { rate: 1_234_567 });
  if (withFringe) {
    addFringe(doc, 'f1', 'Sozialabgaben');
    updateFringe(doc, 'f1', { percent: 21.5, cap: 100_000 });
    addFringe(doc, 'f2', '');
    updateFringe(doc, 'f2', { kind: 'flat', amount: 1250 });
    setFringeLink(doc, { kind: 'account', id: 'a1' }, 'f1', true);
  }
  return doc;
}

let labels: BoardLabels;
let english: BoardLabels;
beforeAll(async () => {
  const german = await createTextService('de');
  labels = { t: (key, values) => german.t(key, values), locale: 'de-DE' };
  const other = await createTextService('en');
  english = { t: (key, values) => other.t(key, values), locale: 'en-US' };
});

describe('budget rows', () => {
  it('lists accounts, lines, fringe rows, the summary and the fringe table, seven columns wide without actuals', () => {
    const rows = budgetCsvRows(sheetOf(budget(false, true)), labels);
    expect(rows).toEqual([
      ['Nr.', 'Bezeichnung', 'Anzahl', 'Menge', 'Einheit', 'Satz (EUR)', 'Betrag (EUR)'],
      ['900', 'Rechte; "Stoff"', '', '', '', '', '12345,67'],
      ['900.1', 'Option', '1', '1', 'pauschal', '12345,67', '12345,67'],
      ['3000', 'Regie und Stab', '', '', '', '', '19861,00'],
      ['3000.1', 'Kamera', '1,5', '20', 'Tag', '450,50', '13515,00'],
      ['3000.2', 'Hauptrolle', '1', '4', 'Tag', '1100,00', '4400,00'],
      // 21.5 % of 13,515.00 is 2,905.73 (rounded), capped at 1000.00; of 4400.00 it is 946.00.
      ['', '+ Sozialabgaben', '', '', '', '', '1946,00'],
      ['', 'Positionen', '', '', '', '', '30260,67'],
      ['', 'Fringes', '', '', '', '', '1946,00'],
      ['', 'Zwischensumme', '', '', '', '', '32206,67'],
      ['', 'Rücklage (7,5 %)', '', '', '', '', '2415,50'],
      ['', 'Gesamt', '', '', '', '', '34622,17'],
      [],
      ['Name', 'Art', 'Satz', 'Deckel (EUR)', 'Betrag (EUR)'],
      ['Sozialabgaben', '% der Position', '21,5', '1000,00', '1946,00'],
      ['Neuer Zuschlag', 'je Einheit', '12,50', '', '0,00'],
    ]);
  });

  it('adds actual and signed variance columns when any line has an actual, in English formats', () => {
    const rows = budgetCsvRows(sheetOf(budget(true, true)), english);
    expect(rows[0]).toEqual(['No.', 'Description', 'Count', 'Quantity', 'Unit', 'Rate (EUR)', 'Amount (EUR)', 'Actual (EUR)', 'Variance (EUR)']);
    expect(rows.slice(1, 7)).toEqual([
      ['900', 'Rechte; "Stoff"', '', '', '', '', '12345.67', '0.00', '-12345.67'],
      ['900.1', 'Option', '1', '1', 'flat', '12345.67', '12345.67', '', ''],
      ['3000', 'Regie und Stab', '', '', '', '', '19861.00', '6000.00', '-13861.00'],
      ['3000.1', 'Kamera', '1.5', '20', 'day', '450.50', '13515.00', '', ''],
      ['3000.2', 'Hauptrolle', '1', '4', 'day', '1100.00', '4400.00', '5000.00', '+600.00'],
      ['', '+ Sozialabgaben', '', '', '', '', '1946.00', '1000.00', '-946.00'],
    ]);
    expect(rows.slice(7, 14)).toEqual([
      ['', 'Lines', '', '', '', '', '30260.67', '', ''],
      ['', 'Fringes', '', '', '', '', '1946.00', '', ''],
      ['', 'Subtotal', '', '', '', '', '32206.67', '', ''],
      ['', 'Contingency (7.5 %)', '', '', '', '', '2415.50', '', ''],
      ['', 'Total', '', '', '', '', '34622.17', '', ''],
      ['', 'Spent', '', '', '', '', '6000.00', '', ''],
      ['', 'Remaining', '', '', '', '', '28622.17', '', ''],
    ]);
    expect(rows.at(-3)).toEqual(['Name', 'Kind', 'Rate', 'Cap (EUR)', 'Amount (EUR)', 'Actual (EUR)']);
    expect(rows.every((row) => row.length === 0 || row.length === 9 || row.length === 6)).toBe(true);
  });

  it('leaves out the fringe rows and table when there are no fringes', () => {
    const rows = budgetCsvRows(sheetOf(budget(false, false)), labels);
    expect(rows.map((row) => row[1])).toEqual(['Bezeichnung', 'Rechte; "Stoff"', 'Option', 'Regie und Stab', 'Kamera', 'Hauptrolle', 'Zwischensumme', 'Rücklage (7,5 %)', 'Gesamt']);
    expect(rows.every((row) => row.length === 7)).toBe(true);
  });
});

describe('budget files', () => {
  const saved: SaveFileRequest[] = [];
  const options: PrintExportOptions = {
    formatProfile: 'screenplay-a4',
    name: 'Film – Budget',
    language: 'de',
    pageLabel: (page, pages) => labels.t('reports.page', { page, pages }),
    platform: {
      saveFile: async (request) => {
        saved.push(request);
        return { saved: true, fileName: request.suggestedName };
      },
    },
    dialogTitle: 'Budget',
    typeName: 'Tabelle (CSV)',
  };

  it.each([
    [false, 7],
    [true, 9],
  ])('a spreadsheet reader reads the CSV back as the rows (actuals %s: %s columns)', async (withActual, width) => {
    const sheet = sheetOf(budget(withActual, true));
    await exportTable(budgetTable(sheet, labels, 'Film'), 'csv', options);
    const request = saved.at(-1)!;
    expect(request.suggestedName).toBe('Film – Budget.csv');
    const path = writeTemp(request.data, 'csv');
    const read = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", [path]));
    expect(read).toEqual(budgetCsvRows(sheet, labels));
    expect(read[0]).toHaveLength(width);
    const money = read.slice(1, 12).map((row: string[]) => row[6]);
    expect(money.every((cell: string) => /^-?\d+,\d\d$/u.test(cell))).toBe(true);
  });

  it('prints a valid landscape PDF with the account headings, the summary and the fringes', async () => {
    const sheet = sheetOf(budget(true, true));
    await exportPrintDocument(budgetPrintDocument(sheet, labels, 'Film · Stand 17.12.2026'), 'landscape', options);
    const path = writeTemp(saved.at(-1)!.data);
    const check = run('qpdf', ['--check', path]);
    expect(check.status, check.stdout + check.stderr).toBe(0);
    const [width, height] = pdfInfo(path)['Page size']!.split(/\s+/u).filter((part) => /^[\d.]+$/u.test(part)).map(Number);
    expect(width!).toBeGreaterThan(height!);
    const text = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
    // The layout prints headings in capitals.
    expect(text).toMatch(/900 {2,}RECHTE; "STOFF" – 12\.345,67\s€ \(IST 0,00\s€\)/u);
    expect(text).toMatch(/3000 {2,}REGIE UND STAB – 19\.861,00\s€ \(IST 6\.000,00\s€\)/u);
    expect(text).toMatch(/3000\.1 +Kamera +1,5 +20 +Tag +450,50\s€ +13\.515,00\s€\n/u);
    expect(text).toMatch(/ +1\.100,00\s€ +4\.400,00\s€ +5\.000,00\s€ +\+600,00\s€\n/u);
    expect(text).toMatch(/Gesamt:? +34\.622,17\s€/u);
    expect(text).toMatch(/Verbleibend:? +28\.622,17\s€/u);
    expect(text).toMatch(/Sozialabgaben +% der Position +21,5 % +1\.000,00\s€ +1\.946,00\s€ +1\.000,00\s€/u);
    expect(text).toMatch(/Neuer Zuschlag +je Einheit +12,50\s€ je Einheit/u);
  });

  it.each([
    ['Letter', 'de', 'screenplay-us-letter'],
    ['Letter', 'en', 'screenplay-us-letter'],
    ['A4', 'de', 'screenplay-a4'],
    ['A4', 'en', 'screenplay-a4'],
  ] as const)('keeps a readable description beside the actual costs on %s (%s)', (_paper, language, profile) => {
    const sheet = sheetOf(budget(true, false));
    const words = language === 'de' ? labels : english;
    const layout = layoutPrintDocument(budgetPrintDocument(sheet, words, 'Film'), resolveProfile(profile), 'landscape', () => '');
    const lines = layout.pages[0]!.lines.map((line) => ({ row: line.row, column: line.column, text: line.runs.map((run) => run.text).join('') }));
    const head = lines.find((line) => line.text === words.t('budget.columns.description'))!;
    const rule = lines.find((line) => line.row === head.row + 1 && line.column === head.column)!;
    expect(rule.text.length).toBeGreaterThanOrEqual(24);
    const heads = lines.filter((line) => line.row === head.row).map((line) => line.text);
    expect(heads).toEqual(['number', 'description', 'count', 'quantity', 'unit', 'rate', 'amount', 'actual', 'variance'].map((key) => words.t(`budget.columns.${key}`)));
    // Every column fits on the paper.
    expect(Math.max(...lines.map((line) => line.column + line.text.length))).toBeLessThanOrEqual(layout.columns);
    expect(layout.pages).toHaveLength(1);
  });
});
