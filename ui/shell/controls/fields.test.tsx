// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, settle, type Rendered } from '../testing/render';
import { ComboField, TextInput } from './inputs';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  document.body.innerHTML = '';
});

const options = [
  { id: 'c1', label: 'Anna', color: '#b4574c', hint: '12 Szenen' },
  { id: 'c2', label: 'Bert' },
  { id: 'c3', label: 'Hanna' },
];

function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('ComboField', () => {
  it('suggests fitting options on focus, reports typing as text and a pick as the id', async () => {
    const onChange = vi.fn();
    const onPick = vi.fn();
    function Harness() {
      const [value, setValue] = useState('');
      return (
        <ComboField
          label="Figur"
          value={value}
          options={options}
          onChange={(text) => {
            onChange(text);
            setValue(text);
          }}
          onPick={onPick}
        />
      );
    }
    view = await render(<Harness />);
    const input = document.querySelector('input') as HTMLInputElement;
    act(() => input.focus());
    await settle();
    const labels = () => [...document.querySelectorAll('[role="option"]')].map((o) => o.textContent);
    expect(labels()).toEqual(['Anna12 Szenen', 'Bert', 'Hanna']);
    type(input, 'ann');
    await settle();
    expect(onChange).toHaveBeenLastCalledWith('ann');
    expect(labels()).toEqual(['Anna12 Szenen', 'Hanna']);
    expect(onPick).not.toHaveBeenCalled();
    const hanna = [...document.querySelectorAll('[role="option"]')][1] as HTMLElement;
    act(() => hanna.click());
    await settle();
    expect(onPick).toHaveBeenCalledWith('c3');
    expect(onChange.mock.calls.map((call) => call[0])).toEqual(['ann']);
  });
});

describe('TextInput', () => {
  it('marks the field invalid with the error message shown below it', async () => {
    view = await render(<TextInput label="Titel" value="" errorMessage="Bitte einen Titel angeben." description="Höchstens 200 Zeichen" />);
    const input = document.querySelector('input') as HTMLInputElement;
    expect(input.getAttribute('aria-invalid')).toBe('true');
    const described = (input.getAttribute('aria-describedby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent);
    expect(described).toContain('Bitte einen Titel angeben.');
    expect(described).toContain('Höchstens 200 Zeichen');
    expect(document.querySelector('label')?.textContent).toBe('Titel');
  });
});
