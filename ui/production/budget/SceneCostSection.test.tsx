// @vitest-environment jsdom
import { act } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createStore } from 'zustand/vanilla';
import { fakePlatform, frameHarness, render, settle, settleUntil, stubMatchMedia, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { projectDocName } from '../../documents/projectDoc';
import type { OpenDocument, OpenDocumentFields } from '../../documents/openDocument';
import { createContent, createElement } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { indexContent } from '../../screenplay/sceneIndex';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import { projectStructure } from '../../shell/testing/records';
import { addBudgetAccount, addBudgetLine, updateBudgetLine } from './budgetData';
import { ReportsDialog } from '../reports/ReportsDialog';
import { placeKey } from '../contacts/places';
import { setEighthsPerDay, setPlace } from './sceneCost';
import { SceneCostSection } from './SceneCostSection';
import { sceneCostEnglish, sceneCostGerman } from '../../i18n/sceneCostTexts';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

function kitchenScene() {
  const content = createContent('Nachtzug', 'de', 'screenplay-a4');
  const element = (type: string, text: string) => createElement(type as 'action', text) as ScriptElement;
  content.elements = [element('scene_heading', 'INT. KÜCHE – NACHT'), element('character', 'ANNA'), element('dialogue', 'Hallo.'), element('scene_heading', 'EXT. HOF – TAG')];
  return indexContent(content);
}

async function show(seed: (doc: Y.Doc) => void, language: 'de' | 'en' = 'de', saved: SaveFileRequest[] = []) {
  stubMatchMedia();
  const storage = new MemoryYStorage();
  const doc = new Y.Doc();
  seed(doc);
  storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(doc);
  const platform = fakePlatform({
    saveFile: async (request: SaveFileRequest) => {
      saved.push(request);
      return { saved: true as const, fileName: request.suggestedName };
    },
  });
  const harness = await frameHarness({ storage: storage as never, language, platform });
  harness.stores.workspace.setState({ projectId: 'p1', manifest: projectStructure('p1') });
  const index = kitchenScene();
  const scene = index.scenes[0]!;
  const store = createStore<OpenDocumentFields>(() => ({ index, activeSceneId: scene.id, current: null, currentPage: 1, meta: {} as never }));
  const flush = vi.fn(async () => undefined);
  const session = { documentId: 'd1', flush, hasUnsavedChanges: () => true, store } as unknown as OpenDocument;
  harness.stores.workspace.setState({ session });
  const router = createMemoryRouter(
    [
      { path: '/', element: harness.wrap(<SceneCostSection session={session} scene={scene} />) },
      { path: '/project/:id', element: <p>folder</p> },
    ],
    { initialEntries: ['/'] },
  );
  view = await render(<RouterProvider router={router} />);
  await settle(8);
  // The estimate reads the scripts in a task after the section's first frame.
  const pending = [sceneCostGerman.loading, sceneCostEnglish.loading];
  await settleUntil(() => !pending.some((loading) => view!.container.textContent!.includes(loading)));
  return { container: view.container, router, flush, eighths: scene.eighths };
}

async function press(element: Element) {
  await act(async () => {
    element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse', button: 0 }));
    element.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse', button: 0 }));
    (element as HTMLElement).click();
  });
  await settle(4);
}

async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    input.focus();
    input.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
  });
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => {
    input.blur();
    input.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  });
  await settle(6);
}

const buttonOf = (root: ParentNode, label: string) => [...root.querySelectorAll('button')].find((entry) => entry.textContent === label)!;
const fieldOf = (dialog: Element, label: string) =>
  [...dialog.querySelectorAll('label')].find((entry) => entry.firstElementChild?.textContent === label)!.querySelector('input')!;

const text = (root: Element) => root.textContent!.replace(/\s+/gu, ' ');

/** A camera package on every day, a role line for ANNA and a line no scene carries. */
function budgeted(doc: Y.Doc) {
  addBudgetAccount(doc, 'a1', '100', 'Kamera');
  addBudgetLine(doc, 'l1', 'a1', 'Kamerapaket');
  updateBudgetLine(doc, 'l1', { count: 1, rate: 80000, source: { kind: 'shootingDays' } });
  addBudgetAccount(doc, 'a2', '200', 'Darsteller');
  addBudgetLine(doc, 'l2', 'a2', 'Gage');
  updateBudgetLine(doc, 'l2', { count: 1, rate: 40000, source: { kind: 'roleDays', role: 'ANNA' } });
  addBudgetLine(doc, 'l3', 'a2', 'Versicherung');
  updateBudgetLine(doc, 'l3', { count: 1, quantity: 1, rate: 5000 });
  setEighthsPerDay(doc, 8);
}

