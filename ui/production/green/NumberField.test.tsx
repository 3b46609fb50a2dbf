// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, type Rendered } from '../../app/testSupport';
import type { NumericKind } from './greenData';
import { enteredNumber, NumberField, shownNumber } from './NumberField';

describe('entering a number', () => {
  it.each<[string, string, NumericKind, string, boolean, number | null | undefined]>([
    ['12,5', '10', 'km', 'de', false, 12.5],
    ['12,5', '10', 'count', 'de', false, 13],
    ['12.5', '10', 'count', 'en', false, 13],
    ['12,4', '10', 'count', 'de', false, 12],
    ['1.500', '0', 'gridKwh', 'de', false, 1500],
    ['-5', '10', 'km', 'de', false, undefined],
    ['zwölf', '10', 'km', 'de', false, undefined],
    ['40.001', '10', 'km', 'de', false, undefined],
    ['40.000', '10', 'km', 'de', false, 40_000],
    ['10', '10', 'km', 'de', false, undefined],
    ['  ', '12', 'days', 'de', true, null],
    ['', '3', 'roomNights', 'de', false, 0],
  ])('%j (shown %j, %s, %s) writes %j', (text, shown, kind, language, clearable, written) => {
    expect(enteredNumber(text, shown, kind, language, clearable)).toBe(written);
  });

  it('shows at most two decimals in the grouping of the language, none as empty', () => {
    expect([shownNumber(1234.567, 'de'), shownNumber(1234.567, 'en'), shownNumber(0.5, 'de'), shownNumber(null, 'de')]).toEqual(['1.234,57', '1,234.57', '0,5', '']);
  });
});

describe('the number field', () => {
  let view: Rendered | null = null;
  afterEach(async () => {
    await view?.unmount();
    view = null;
  });

  async function field(value: number | null, readOnly = false) {
    const commit = vi.fn();
    const harness = await frameHarness({ language: 'de' });
    const element = (props: { value: number | null }) => harness.wrap(<NumberField label="km" kind="km" value={props.value} readOnly={readOnly} onCommit={commit} />);
    view = await render(element({ value }));
    const input = view.container.querySelector('input')!;
    const type = (text: string) =>
      act(() => {
        input.focus();
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        setter.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    const key = (name: string) => act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
    const rerender = (next: number | null) => view!.rerender(element({ value: next }));
    return { input, commit, type, key, rerender };
  }

  it('writes the typed number when Enter leaves it, and shows the stored value again', async () => {
    const { input, commit, type, key, rerender } = await field(1500);
    expect(input.value).toBe('1.500');
    await type('12,5');
    await key('Enter');
    expect([commit.mock.calls, document.activeElement === input]).toEqual([[[12.5]], false]);
    await rerender(12.5);
    expect(input.value).toBe('12,5');
  });

  it('keeps the typed text while a collaborator changes the value, and Escape writes nothing', async () => {
    const { input, commit, type, key, rerender } = await field(10);
    await type('99');
    await rerender(20);
    expect(input.value).toBe('99');
    await key('Escape');
    expect([commit.mock.calls, input.value]).toEqual([[], '20']);
  });

  it('writes nothing when read-only or when the text is no number', async () => {
    for (const [readOnly, text] of [[true, '7'], [false, '7 km']] as const) {
      const { input, commit, type } = await field(10, readOnly);
      await type(text);
      await act(() => input.blur());
      expect([commit.mock.calls, input.value]).toEqual([[], '10']);
      await view!.unmount();
      view = null;
    }
  });
});
