// @vitest-environment jsdom
import { act, useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, settle, type Rendered } from '../app/testSupport';
import { tabAfterKey, TabStrip } from './TabStrip';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

const tabs = [
  { id: 'overview', label: 'Übersicht' },
  { id: 'texts', label: 'Texte' },
  { id: 'characters', label: 'Figuren' },
];

/** The strip as the folder holds it: the selection follows `onSelect`. */
function Strip({ onSelect, panel }: { onSelect(id: string): void; panel(id: string): ReactNode }) {
  const [selected, setSelected] = useState('overview');
  return (
    <TabStrip
      label="Ansichten"
      tabs={tabs}
      selectedId={selected}
      onSelect={(id) => {
        onSelect(id);
        setSelected(id);
      }}
    >
      {panel(selected)}
    </TabStrip>
  );
}

async function show(panel: (id: string) => ReactNode = () => <button type="button">Los</button>) {
  const onSelect = vi.fn();
  view = await render(<Strip onSelect={onSelect} panel={panel} />);
  const container = view.container;
  return {
    onSelect,
    tab: (label: string) => [...container.querySelectorAll<HTMLElement>('[role="tab"]')].find((tab) => tab.textContent === label)!,
    panel: () => container.querySelector<HTMLElement>('[role="tabpanel"]')!,
    selected: () => [...container.querySelectorAll('[role="tab"][aria-selected="true"]')].map((tab) => tab.textContent),
    stops: () => [...container.querySelectorAll('[role="tab"][tabindex="0"]')].map((tab) => tab.textContent),
  };
}

const press = (target: Element, key: string) => act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));

describe('the tab a key moves to', () => {
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowRight', 2, 0],
    ['ArrowLeft', 0, 2],
    ['ArrowLeft', 2, 1],
    ['Home', 2, 0],
    ['End', 0, 2],
    ['ArrowDown', 1, null],
    ['Enter', 1, null],
  ])('%s from %i of three: %s', (key, at, expected) => {
    expect(tabAfterKey(key, at, 3)).toBe(expected);
  });
});

describe('the folder tab strip', () => {
  it('names its list, selects one tab that is the only tab stop, and labels the panel by it', async () => {
    const strip = await show();
    const list = view!.container.querySelector('[role="tablist"]')!;
    expect([list.getAttribute('aria-label'), list.getAttribute('aria-orientation')]).toEqual(['Ansichten', 'horizontal']);
    expect([strip.selected(), strip.stops()]).toEqual([['Übersicht'], ['Übersicht']]);
    const overview = strip.tab('Übersicht');
    expect(overview.getAttribute('aria-controls')).toBe(strip.panel().id);
    expect(strip.tab('Texte').hasAttribute('aria-controls')).toBe(false);
    expect(strip.panel().getAttribute('aria-labelledby')).toBe(overview.id);
  });

  it('the side arrows, Home and End move the focus and the selection, wrapping around; a click selects', async () => {
    const strip = await show((id) => <p>{id}</p>);
    await act(() => strip.tab('Übersicht').focus());
    await press(strip.tab('Übersicht'), 'ArrowLeft');
    expect([strip.selected(), document.activeElement?.textContent, strip.panel().textContent]).toEqual([['Figuren'], 'Figuren', 'characters']);
    await press(strip.tab('Figuren'), 'ArrowRight');
    await press(strip.tab('Übersicht'), 'End');
    await press(strip.tab('Figuren'), 'Home');
    await press(strip.tab('Übersicht'), 'ArrowDown');
    expect(strip.onSelect.mock.calls.map(([id]) => id)).toEqual(['characters', 'overview', 'characters', 'overview']);
    await act(() => strip.tab('Texte').click());
    await act(() => strip.tab('Texte').click());
    expect([strip.onSelect.mock.calls.at(-1)?.[0], strip.onSelect.mock.calls.length, strip.stops()]).toEqual(['texts', 5, ['Texte']]);
    expect(strip.tab('Texte').getAttribute('aria-controls')).toBe(strip.panel().id);
  });

  it('the panel is a tab stop only while nothing in it is, also as its content changes', async () => {
    const strip = await show((id) => (id === 'overview' ? <button type="button">Los</button> : id === 'texts' ? <p>leer</p> : <button type="button" disabled>Aus</button>));
    expect(strip.panel().hasAttribute('tabindex')).toBe(false);
    await act(() => strip.tab('Texte').click());
    await settle();
    expect(strip.panel().getAttribute('tabindex')).toBe('0');
    await act(() => strip.tab('Figuren').click());
    await settle();
    expect(strip.panel().getAttribute('tabindex')).toBe('0');
    const late = document.createElement('a');
    late.href = '#later';
    await act(() => void strip.panel().append(late));
    await settle();
    expect(strip.panel().hasAttribute('tabindex')).toBe(false);
  });
});