describe('the scene cost in the inspector', () => {
  it('splits an unscheduled night scene into cast, days and the night premium on pay', async () => {
    const { container, eighths } = await show(budgeted);
    // One eighth of an eight-eighths day: 800 € ÷ 8 for the camera, 400 € ÷ 8 for ANNA and 25 % on her pay.
    expect(eighths).toBe(1);
    const shown = text(container.querySelector('[data-testid="scene-cost-section"]')!);
    expect(shown).toContain('Kosten (geschätzt)162,50 €');
    expect(shown).toContain('Besetzung50,00 €Team und Technik je Tag100,00 €Nachtzuschlag (25 %)12,50 €');
    expect(shown).toContain('Größte PostenKamerapaket100,00 €Gage · ANNA50,00 €');
    expect(shown).toContain('Nach Seiten: noch nicht im Drehplan, 1 Seite je Drehtag.');
    expect(shown).toContain('Geschätzt aus Budget, Fringes und Drehplan, ohne Rücklage. Nicht szenenbezogen: 50,00 € in 1 Position.');
  });

  it('says so when no line concerns the scene, in English too', async () => {
    const { container } = await show((doc) => {
      addBudgetAccount(doc, 'a1', '100', 'Büro');
      addBudgetLine(doc, 'l1', 'a1', 'Miete');
      updateBudgetLine(doc, 'l1', { count: 2, quantity: 1, rate: 10000 });
    }, 'en');
    const shown = text(container);
    expect(shown).toContain('No line of the budget concerns this scene.');
    expect(shown).not.toContain('Largest items');
    expect(shown).toContain('Not scene-related: €200.00 in 1 line.');
  });

  it('leads to the budget tab when there is no budget, flushing the editor first', async () => {
    const { container, router, flush } = await show((doc) => doc.getMap('budget').set('currency', 'EUR'));
    expect(text(container)).toContain('Noch kein Budget. Leg im Projektordner ein Budget an, dann steht hier, was die Szene kostet.');
    expect(text(container)).not.toContain('Wird berechnet');
    await press(buttonOf(container, 'Zum Budget'));
    expect(flush).toHaveBeenCalledTimes(1);
    expect(router.state.location.pathname + router.state.location.search).toBe('/project/p1?tab=budget');
  });

  it('changes the estimate through the assumptions: eighths per day, night premium and pay', async () => {
    const { container } = await show(budgeted);
    const section = () => text(container.querySelector('[data-testid="scene-cost-section"]')!);
    await press(buttonOf(container, 'Annahmen …'));
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(text(dialog)).toContain('Annahmen für die Kosten je Szene');
    expect([...dialog.querySelectorAll('tbody tr')].map((row) => [...row.querySelectorAll('td')].slice(0, 2).map((cell) => cell.textContent))).toEqual([
      ['100.1 Kamerapaket', 'Alle Drehtage'],
      ['200.1 Gage', 'Drehtage von ANNA'],
      ['200.2 Versicherung', 'Nicht szenenbezogen'],
    ]);
    // A German decimal comma: 50 % of ANNA's 50,00 €.
    await type(fieldOf(dialog, 'Nachtzuschlag'), '50,0 %');
    expect(section()).toContain('Nachtzuschlag (50 %)25,00 €');
    await type(fieldOf(dialog, 'Nachtzuschlag'), '');
    expect(fieldOf(dialog, 'Nachtzuschlag').value).toBe('25');
    expect(section()).toContain('Nachtzuschlag (25 %)12,50 €');
    await type(fieldOf(dialog, 'Achtel je Drehtag'), '16');
    expect(section()).toContain('Kosten (geschätzt)81,25 €');
    await type(fieldOf(dialog, 'Achtel je Drehtag'), '0');
    // No setting left and no shooting day: 40 eighths.
    expect(fieldOf(dialog, 'Achtel je Drehtag').value).toBe('');
    expect(section()).toContain('Nach Seiten: noch nicht im Drehplan, 5 Seiten je Drehtag.');
    const pay = dialog.querySelector<HTMLInputElement>('input[aria-label="Position 200.1 ist Lohn"]')!;
    expect(pay.checked).toBe(true);
    await press(pay);
    expect(pay.checked).toBe(false);
    expect(section()).not.toContain('Nachtzuschlag');
  });

  it('opens the cost of all scenes from the section, orders them by cost and saves the CSV variant', async () => {
    const saved: SaveFileRequest[] = [];
    const { container } = await show(
      (doc) => {
        budgeted(doc);
        addBudgetLine(doc, 'l4', 'a1', 'Hofmiete');
        updateBudgetLine(doc, 'l4', { count: 1, quantity: 1, rate: 50000 });
        setPlace(doc, 'l4', placeKey('HOF', 'de'));
      },
      'de',
      saved,
    );
    await press(buttonOf(container, 'Alle Szenen …'));
    await settleUntil(() => document.querySelector('[role="dialog"] tbody') !== null);
    const dialog = document.querySelector('[role="dialog"]')!;
    const rows = () => [...dialog.querySelectorAll('tbody tr')].map((row) => [...row.querySelectorAll('td')].map((cell) => text(cell)));
    expect([...dialog.querySelectorAll<HTMLElement>('[role="radio"][aria-checked="true"]')].map((radio) => radio.dataset.value)).toEqual(['sceneCost', 'scenes']);
    expect(text(dialog.querySelector('[data-testid="report-description"]')!)).toBe('Was jede Szene nach Budget und Drehplan kostet, ohne Rücklage · 2 Zeilen');
    const kitchen = ['1', 'KÜCHE – NACHT', '1/8', 'Seiten', 'Besetzung 50,00 € · Team/Technik 100,00 € · Nacht 12,50 €', '162,50 €'];
    const yard = ['2', 'HOF – TAG', '1/8', 'Seiten', 'Team/Technik 100,00 € · Motiv 500,00 €', '600,00 €'];
    // Scenes estimated by pages sum to more than the budget, and the sum row says so on screen.
    const sum = ['', 'Summe (geschätzt, über dem Budget von 605,00 €)', '2/8', '', 'Besetzung 50,00 € · Team/Technik 200,00 € · Motiv 500,00 € · Nacht 12,50 €', '762,50 €'];
    expect(rows()).toEqual([kitchen, yard, sum]);
    await press(dialog.querySelector<HTMLElement>('[role="radio"][data-value="cost"]')!);
    expect(rows()).toEqual([yard, kitchen, sum]);
    await press(buttonOf(dialog, 'Als Tabelle (CSV)'));
    await settleUntil(() => saved.length > 0);
    expect(saved.map((request) => request.suggestedName)).toEqual(['Nachtzug – Kosten je Szene.csv']);
    expect(new TextDecoder('utf-8', { ignoreBOM: true }).decode(saved[0]!.data).split('\r\n').slice(0, 4)).toEqual([
      '\uFEFFNr.;Szene;Länge;Drehtag;Besetzung (EUR);Team/Technik (EUR);Elemente (EUR);Motiv (EUR);Nacht (EUR);Gesamt (EUR)',
      '2;HOF – TAG;1/8;Seiten;0,00;100,00;0,00;500,00;0,00;600,00',
      '1;KÜCHE – NACHT;1/8;Seiten;50,00;100,00;0,00;0,00;12,50;162,50',
      ';Summe (geschätzt, über dem Budget von 605,00\u00a0€);2/8;;50,00;200,00;0,00;500,00;12,50;762,50',
    ]);
    expect(text(dialog.querySelector('[role="status"]')!)).toBe('Gespeichert: Nachtzug – Kosten je Szene.csv');
  });
});

