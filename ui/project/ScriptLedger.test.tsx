// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { documentEntry } from '../shell/testing/records';
import { ScriptLedger, type LedgerEntry } from './ScriptLedger';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

/** Three entries; the second one's items count how often they are made. */
function ledgerEntries() {
  const actions = { rename: vi.fn(), up: vi.fn() };
  const made = vi.fn(() => [
    { id: 'rename', label: 'Umbenennen …', isDisabled: false, onAction: actions.rename },
    { id: 'up', label: 'Nach oben', isDisabled: true, onAction: actions.up },
    { id: 'down', label: 'Nach unten', isDisabled: false, onAction: vi.fn() },
  ]);
  const entries: LedgerEntry[] = ['a', 'b', 'c'].map((id, at) => ({
    id,
    documentId: `doc-${id}`,
    number: String(at + 1),
    title: `Folge ${at + 1}`,
    actions: { label: `Aktionen für Folge ${at + 1}`, items: id === 'b' ? made : () => [{ id: 'trash', label: 'In den Papierkorb', isDisabled: false, onAction: vi.fn() }] },
  }));
  return { entries, made, actions };
}

async function show(entries: LedgerEntry[]) {
  const onOpen = vi.fn();
  const harness = await frameHarness();
  const documents = entries.map((entry) => documentEntry(entry.documentId));
  view = await render(harness.wrap(<ScriptLedger label="Staffel 1" entries={entries} documents={documents} onOpen={onOpen} />));
  return onOpen;
}

const menuButton = (name: string) => document.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;
const menu = () => document.querySelector('[role="menu"]');
const menuItems = () =>
  [...document.querySelectorAll('[role="menuitem"]')].map((item) => `${item.textContent}${item.getAttribute('aria-disabled') === 'true' ? ' (off)' : ''}`);

async function press(element: Element) {
  await act(async () => {
    element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse', button: 0 }));
    element.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse', button: 0 }));
    (element as HTMLElement).click();
  });
  await settle();
}

async function key(element: Element, name: string, altKey = false) {
  await act(async () => {
    element.dispatchEvent(new KeyboardEvent('keydown', { key: name, altKey, bubbles: true, cancelable: true }));
    element.dispatchEvent(new KeyboardEvent('keyup', { key: name, altKey, bubbles: true, cancelable: true }));
  });
  await settle();
}

describe('the script ledger', () => {
  it("opens one menu with the pressed row's name and items, made only then, and runs the chosen one", async () => {
    const { entries, made, actions } = ledgerEntries();
    const onOpen = await show(entries);
    expect(made).not.toHaveBeenCalled();
    expect(document.querySelectorAll('[role="menu"]')).toHaveLength(0);

    await press(menuButton('Aktionen für Folge 2'));
    expect(made).toHaveBeenCalledTimes(1);
    expect(menu()?.getAttribute('aria-label')).toBe('Aktionen für Folge 2');
    expect(menuItems()).toEqual(['Umbenennen …', 'Nach oben (off)', 'Nach unten']);
    expect(menuButton('Aktionen für Folge 2').getAttribute('aria-expanded')).toBe('true');
    expect(menuButton('Aktionen für Folge 1').getAttribute('aria-expanded')).toBe('false');
    expect(menuButton('Aktionen für Folge 2').getAttribute('aria-controls')).toBe(menu()?.id);

    await press([...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent === 'Umbenennen …')!);
    expect(actions.rename).toHaveBeenCalledTimes(1);
    expect(menu()).toBeNull();
    expect(menuButton('Aktionen für Folge 2').getAttribute('aria-expanded')).toBe('false');
    // Pressing the row's button neither opened the script nor ran the disabled item.
    expect(onOpen).not.toHaveBeenCalled();
    expect(actions.up).not.toHaveBeenCalled();

    await press(menuButton('Aktionen für Folge 3'));
    expect(menu()?.getAttribute('aria-label')).toBe('Aktionen für Folge 3');
    expect(menuItems()).toEqual(['In den Papierkorb']);
  });

  it('opens from the keyboard on the first item, or on the last with Alt and the up arrow', async () => {
    const { entries } = ledgerEntries();
    await show(entries);
    const button = menuButton('Aktionen für Folge 2');
    await key(button, 'Enter');
    expect(menuItems()).toEqual(['Umbenennen …', 'Nach oben (off)', 'Nach unten']);
    expect(document.activeElement?.textContent).toBe('Umbenennen …');
    await key(document.activeElement!, 'Escape');
    expect(menu()).toBeNull();
    await key(button, 'ArrowUp', true);
    expect(menu()?.getAttribute('aria-label')).toBe('Aktionen für Folge 2');
    expect(document.activeElement?.textContent).toBe('Nach unten');
  });

  it('opens the script of a row on Enter or a click', async () => {
    const { entries } = ledgerEntries();
    const onOpen = await show(entries);
    const rows = [...document.querySelectorAll('[role="row"]')];
    expect(rows.map((row) => row.querySelector('[data-ledger-title]')?.textContent)).toEqual(['Folge 1', 'Folge 2', 'Folge 3']);
    await press(rows[2]!);
    expect(onOpen).toHaveBeenLastCalledWith('doc-c');
    act(() => (rows[0] as HTMLElement).focus());
    await key(rows[0]!, 'Enter');
    expect(onOpen).toHaveBeenLastCalledWith('doc-a');
  });
});
