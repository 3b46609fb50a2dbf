// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { AboutDialog } from './about';
import { Dialog } from './Dialog';
import { RenderErrorBoundary } from './errors';
import { SegmentedControl } from './inputs';
import { suggestionsFor } from './suggestions';
import { nextThemeChoice, ThemeCycleButton } from './theme';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

const escape = async (target: Element) => {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  });
  await settle();
};

describe('Dialog', () => {
  it.each([
    [true, [false]],
    [false, []],
  ])('dismissable %s: Escape asks to close %o', async (isDismissable, requests) => {
    const onOpenChange = vi.fn();
    view = await render(
      <Dialog title="Titel" isOpen isDismissable={isDismissable} onOpenChange={onOpenChange}>
        <button>inside</button>
      </Dialog>,
    );
    const dialog = document.querySelector('[role="dialog"]') as HTMLElement;
    expect(dialog.getAttribute('aria-labelledby')).toBe(document.querySelector('h2')?.id);
    await escape(dialog.querySelector('button') as Element);
    expect(onOpenChange.mock.calls.map((call) => call[0])).toEqual(requests);
  });
});

describe('suggestionsFor', () => {
  const options = Array.from({ length: 20 }, (_, i) => ({ id: `o${i}`, label: `Option ${i}` }));
  it.each<[string, number, string[]]>([
    ['', 8, options.slice(0, 8).map((o) => o.id)],
    ['   ', 8, options.slice(0, 8).map((o) => o.id)],
    ['option', 8, options.slice(0, 8).map((o) => o.id)],
    [' OPTION 1', 8, ['o1', 'o10', 'o11', 'o12', 'o13', 'o14', 'o15', 'o16']],
    ['n 19', 8, ['o19']],
    ['zzz', 8, []],
    ['', 3, ['o0', 'o1', 'o2']],
  ])('input %j with limit %i', (input, limit, ids) => {
    expect(suggestionsFor(options, input, limit).map((o) => o.id)).toEqual(ids);
  });
});

