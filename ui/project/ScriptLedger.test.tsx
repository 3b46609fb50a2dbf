// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import type { DocumentEntry } from '../shell/records';
import { documentEntry } from '../shell/testing/records';
import { filledIn, ScriptLedger, useLedgerFacts, type LedgerEntry } from './ScriptLedger';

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
    actions: { label: () => `Aktionen für Folge ${at + 1}`, items: id === 'b' ? made : () => [{ id: 'trash', label: 'In den Papierkorb', isDisabled: false, onAction: vi.fn() }] },
  }));
  return { entries, made, actions };
}

async function show(entries: LedgerEntry[]) {
  const onOpen = vi.fn();
  const harness = await frameHarness();
  const documents = entries.map((entry, at) => documentEntry(entry.documentId, { summary: { sceneCount: at + 1, wordCount: 0, pageEstimate: at + 1, characterCount: 0 } }));
  const ledger = (shown: LedgerEntry[]) => harness.wrap(<Ledger entries={shown} documents={documents} onOpen={onOpen} />);
  view = await render(ledger(entries));
  rerender = async (shown) => {
    await view!.rerender(ledger(shown));
    await settle();
  };
  return onOpen;
}
let rerender: (entries: LedgerEntry[]) => Promise<void> = async () => undefined;

function Ledger({ entries, documents, onOpen }: { entries: LedgerEntry[]; documents: DocumentEntry[]; onOpen(documentId: string): void }) {
  return <ScriptLedger label="Staffel 1" entries={entries} facts={useLedgerFacts(documents)} onOpen={onOpen} />;
}

/** Five episodes and a draft of the second, each with a menu. */
function namedEntries(): LedgerEntry[] {
  const titles = ['Pilot', 'Ebbe', 'Nachtfassung', 'Flut', 'Finale', 'Épilog'];
  return titles.map((title, at) => ({
    id: `e${at}`,
    documentId: `doc-${at}`,
    number: at === 2 ? null : String(at + 1),
    title,
    draft: at === 2,
    actions: { label: () => `Aktionen für ${title}`, items: () => [] },
  }));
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

async function key(element: Element, name: string, altKey = false, phases: readonly ('keydown' | 'keyup')[] = ['keydown', 'keyup']) {
  await act(async () => {
    for (const phase of phases) element.dispatchEvent(new KeyboardEvent(phase, { key: name, altKey, bubbles: true, cancelable: true }));
  });
  await settle();
}

const rows = () => [...document.querySelectorAll<HTMLElement>('[role="row"]')];
const focusedRow = () => document.activeElement?.closest('[role="row"]')?.getAttribute('aria-label');
async function focus(element: HTMLElement) {
  await act(async () => element.focus());
}

describe('a text with one value filled in', () => {
  const interpolate = (text: string) => (values: Record<string, string>) => text.replace(/\{\{(\w+)\}\}/g, (_, name: string) => values[name] ?? '');
  it.each([
    ['Aktionen für {{name}}', 'Folge 2 · Flut', 'Aktionen für Folge 2 · Flut'],
    ['{{name}} umbenennen', 'Staffel 1', 'Staffel 1 umbenennen'],
    ['{{name}}', '', ''],
    ['{{name}} oder {{name}}', 'A', 'A oder A'],
    ['ohne Wert', 'A', 'ohne Wert'],
  ])('%s with "%s" reads "%s"', (text, filling, expected) => {
    expect(filledIn(interpolate(text), 'name')(filling)).toBe(expected);
  });

  it('translates once for a text that gives the stand-in back once, and on every call otherwise', () => {
    const once = vi.fn(interpolate('Aktionen für {{name}}'));
    const label = filledIn(once, 'name');
    expect([label('A'), label('B'), once.mock.calls.length]).toEqual(['Aktionen für A', 'Aktionen für B', 1]);
    const twice = vi.fn(interpolate('{{name}} / {{name}}'));
    const both = filledIn(twice, 'name');
    expect([both('A'), both('B'), twice.mock.calls.length]).toEqual(['A / A', 'B / B', 3]);
  });
});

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
    const listed = rows();
    expect(listed.map((row) => row.querySelector('[data-ledger-title]')?.textContent)).toEqual(['Folge 1', 'Folge 2', 'Folge 3']);
    // Each row shows its own document's facts.
    expect(listed.map((row) => row.querySelector('[data-ledger-title] + span')?.textContent?.split(' · ').slice(0, 2))).toEqual([
      ['1 Szene', '≈ 1 S.'],
      ['2 Szenen', '≈ 2 S.'],
      ['3 Szenen', '≈ 3 S.'],
    ]);
    await press(listed[2]!);
    expect(onOpen).toHaveBeenLastCalledWith('doc-c');
    act(() => listed[0]!.focus());
    await key(listed[0]!, 'Enter');
    expect(onOpen).toHaveBeenLastCalledWith('doc-a');
    await key(listed[1]!, ' ');
    expect(onOpen).toHaveBeenLastCalledWith('doc-b');
    expect(onOpen).toHaveBeenCalledTimes(3);
  });

  it('opens nothing on a release alone, as when a key closed a dialog over the row, nor on a press released elsewhere', async () => {
    const { entries } = ledgerEntries();
    const onOpen = await show(entries);
    const [first, second] = rows();
    await focus(first!);
    await key(first!, 'Enter', false, ['keyup']);
    await key(first!, ' ', false, ['keyup']);
    await key(first!, 'Enter', false, ['keydown']);
    await key(second!, 'Enter', false, ['keyup']);
    await key(menuButton('Aktionen für Folge 1'), 'Enter', false, ['keyup']);
    expect(onOpen).not.toHaveBeenCalled();
  });
});

