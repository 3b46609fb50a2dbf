// @vitest-environment jsdom
import { act } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createStore } from 'zustand/vanilla';
import { frameHarness, render, settle, stubMatchMedia, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../editor/persistence/memoryYStorage';
import { projectDocName } from '../../editor/persistence/projectDoc';
import type { DocumentSession, DocumentSessionFields } from '../../editor/workspace/session';
import { createContent, createElement } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { indexContent } from '../../screenplay/sceneIndex';
import { projectStructure } from '../../shell/testing/records';
import { addBudgetAccount, addBudgetLine, updateBudgetLine } from './budgetData';
import { setEighthsPerDay } from './sceneCost';
import { SceneCostSection } from './SceneCostSection';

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

async function show(seed: (doc: Y.Doc) => void, language: 'de' | 'en' = 'de') {
  stubMatchMedia();
  const storage = new MemoryYStorage();
  const doc = new Y.Doc();
  seed(doc);
  storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(doc);
  const harness = await frameHarness({ storage: storage as never, language });
  harness.stores.workspace.setState({ projectId: 'p1', manifest: projectStructure('p1') });
  const index = kitchenScene();
  const scene = index.scenes[0]!;
  const store = createStore<DocumentSessionFields>(() => ({ index, activeSceneId: scene.id, current: null, currentPage: 1, meta: {} as never }));
  const flush = vi.fn(async () => undefined);
  const session = { documentId: 'd1', flush, hasUnsavedChanges: () => true, store } as unknown as DocumentSession;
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
    expect(shown).toContain('Nach Seiten: noch nicht im Drehplan, 1 Seiten je Drehtag.');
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
});