describe('SegmentedControl', () => {
  it('reports the chosen option and shows it selected', async () => {
    const onChange = vi.fn();
    function Harness() {
      const [value, setValue] = useState('a');
      return (
        <SegmentedControl
          label="Wahl"
          value={value}
          options={[
            { value: 'a', label: 'A' },
            { value: 'b', label: 'B' },
          ]}
          onChange={(next) => {
            onChange(next);
            setValue(next);
          }}
        />
      );
    }
    view = await render(<Harness />);
    const group = document.querySelector('[role="radiogroup"]')!;
    expect(document.getElementById(group.getAttribute('aria-labelledby')!)?.textContent).toBe('Wahl');
    const radios = [...group.querySelectorAll<HTMLElement>('[role="radio"]')];
    const checked = () => radios.map((r) => r.getAttribute('aria-checked'));
    expect(radios.map((r) => r.dataset.value)).toEqual(['a', 'b']);
    expect(checked()).toEqual(['true', 'false']);
    act(() => radios[1]!.click());
    expect(checked()).toEqual(['false', 'true']);
    // Choosing the chosen segment again neither empties the choice nor reports it twice.
    act(() => radios[1]!.click());
    expect(checked()).toEqual(['false', 'true']);
    expect(onChange.mock.calls).toEqual([['b']]);
    // No native radio input: the page holds none while a segmented control is on screen.
    expect(document.querySelectorAll('input')).toHaveLength(0);
  });

  it('stays on its value when read-only, and offers only its options', async () => {
    const onChange = vi.fn();
    view = await render(
      <SegmentedControl
        label="Wahl"
        value={'x' as 'a'}
        isReadOnly
        options={[
          { value: 'a', label: 'A' },
          { value: 'b', label: 'B' },
        ]}
        onChange={onChange}
      />,
    );
    const radios = [...document.querySelectorAll<HTMLElement>('[role="radio"]')];
    expect(radios.map((r) => r.getAttribute('aria-checked'))).toEqual(['false', 'false']);
    act(() => radios[0]!.click());
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('theme controls', () => {
  it.each([
    ['system', 'light'],
    ['light', 'dark'],
    ['dark', 'system'],
    ['sepia', 'system'],
  ])('after %s comes %s', (current, next) => {
    expect(nextThemeChoice(current)).toBe(next);
  });

  it('ThemeCycleButton labels the current setting and moves the setting on', async () => {
    const harness = await frameHarness({ settings: { 'appearance.theme': 'dark' } });
    view = await render(harness.wrap(<ThemeCycleButton />));
    const button = document.querySelector('button') as HTMLButtonElement;
    expect(button.getAttribute('aria-label')).toBe('Darstellung: Dunkel');
    act(() => button.click());
    expect(harness.stores.settings.getState().settings['appearance.theme']).toBe('system');
    expect(harness.services.storage.setSetting).toHaveBeenCalledWith('appearance.theme', 'system');
    expect(button.getAttribute('aria-label')).toBe('Darstellung: System');
  });
});

describe('AboutDialog', () => {
  const pre = () => document.querySelector('pre[aria-label="Software von Dritten"]')?.textContent;

  it('shows “Wird geladen …” until the notices arrive, then the notices', async () => {
    let deliver: (text: string) => void = () => undefined;
    const harness = await frameHarness();
    view = await render(harness.wrap(<AboutDialog onClose={() => undefined} load={() => new Promise((r) => (deliver = r))} />));
    expect(document.querySelector('h2')?.textContent).toBe('Über Quillhaven');
    expect(document.body.textContent).toContain('Version 0.6.0');
    expect(pre()).toBe('Wird geladen …');
    await act(async () => deliver('--- react 19 · MIT'));
    expect(pre()).toBe('--- react 19 · MIT');
  });

  it('says so when the notices cannot be loaded', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const harness = await frameHarness({ language: 'en' });
    view = await render(harness.wrap(<AboutDialog onClose={() => undefined} load={() => Promise.reject(new Error('chunk'))} />));
    await settle();
    expect(pre()).toBeUndefined();
    expect(document.querySelector('pre')?.textContent).toBe('The notices could not be loaded.');
  });

  it('drops notices that arrive after it closed, and closes by its button', async () => {
    let deliver: (text: string) => void = () => undefined;
    const onClose = vi.fn();
    const harness = await frameHarness();
    view = await render(harness.wrap(<AboutDialog onClose={onClose} load={() => new Promise((r) => (deliver = r))} />));
    const close = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Schließen') as HTMLButtonElement;
    act(() => close.click());
    expect(onClose).toHaveBeenCalled();
    const errors = vi.spyOn(console, 'error');
    await view.rerender(harness.wrap(<div />));
    await act(async () => deliver('late'));
    expect(errors).not.toHaveBeenCalled();
  });
});

describe('RenderErrorBoundary', () => {
  it('logs a rendering error once and shows the fatal error view with the stack', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Broken(): never {
      throw new Error('kaputt');
    }
    const harness = await frameHarness();
    view = await render(
      harness.wrap(
        <RenderErrorBoundary>
          <Broken />
        </RenderErrorBoundary>,
      ),
    );
    const alert = document.querySelector('[role="alert"]') as HTMLElement;
    expect(alert.querySelector('h1')?.textContent).toBe('Etwas ist schiefgelaufen.');
    expect(alert.querySelector('summary')?.textContent).toBe('Technische Details');
    expect(alert.querySelector('pre')?.textContent).toContain('Error: kaputt');
    const own = errors.mock.calls.filter((call) => call[0] === 'Unhandled rendering error');
    expect(own).toHaveLength(1);
    expect(own[0]?.[1]).toBeInstanceOf(Error);
    expect(typeof own[0]?.[2]).toBe('string');
  });
});
