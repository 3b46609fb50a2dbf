// @vitest-environment jsdom
/**
 * Every money and number field of the production views, typed into as a user types: the text is
 * read in the interface's language whatever the script's, and the field shows its figure the way
 * the screen writes it.
 */
import { act } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { frameHarness, render, settle, stubMatchMedia, type Rendered } from '../app/testSupport';
import { MemoryYStorage } from '../documents/memoryYStorage';
import { projectDocName, withProjectDoc } from '../documents/projectDoc';
import { createTextService, type Language } from '../i18n/textService';
import type { ScriptLanguage } from '../screenplay/contentSchema';
import { addBudgetAccount, addBudgetLine, addFringe, readBudget, readFringes, setBudgetSettings, updateBudgetLine, updateFringe } from './budget/budgetData';
import { BudgetView } from './budget/BudgetView';
import { buildSceneCostIndex, defaultSceneCostAssumptions, emptyCostPlan, readSceneCostAssumptions, setEighthsPerDay, setNightPercent } from './budget/sceneCost';
import { SceneCostAssumptionsDialog } from './budget/SceneCostAssumptionsDialog';
import type { SceneCostModel } from './budget/sceneCostModel';
import { applyGreenEdits, readGreenData } from './green/greenData';
import { GreenView } from './green/GreenView';
import { readLabor, setLaborSettings } from './schedule/schedule';
import * as harness from './testing/stripboardHarness';
import { typedNumbers, type TypedNumbers } from './typedNumbers';

