/**
 * The production papers read back with poppler's word boxes: a narrow column with long words
 * keeps every word whole, every word stays on its page, no two words of a line run into each
 * other, and a list that should stand on one line does.
 */
import { beforeAll, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { exportDocumentPdf, exportReportPdf, printedLineWidth, type PrintDocument } from '../export/printed';
import type { ReportTable } from '../export/csv';
import { pdfWords, writeTemp, type PdfWord } from '../export/testing/pdfTools';
import { createTextService } from '../i18n/textService';
import { resolveProfile } from '../screenplay/profiles';
import type { SceneEntry } from '../screenplay/sceneIndex';
import { catalogLookup } from './breakdown/catalog';
import { addBudgetAccount, addBudgetLine, emptyFringeSet, readBudget, readFringes, updateBudgetLine, type BudgetData } from './budget/budgetData';
import { budgetPrintDocument } from './budget/budgetExport';
import { budgetTotals, type BudgetContext } from './budget/budgetMath';
import { formatMoney } from './budget/money';
import { buildCostReport, costRows } from './budget/costReport';
import { buildCostPlan, buildSceneCostIndex, defaultSceneCostAssumptions } from './budget/sceneCost';
import type { SceneCostModel } from './budget/sceneCostModel';
import { buildCallSheet, callSheetDocument } from './callsheets/callSheet';
import { buildReport } from './reports/reportTables';
import { buildBoard, dayOutOfDaysReport, scheduleReport, type Board, type BoardLabels, type BoardScene } from './schedule/board';
import { emptyShootingDay } from './schedule/schedule';
import { addShot, readShots, shotListDocument, updateShot } from './shots/shots';
import { budgetLine, sceneFacts } from './testing/budgetFixture';
import { contact } from './testing/planFixture';

let de: BoardLabels;
let en: BoardLabels;
beforeAll(async () => {
  const german = await createTextService('de');
  de = { t: (key, values) => german.t(key, values), locale: 'de-DE' };
  const english = await createTextService('en');
  en = { t: (key, values) => english.t(key, values), locale: 'en-US' };
});

const a4 = resolveProfile('screenplay-a4');
const letter = resolveProfile('screenplay-us-letter');
const metadata = { title: 'Papier', author: '', creator: 'Quillhaven', language: 'de-DE' as const };
const pageLabel = (page: number, pages: number) => `${page}/${pages}`;

/** Thirteen roles so that one strip carries the cast numbers 3, 4, 8 and 13. */
const roles = Array.from({ length: 13 }, (_, i) => `ROLLE${i + 1}`);
const boardScene = (n: number, prefix: string, location: string, cast: string[], synopsis = ''): BoardScene => ({
  key: `s:doc:${n}`,
  documentId: 'doc',
  sceneId: String(n),
  number: String(n),
  heading: { prefix, setting: 'interior_exterior', location, time: 'DÄMMERUNG', timeCategory: 'dusk' },
  eighths: 8,
  cast,
  synopsis,
});
function board(): Board {
  const scenes = [
    boardScene(1, 'INT/EXT', 'UNTERSUCHUNGSGEFÄNGNIS', ['ROLLE3', 'ROLLE4', 'ROLLE8', 'ROLLE13'], 'Verhandlungsbereitschaft signalisiert'),
    boardScene(2, 'INNEN/AUSSEN', 'KRANKENHAUSPARKPLATZ', ['ROLLE1']),
    boardScene(3, 'INT', 'FLUR', ['ROLLE2']),
  ];
  return buildBoard(['s:doc:1', 's:doc:2', 'day:1', 's:doc:3', 'day:2'], scenes, roles, {}, { startDate: '2026-10-19', workDays: [1, 2, 3, 4, 5], dates: {} });
}

function callSheet(labels: BoardLabels): PrintDocument {
  const plan = board();
  const sheet = buildCallSheet({
    day: plan.days[0]!,
    totalDays: plan.days.length,
    next: plan.days[1]!,
    info: { ...emptyShootingDay, generalCall: '07:00' },
    siteOf: () => null,
    cast: plan.cast,
    actors: new Map(),
    contacts: [{ ...contact('k', 'Kim Hahn', 'camera'), job: 'Kameraassistentin', phone: '+49 1701234567890' }],
    itemsOf: () => [{ key: 'x', element: null, category: 'effects', name: 'Nebelmaschinenanlage', tagged: false, listed: true }],
    wrap: '',
  });
  return callSheetDocument(sheet, labels, 'Film');
}

function budgetPaper(labels: BoardLabels): PrintDocument {
  const doc = new Y.Doc();
  addBudgetAccount(doc, 'a1', '1000', 'Produktionsleitung');
  addBudgetLine(doc, 'l1', 'a1', 'Produktionsmanagerin');
  updateBudgetLine(doc, 'l1', { rate: 123_456_789, actual: 100_000_000 });
  addBudgetLine(doc, 'l2', 'a1', 'Drehbuchentwicklung');
  updateBudgetLine(doc, 'l2', { count: 12.5, quantity: 1234, rate: 5000 });
  const data = readBudget(doc);
  const fringeSet = readFringes(doc);
  const context: BudgetContext = { shootingDays: 20, roleDays: new Map(), elementDays: new Map() };
  return budgetPrintDocument({ data, context, fringeSet, totals: budgetTotals(data, context, fringeSet) }, labels, 'Film');
}

function costReport(labels: BoardLabels): ReportTable {
  const scenes = [
    sceneFacts('k1', { number: '1', location: 'UNTERSUCHUNGSGEFÄNGNIS', time: 'DÄMMERUNG', day: 1 }),
    sceneFacts('k2', { number: '2', location: 'KRANKENHAUSPARKPLATZ' }),
  ];
  const index = buildSceneCostIndex(scenes, 1);
  const budget: BudgetData = { currency: 'EUR', contingency: 0, accounts: [{ id: 'a1', number: '1', name: 'Stab', position: 'a' }], lines: [budgetLine({ rate: 99_999_999_00, source: { kind: 'shootingDays' } })] };
  const plan = buildCostPlan(budget, index.context, { fringes: emptyFringeSet, assignments: defaultSceneCostAssumptions.assignments, resolveElement: (id) => id });
  const model: SceneCostModel = {
    loading: false,
    budget,
    fringes: emptyFringeSet,
    assumptions: defaultSceneCostAssumptions,
    scenes,
    index,
    plan,
    keyOf: (documentId, sceneId) => `${documentId}:${sceneId}`,
    elementName: () => null,
  };
  return buildCostReport(model, costRows(model, null, 'scenes'), 'Film', labels).table;
}

const reportScene = (number: string, prefix: string, location: string, characters: string[]) =>
  ({
    id: `s${number}`,
    number,
    heading: { prefix, setting: undefined, location, time: 'DÄMMERUNG', timeCategory: 'dusk' },
    page: 1,
    eighths: 8,
    characters,
    tags: [],
    meta: { synopsis: 'Verhandlungsbereitschaft' },
  }) as unknown as SceneEntry;
const reportSource = {
  scenes: [reportScene('1', 'INNEN/AUSSEN', 'UNTERSUCHUNGSGEFÄNGNIS', ['KRIMINALKOMMISSARIN']), reportScene('2', 'INT/EXT', 'KRANKENHAUSPARKPLATZ', [])],
  characters: [],
};
const report = (kind: 'scenes' | 'locations', labels: BoardLabels) =>
  buildReport(kind, reportSource, { labels: labels.t, subtitle: 'Film', locale: labels.locale, actors: new Map(), lookup: catalogLookup([]), genders: new Map() });

function shotList(labels: BoardLabels): PrintDocument {
  const doc = new Y.Doc();
  addShot(doc, 'a', 's1', null);
  updateShot(doc, 'a', { size: 'extremeCloseUp', angle: 'bird', move: 'steadicam', lens: 'Weitwinkelzoom', duration: 'Zeitlupensequenz', description: 'Verhandlungsbereitschaft' });
  return shotListDocument(
    [{ id: 's1', number: '1', headingText: 'INT. UNTERSUCHUNGSGEFÄNGNIS – DÄMMERUNG' }],
    readShots(doc),
    {
      size: (value) => labels.t(`shots.sizes.${value}`),
      angle: (value) => labels.t(`shots.angles.${value}`),
      move: (value) => labels.t(`shots.moves.${value}`),
      title: labels.t('shots.pdfList'),
      scene: (number, heading) => `${number}  ${heading}`,
      column: (column) => labels.t(`shots.columns.${column}`),
    },
    'Film',
  );
}

function dood(labels: BoardLabels): PrintDocument {
  const days = Array.from({ length: 12 }, (_, i) => [`s:doc:${i + 1}`, `day:${i + 1}`]).flat();
  const scenes = Array.from({ length: 12 }, (_, i) => boardScene(i + 1, 'INT', 'FLUR', ['KRIMINALHAUPTKOMMISSARIN']));
  const plan = buildBoard(days, scenes, ['KRIMINALHAUPTKOMMISSARIN'], {}, { startDate: null, workDays: [1, 2, 3, 4, 5], dates: {} });
  return dayOutOfDaysReport(plan, labels, 'Film', printedLineWidth('screenplay-us-letter', 'landscape'));
}

type Paper = (labels: BoardLabels) => Promise<Uint8Array>;
const portrait = (make: (labels: BoardLabels) => PrintDocument, profile = a4): Paper => (labels) => exportDocumentPdf(make(labels), profile, 'portrait', metadata, pageLabel);
const landscape = (make: (labels: BoardLabels) => PrintDocument, profile = a4): Paper => (labels) => exportDocumentPdf(make(labels), profile, 'landscape', metadata, pageLabel);
const table = (make: (labels: BoardLabels) => ReportTable, profile = a4): Paper => (labels) => exportReportPdf(make(labels), profile, metadata, pageLabel);

type Words = readonly string[] | ((labels: BoardLabels) => string[]);
const money = (cents: bigint) => (labels: BoardLabels) => [formatMoney(cents, 'EUR', labels.locale).replace(/\u00a0/gu, ' ')];

/** Words to find whole (a word listed twice stands twice), and word runs to find on one line. */
const cases: [string, Paper, Words, Words][] = [
  ['the call sheet', portrait(callSheet), ['INT/EXT', 'INNEN/AUSSEN', 'UNTERSUCHUNGSGEFÄNGNIS', 'KRANKENHAUSPARKPLATZ', 'Verhandlungsbereitschaft', 'Kameraassistentin', '1701234567890', 'Nebelmaschinenanlage'], ['3, 4, 8, 13']],
  ['the call sheet on Letter', portrait(callSheet, letter), ['INT/EXT', 'INNEN/AUSSEN', 'UNTERSUCHUNGSGEFÄNGNIS', 'Verhandlungsbereitschaft'], ['3, 4, 8, 13']],
  ['the schedule', table((labels) => scheduleReport(board(), labels, 'Film')), ['INNEN/AUSSEN', 'UNTERSUCHUNGSGEFÄNGNIS', 'Verhandlungsbereitschaft'], ['3, 4, 8, 13']],
  // Two tables of days, each with the role's name.
  ['the Day out of Days', landscape(dood, letter), ['KRIMINALHAUPTKOMMISSARIN', 'KRIMINALHAUPTKOMMISSARIN'], []],
  ['the budget with actual costs', landscape(budgetPaper, letter), ['Produktionsmanagerin', 'Drehbuchentwicklung'], money(123_456_789n)],
  ['the budget on A4', landscape(budgetPaper), ['Produktionsmanagerin', 'Drehbuchentwicklung'], money(123_456_789n)],
  ['the cost per scene', table(costReport, letter), ['UNTERSUCHUNGSGEFÄNGNIS', 'KRANKENHAUSPARKPLATZ'], (labels) => money(2n * 99_999_999_00n)(labels).map((sum) => `${sum} ${sum}`)],
  ['the scene list', table((labels) => report('scenes', labels), letter), ['INNEN/AUSSEN', 'UNTERSUCHUNGSGEFÄNGNIS', 'KRIMINALKOMMISSARIN', 'Verhandlungsbereitschaft'], []],
  ['the locations', table((labels) => report('locations', labels), letter), ['INNEN/AUSSEN', 'UNTERSUCHUNGSGEFÄNGNIS', 'KRANKENHAUSPARKPLATZ'], []],
  ['the shot list', landscape(shotList), ['Weitwinkelzoom', 'Zeitlupensequenz', 'Verhandlungsbereitschaft', 'UNTERSUCHUNGSGEFÄNGNIS'], []],
];

const sameLine = (a: PdfWord, b: PdfWord) => a.page === b.page && Math.abs(a.yMax - b.yMax) < 0.5;
// A word's box reaches into the rows above and below; words of one line share the bottom of their boxes.
const overlap = (a: PdfWord, b: PdfWord) => sameLine(a, b) && a.xMin < b.xMax - 0.5 && b.xMin < a.xMax - 0.5;

describe('printed production tables', () => {
  it.each(cases.flatMap(([name, paper, words, lines]) => (['de', 'en'] as const).map((language) => [`${name} (${language})`, language, paper, words, lines] as const)))(
    '%s keeps every word whole, on the page and clear of its neighbours',
    async (_name, language, paper, words, lines) => {
      const labels = language === 'de' ? de : en;
      const path = writeTemp(await paper(labels));
      const { words: printed, pages } = pdfWords(path);
      const listed = (list: Words) => (typeof list === 'function' ? list(labels) : list);
      const pieces = printed.flatMap((word) => word.text.split('\u00a0'));
      const wanted = listed(words);
      const cut = [...new Set(wanted)].filter((word) => pieces.filter((piece) => piece === word).length < wanted.filter((other) => other === word).length);
      expect(cut, 'words cut').toEqual([]);
      expect(printed.filter((word) => word.xMin < 0 || word.xMax > pages[word.page]!.width || word.yMax > pages[word.page]!.height).map((word) => word.text), 'off the page').toEqual([]);
      const collisions = printed.flatMap((word, i) => printed.slice(i + 1).filter((other) => overlap(word, other)).map((other) => `${word.text}|${other.text}`));
      expect(collisions, 'words over each other').toEqual([]);
      const rows = new Map<string, PdfWord[]>();
      for (const word of printed) {
        const key = `${word.page}:${Math.round(word.yMax)}`;
        rows.set(key, [...(rows.get(key) ?? []), word]);
      }
      const texts = [...rows.values()].map((row) => row.sort((a, b) => a.xMin - b.xMin).map((word) => word.text.replace(/\u00a0/gu, ' ')).join(' '));
      expect(listed(lines).filter((line) => !texts.some((text) => text.includes(line))), 'lists broken over lines').toEqual([]);
    },
  );
});