describe('the cost per scene in the reports dialog', () => {
  async function dialogOver(seed: (doc: Y.Doc) => void, language: 'de' | 'en' = 'de') {
    stubMatchMedia();
    const storage = new MemoryYStorage();
    const doc = new Y.Doc();
    seed(doc);
    storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(doc);
    const harness = await frameHarness({ storage: storage as never, language });
    const index = kitchenScene();
    const scope = { scripts: [{ documentId: 'd1', documentPart: 'd1', mark: '', index }], ready: true, openDocumentId: null };
    view = await render(
      harness.wrap(<ReportsDialog initial="sceneCost" title="Nachtzug" source={index} language="de" formatProfile="screenplay-a4" projectId="p1" costScope={scope} onClose={() => undefined} />),
    );
    await settleUntil(() => !(document.querySelector('[role="dialog"]')?.textContent ?? 'Wird berechnet').includes('Wird berechnet'));
    return document.querySelector('[role="dialog"]')!;
  }

  it.each([
    ['de', 'Noch kein Budget. Leg im Projektordner unter „Budget“ eines an.', 'Reihenfolge', 'Annahmen …'],
    ['en', 'No budget yet. Set one up in the project folder under “Budget”.', 'Order', 'Assumptions …'],
  ] as const)('without accounts says there is no budget, without order or assumptions (%s)', async (language, notice, order, assumptions) => {
    const dialog = await dialogOver((doc) => doc.getMap('budget').set('currency', 'EUR'), language);
    expect(text(dialog)).toContain(notice);
    expect(text(dialog)).not.toContain(order);
    expect(buttonOf(dialog, assumptions)).toBeUndefined();
    expect(dialog.querySelector('tbody')).toBeNull();
  });

  it('opens the assumptions from the report, and the table follows them', async () => {
    const dialog = await dialogOver(budgeted);
    expect(text(dialog.querySelector('tbody tr')!)).toContain('162,50 €');
    await press(buttonOf(dialog, 'Annahmen …'));
    const inner = [...document.querySelectorAll('[role="dialog"]')].find((each) => text(each).includes('Annahmen für die Kosten je Szene'))!;
    await type(fieldOf(inner, 'Achtel je Drehtag'), '16');
    expect(text(dialog.querySelector('tbody tr')!)).toContain('81,25 €');
  });
});