vi.mock('../cloud/useProjectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: true, canComment: true }) }));

/**
 * What people type, with the number the interface's language makes of it (null: no number, the
 * field keeps its value). Each case runs in a project whose script speaks German and in one whose
 * script speaks English: the script's language plays no part.
 */
const cases: readonly (readonly [interfaceLanguage: Language, text: string, value: number | null])[] = [
  ['de', '1.000', 1000],
  ['de', '25.000', 25_000],
  ['de', '1.234,50', 1234.5],
  ['de', '12,5', 12.5],
  ['de', '12.5', 12.5],
  ['de', '1,234.50', 1234.5],
  ['de', '1.2.3', null],
  ['de', '-5', null],
  ['en', '1,000', 1000],
  ['en', '1.000', 1],
  ['en', '1,234.50', 1234.5],
  ['en', '12,5', 12.5],
  ['en', '1.234,50', 1234.5],
  ['en', 'zwölf', null],
];
const scriptLanguages: readonly ScriptLanguage[] = ['de', 'en'];

type Texts = (key: string, values?: Record<string, unknown>) => string;
type Mounted = { root: ParentNode; write: (change: (doc: Y.Doc) => void) => Promise<void>; read: <T>(reader: (doc: Y.Doc) => T) => Promise<T> };

/**
 * A field kind: where its input is, the value it is reset to before each case, what it stores,
 * and what it stores of a typed number (null: refused by its range or its unit).
 */
type FieldKind = {
  name: string;
  input: (root: ParentNode, t: Texts) => HTMLInputElement;
  reset: (doc: Y.Doc) => void;
  stored: (doc: Y.Doc) => number | null;
  of: (value: number) => number | null;
  /** The field's text of the stored value, where the field shows what is stored now. */
  shows?: (stored: number, numbers: TypedNumbers, t: Texts) => string;
  /** Run once before the kind's first case, for fields in a dialog. */
  open?: (root: ParentNode, t: Texts) => Promise<void>;
};

const labelled = (root: ParentNode, label: string) => {
  const found = [...root.querySelectorAll('label')].find((candidate) => candidate.querySelector('span')?.textContent === label)?.querySelector('input');
  expect(found, label).toBeTruthy();
  return found!;
};
const lineField = (column: string) => (root: ParentNode, t: Texts) => labelled(root.querySelector('[aria-label="1000.1 Option"]')!, t(`budget.columns.${column}`));
const fringeField = (at: number, column: string) => (_: ParentNode, t: Texts) => labelled(document.querySelectorAll('[data-testid="fringe"]')[at]!, t(`fringes.columns.${column}`));
const openFringes = async (root: ParentNode, t: Texts) => {
  if (document.querySelector('[data-testid="fringe"]') !== null) return;
  const button = [...root.querySelectorAll('button')].find((candidate) => candidate.textContent === t('fringes.button'))!;
  await act(async () => button.click());
  await settle(4);
};

const cents = (value: number) => Math.round(value * 100);
const money = (stored: number, numbers: TypedNumbers) => numbers.moneyText(stored);
const decimal = (stored: number, numbers: TypedNumbers) => numbers.decimalText(stored);
const line = (doc: Y.Doc) => readBudget(doc).lines[0]!;
const fringe = (doc: Y.Doc, id: string) => readFringes(doc).fringes.find((each) => each.id === id)!;

const budgetKinds: FieldKind[] = [
  { name: 'budget rate', input: lineField('rate'), reset: (doc) => updateBudgetLine(doc, 'l1', { rate: 700 }), stored: (doc) => line(doc).rate, of: cents, shows: money },
  { name: 'budget count', input: lineField('count'), reset: (doc) => updateBudgetLine(doc, 'l1', { count: 7 }), stored: (doc) => line(doc).count, of: (value) => value, shows: decimal },
  { name: 'budget quantity', input: lineField('quantity'), reset: (doc) => updateBudgetLine(doc, 'l1', { quantity: 7 }), stored: (doc) => line(doc).quantity, of: (value) => value, shows: decimal },
  { name: 'actual cost', input: lineField('actual'), reset: (doc) => updateBudgetLine(doc, 'l1', { actual: 700 }), stored: (doc) => line(doc).actual, of: cents, shows: money },
  {
    name: 'contingency',
    input: (root, t) => labelled(root, t('budget.contingency')),
    reset: (doc) => setBudgetSettings(doc, { contingency: 7 }),
    stored: (doc) => readBudget(doc).contingency,
    of: (value) => Math.min(100, value),
    shows: decimal,
  },
  {
    name: 'fringe percent',
    open: openFringes,
    input: fringeField(0, 'rate'),
    reset: (doc) => updateFringe(doc, 'f1', { percent: 7 }),
    stored: (doc) => fringe(doc, 'f1').percent,
    of: (value) => Math.min(100, value),
    shows: (stored, numbers, t) => t('fringes.percent', { percent: numbers.decimalText(stored) }),
  },
  { name: 'fringe per unit', open: openFringes, input: fringeField(1, 'rate'), reset: (doc) => updateFringe(doc, 'f2', { amount: 700 }), stored: (doc) => fringe(doc, 'f2').amount, of: cents, shows: money },
  { name: 'fringe cap', open: openFringes, input: fringeField(0, 'cap'), reset: (doc) => updateFringe(doc, 'f1', { cap: 700 }), stored: (doc) => fringe(doc, 'f1').cap, of: cents, shows: money },
];

const assumptionKinds: FieldKind[] = [
  {
    name: 'scene-cost eighths per day',
    input: (root, t) => labelled(root, t('sceneCost.assumptions.eighthsPerDay')),
    reset: (doc) => setEighthsPerDay(doc, 7),
    stored: (doc) => readSceneCostAssumptions(doc).settings.eighthsPerDay,
    of: (value) => Math.min(400, Math.round(value)),
  },
  {
    name: 'scene-cost night premium',
    input: (root, t) => labelled(root, t('sceneCost.assumptions.nightPercent')),
    reset: (doc) => setNightPercent(doc, 7),
    stored: (doc) => readSceneCostAssumptions(doc).settings.nightPercent,
    of: (value) => Math.min(200, value),
  },
];

const greenKinds: FieldKind[] = [
  {
    name: 'green trip km',
    input: (root, t) => labelled(root, t('greenShooting.form.tripField', { field: t('greenShooting.paper.km'), number: 1 })),
    reset: (doc) => applyGreenEdits(doc, [{ kind: 'trip', id: 't1', km: 7 }]),
    stored: (doc) => readGreenData(doc).estimate.trips[0]!.km,
    of: (value) => (value > 40_000 ? null : value),
    shows: decimal,
  },
];

const labourKinds: FieldKind[] = [
  {
    name: 'break per shooting day',
    input: (_, t) => harness.field(t('labor.pause')),
    reset: (doc) => setLaborSettings(doc, { pause: 7 }),
    stored: (doc) => readLabor(doc).pause,
    of: (value) => (Number.isInteger(value) ? Math.min(240, value) : null),
    shows: decimal,
  },
];

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  await harness.unmount();
});

