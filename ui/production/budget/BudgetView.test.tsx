// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { frameHarness, render, settle, stubMatchMedia, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { projectDocName } from '../../documents/projectDoc';
import { findOrCreateElement } from '../breakdown/catalog';
import { addBudgetAccount, addBudgetLine, updateBudgetLine } from './budgetData';
import { BudgetView } from './BudgetView';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

async function show(seed: (doc: Y.Doc) => void, language: 'de' | 'en' = 'de') {
  stubMatchMedia();
  const storage = new MemoryYStorage();
  const doc = new Y.Doc();
  seed(doc);
  storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(doc);
  const harness = await frameHarness({ storage: storage as never, language: 'de' });
  view = await render(harness.wrap(<BudgetView projectId="p1" scripts={[]} projectTitle="Film" language={language} formatProfile="screenplay-a4" />));
  await settle(6);
  return { container: view.container };
}

async function press(element: Element) {
  await act(async () => {
    element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse', button: 0 }));
    element.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse', button: 0 }));
    (element as HTMLElement).click();
  });
  await settle();
}

async function type(input: HTMLInputElement, text: string) {
  await act(async () => {
    input.focus();
    input.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
  });
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => {
    input.blur();
    input.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  });
  await settle(4);
}

const byLabel = (root: ParentNode, label: string) => root.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;
const menuItem = (text: string) => [...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent?.includes(text))!;

function seeded(doc: Y.Doc) {
  addBudgetAccount(doc, 'a1', '6000', 'Ausstattung');
  addBudgetLine(doc, 'l1', 'a1', 'Hut');
  const hat = findOrCreateElement(doc, 'props', 'Hut')!;
  updateBudgetLine(doc, 'l1', { element: hat });
  findOrCreateElement(doc, 'props', 'Koffer');
  findOrCreateElement(doc, 'props', 'Schirm');
  findOrCreateElement(doc, 'vehicles', 'Oldtimer');
}

describe('the budget view', () => {
  it('turns the ticked new elements of a department into lines of the account', async () => {
    const { container } = await show(seeded);
    await press(byLabel(container, 'Mehr zu 6000 Ausstattung'));
    await press(menuItem('Aus den Elementen'));
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('Elemente in 6000 Ausstattung');
    const boxes = [...dialog.querySelectorAll('label')].filter((label) => label.querySelector('input[type="checkbox"]'));
    expect(boxes.map((box) => [box.textContent, box.querySelector('input')!.checked, box.querySelector('input')!.disabled])).toEqual([
      ['HutSchon im Konto', true, true],
      ['Koffer', true, false],
      ['Schirm', true, false],
    ]);
    const add = [...dialog.querySelectorAll('button')].find((button) => button.textContent?.endsWith('anlegen'))!;
    expect(add.textContent).toBe('2 Positionen anlegen');
    await press(boxes[2]!.querySelector('input')!);
    expect(add.textContent).toBe('1 Position anlegen');
    await press(add);
    const rows = [...container.querySelectorAll('[data-testid="budget-line"]')].map((row) => row.getAttribute('aria-label'));
    expect(rows).toEqual(['6000.1 Hut', '6000.2 Koffer']);
    const koffer = byLabel(container, '6000.2 Koffer');
    expect(koffer.querySelector('[title]')?.getAttribute('title')).toBe('Aus den Drehtagen mit „Koffer“');
    expect([...koffer.querySelectorAll('button')].map((button) => button.textContent?.trim()).filter((label) => label !== '')[0]).toBe('Tag');
  });

  it.each([
    // The interface speaks German: the fields read and show numbers its way, whatever the project's language.
    ['de', '12.5', '12,50\u00a0€', '12,50'],
    ['de', '1.234,56', '1.234,56\u00a0€', '1.234,56'],
    ['en', '12,5', '12,50\u00a0€', '12,50'],
    ['en', '1.000', '1.000,00\u00a0€', '1.000,00'],
    // Both marks: the last is the decimal mark in either language.
    ['en', '1,234.50', '1.234,50\u00a0€', '1.234,50'],
    ['de', '1,234.50', '1.234,50\u00a0€', '1.234,50'],
    ['de', '-5', '0,00\u00a0€', '0,00'],
    ['en', 'zwölf', '0,00\u00a0€', '0,00'],
  ] as const)('reads a rate typed in a %s project, %j, as %s', async (language, text, amount, shown) => {
    const { container } = await show((doc) => {
      addBudgetAccount(doc, 'a1', '1000', 'Rechte');
      addBudgetLine(doc, 'l1', 'a1', 'Option');
    }, language);
    const row = byLabel(container, '1000.1 Option');
    const rateInput = [...row.querySelectorAll('label')].find((label) => label.textContent?.startsWith('Satz'))!.querySelector('input')!;
    await type(rateInput, text);
    expect(row.querySelector('[data-testid="line-amount"]')!.textContent).toBe(amount);
    expect(rateInput.value).toBe(shown);
  });
});