describe('the keyboard of the script ledger', () => {
  // Rows: Pilot, Ebbe, Entwurf Nachtfassung, Flut, Finale, Épilog.
  it.each([
    { from: 0, keys: ['ArrowDown'], to: 'Ebbe' },
    { from: 1, keys: ['ArrowDown', 'ArrowDown'], to: 'Flut' },
    { from: 0, keys: ['ArrowUp'], to: 'Pilot' },
    { from: 5, keys: ['ArrowDown'], to: 'Épilog' },
    { from: 3, keys: ['ArrowUp'], to: 'Entwurf Nachtfassung' },
    { from: 1, keys: ['End'], to: 'Épilog' },
    { from: 4, keys: ['Home'], to: 'Pilot' },
    // Without a scrolling container of known height a page is one row.
    { from: 2, keys: ['PageDown'], to: 'Flut' },
    { from: 2, keys: ['PageUp'], to: 'Ebbe' },
    { from: 0, keys: ['f'], to: 'Flut' },
    { from: 0, keys: ['f', 'i'], to: 'Finale' },
    { from: 0, keys: ['F', 'I', 'N'], to: 'Finale' },
    // The search runs from the focused row on, then from the top; accents and case do not count.
    { from: 1, keys: ['e'], to: 'Ebbe' },
    { from: 2, keys: ['e'], to: 'Entwurf Nachtfassung' },
    { from: 3, keys: ['e'], to: 'Épilog' },
    { from: 5, keys: ['p'], to: 'Pilot' },
    { from: 0, keys: ['e', 'n', 't', 'w', 'u', 'r', 'f', ' ', 'n'], to: 'Entwurf Nachtfassung' },
    { from: 1, keys: ['x'], to: 'Ebbe' },
  ])('$keys from row $from moves to $to', async ({ from, keys, to }) => {
    const onOpen = await show(namedEntries());
    await focus(rows()[from]!);
    for (const name of keys) await key(document.activeElement!, name);
    expect(focusedRow()).toBe(to);
    expect(document.activeElement?.getAttribute('role')).toBe('row');
    // A space typed into a search is part of the name, not a press.
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('keeps one tab stop on the row last focused, and gives it to the first row when that row goes', async () => {
    const entries = namedEntries();
    await show(entries);
    const tabbable = () => [...document.querySelectorAll('[role="grid"] [tabindex="0"]')].map((element) => element.getAttribute('aria-label'));
    expect(tabbable()).toEqual(['Pilot']);
    expect(document.querySelectorAll('[role="grid"] button:not([tabindex="-1"])')).toHaveLength(0);
    await focus(rows()[3]!);
    await key(rows()[3]!, 'ArrowDown');
    expect(tabbable()).toEqual(['Finale']);
    // Focus on a row's button keeps the tab stop on its row.
    await focus(menuButton('Aktionen für Flut'));
    expect(tabbable()).toEqual(['Flut']);
    await rerender(entries.filter((entry) => entry.title !== 'Flut'));
    expect(tabbable()).toEqual(['Pilot']);
  });

  it('moves between a row and its button with either side arrow, and on to the next row from the button', async () => {
    const entries = namedEntries();
    entries[1] = { ...entries[1]!, actions: undefined };
    await show(entries);
    const [pilot, ebbe] = rows();
    await focus(pilot!);
    await key(pilot!, 'ArrowRight');
    expect(document.activeElement).toBe(menuButton('Aktionen für Pilot'));
    await key(document.activeElement!, 'ArrowLeft');
    expect(document.activeElement).toBe(pilot);
    await key(pilot!, 'ArrowLeft');
    expect(document.activeElement).toBe(menuButton('Aktionen für Pilot'));
    await key(document.activeElement!, 'ArrowRight');
    expect(document.activeElement).toBe(pilot);
    await key(pilot!, 'ArrowRight');
    await key(document.activeElement!, 'ArrowDown');
    expect(document.activeElement).toBe(ebbe);
    // A row without a menu keeps the focus.
    await key(ebbe!, 'ArrowRight');
    expect(document.activeElement).toBe(ebbe);
  });
});

describe('the rows the script ledger draws', () => {
  /** `count` episodes in a ledger laid out from `top` with rows of 36 px, in a window 100 px high; frames wait until `frames` runs them. */
  function laidOut(count: number, top: number) {
    const entries: LedgerEntry[] = Array.from({ length: count }, (_, at) => ({
      id: `e${at}`,
      documentId: `doc-${at}`,
      number: String(at + 1),
      title: `Folge ${at + 1}`,
      actions: { label: () => `Aktionen für Folge ${at + 1}`, items: () => [] },
    }));
    const pending: FrameRequestCallback[] = [];
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(100);
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => pending.push(callback));
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const height = this.getAttribute('role') === 'grid' ? count * 36 : 0;
      return { top, bottom: top + height, height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
    const frames = async () => {
      await act(async () => {
        for (const callback of pending.splice(0)) callback(0);
        await new Promise((resolve) => setTimeout(resolve, 5));
      });
      await settle();
    };
    return { entries, frames };
  }
  afterEach(() => vi.restoreAllMocks());

  const drawnRows = () => rows().map((row) => Number(row.getAttribute('aria-rowindex')));
  const gaps = () => [...document.querySelectorAll<HTMLElement>('[role="grid"] > [aria-hidden="true"]')].map((gap) => Number(gap.style.getPropertyValue('--ledger-gap')));
  const grid = () => document.querySelector<HTMLElement>('[role="grid"]')!;

  it('draws the blocks in and near the view first, holds the place of the others, and draws them after the first frame', async () => {
    const { entries, frames } = laidOut(20, 0);
    await show(entries);
    expect(grid().getAttribute('aria-rowcount')).toBe('20');
    expect(drawnRows()).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(gaps()).toEqual([12]);
    expect(grid().getAttribute('data-drawn')).toBe('view');
    await frames();
    expect(drawnRows()).toEqual(Array.from({ length: 20 }, (_, at) => at + 1));
    expect(gaps()).toEqual([]);
    expect(grid().getAttribute('data-drawn')).toBe('all');
  });

  it('draws every row at once when the view holds them all', async () => {
    const { entries } = laidOut(3, 0);
    await show(entries);
    expect(drawnRows()).toEqual([1, 2, 3]);
    expect(grid().getAttribute('data-drawn')).toBe('all');
  });

  it('draws a row that a key moves to before the others are drawn', async () => {
    const { entries } = laidOut(20, 0);
    await show(entries);
    await focus(rows()[0]!);
    await key(rows()[0]!, 'End');
    expect(focusedRow()).toBe('Folge 20');
    expect(drawnRows()).toHaveLength(20);
  });

  it('holds the tab stop on the grid while its row is not drawn, and hands it to the row', async () => {
    // The ledger is scrolled far up: only its fourth block is in view.
    const { entries } = laidOut(40, -1000);
    await show(entries);
    expect(drawnRows()).toEqual([25, 26, 27, 28, 29, 30, 31, 32]);
    expect(gaps()).toEqual([24, 8]);
    expect(grid().tabIndex).toBe(0);
    expect(document.querySelectorAll('[role="row"][tabindex="0"]')).toHaveLength(0);
    await focus(grid());
    expect(focusedRow()).toBe('Folge 1');
    expect(grid().hasAttribute('tabindex')).toBe(false);
    expect(rows()[0]!.tabIndex).toBe(0);
  });

  it('draws nothing of a ledger out of view until after the first frame', async () => {
    const { entries, frames } = laidOut(10, 600);
    await show(entries);
    expect(drawnRows()).toEqual([]);
    expect(gaps()).toEqual([10]);
    expect(grid().getAttribute('data-drawn')).toBe('view');
    await frames();
    expect(drawnRows()).toHaveLength(10);
  });
});