async function mounted(language: Language, element: (scriptLanguage: ScriptLanguage) => React.ReactElement, scriptLanguage: ScriptLanguage, seed: (doc: Y.Doc) => void): Promise<Mounted> {
  stubMatchMedia();
  const storage = new MemoryYStorage();
  const doc = new Y.Doc();
  seed(doc);
  storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(doc);
  const frame = await frameHarness({ storage: storage as never, language });
  view = await render(<MemoryRouter initialEntries={['/?green=estimate']}>{frame.wrap(element(scriptLanguage))}</MemoryRouter>);
  await settle(8);
  return {
    root: view.container,
    write: async (change) => {
      await act(() => withProjectDoc(storage, 'p1', change));
      await settle(2);
    },
    read: (reader) => withProjectDoc(storage, 'p1', reader),
  };
}

const views: readonly [string, FieldKind[], (language: Language, scriptLanguage: ScriptLanguage) => Promise<Mounted>][] = [
  [
    'budget',
    budgetKinds,
    (language, scriptLanguage) =>
      mounted(language, (script) => <BudgetView projectId="p1" scripts={[]} projectTitle="Film" language={script} formatProfile="screenplay-a4" />, scriptLanguage, (doc) => {
        addBudgetAccount(doc, 'a1', '1000', 'Rechte');
        addBudgetLine(doc, 'l1', 'a1', 'Option');
        updateBudgetLine(doc, 'l1', { actual: 100 });
        addFringe(doc, 'f1', 'Sozialabgaben');
        addFringe(doc, 'f2', 'Zulage');
        updateFringe(doc, 'f2', { kind: 'flat' });
      }),
  ],
  [
    'scene-cost assumptions',
    assumptionKinds,
    (language, scriptLanguage) => {
      const model: SceneCostModel = {
        loading: false,
        budget: null,
        fringes: null,
        assumptions: defaultSceneCostAssumptions,
        scenes: [],
        index: buildSceneCostIndex([], 0),
        plan: emptyCostPlan,
        keyOf: (documentId, sceneId) => `${documentId}/${sceneId}`,
        elementName: () => null,
      };
      // The dialog takes no script language: the reports and the inspector open it over scripts of either.
      return mounted(language, () => <SceneCostAssumptionsDialog projectId="p1" model={model} onClose={() => undefined} />, scriptLanguage, () => undefined).then((open) => ({ ...open, root: document }));
    },
  ],
  [
    'green estimate',
    greenKinds,
    (language, scriptLanguage) =>
      mounted(language, (script) => <GreenView projectId="p1" scripts={[]} projectTitle="Film" language={script} formatProfile="screenplay-a4" />, scriptLanguage, (doc) =>
        applyGreenEdits(doc, [{ kind: 'addTrip', id: 't1', createdAt: 1, fields: { mode: 'railLong' } }]),
      ),
  ],
  [
    'working time',
    labourKinds,
    async (language, scriptLanguage) => {
      await harness.mount({ language, scriptLanguage });
      const texts = await createTextService(language);
      await harness.press(texts.t('labor.button'));
      return {
        root: document,
        write: async (change) => {
          await act(() => withProjectDoc(harness.state.storage, 'p1', change));
          await settle(2);
        },
        read: (reader) => withProjectDoc(harness.state.storage, 'p1', reader),
      };
    },
  ],
];

async function type(input: HTMLInputElement, text: string) {
  await act(async () => {
    input.focus();
    input.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
  });
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => {
    input.blur();
    input.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  });
  await settle(2);
}

describe.each(views)('typed numbers in the %s', (_, kinds, mount) => {
  it.each(cases.flatMap(([language]) => language).filter((language, at, all) => all.indexOf(language) === at).flatMap((language) => scriptLanguages.map((script) => [language, script] as const)))(
    'reads every field by the %s interface in a script in %s',
    async (language, scriptLanguage) => {
      const t = (await createTextService(language)).t as Texts;
      const numbers = typedNumbers(language);
      const open = await mount(language, scriptLanguage);
      const seen: [string, string, number | null, string][] = [];
      const wanted: [string, string, number | null, string][] = [];
      for (const kind of kinds) {
        await kind.open?.(open.root, t);
        for (const [caseLanguage, text, value] of cases) {
          if (caseLanguage !== language) continue;
          await open.write(kind.reset);
          const before = await open.read(kind.stored);
          await type(kind.input(open.root, t), text);
          const read = value === null ? null : kind.of(value);
          const stored = await open.read(kind.stored);
          seen.push([kind.name, text, stored, kind.shows === undefined ? '' : kind.input(open.root, t).value]);
          wanted.push([kind.name, text, read ?? before, kind.shows === undefined || stored === null ? '' : kind.shows(stored, numbers, t)]);
        }
      }
      expect(seen).toEqual(wanted);
    },
    60_000,
  );
});
