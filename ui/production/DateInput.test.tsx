// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { DateInput } from './DateInput';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

async function show(language: 'de' | 'en', stored: string, isReadOnly = false) {
  const changes: string[] = [];
  function Field() {
    const [value, setValue] = useState(stored);
    return (
      <DateInput
        label="Drehbeginn am"
        value={value}
        isReadOnly={isReadOnly}
        onChange={(next) => {
          changes.push(next);
          setValue(next);
        }}
      />
    );
  }
  const harness = await frameHarness({ language });
  view = await render(harness.wrap(<Field />));
  await settle();
  return changes;
}

const segments = () => [...document.querySelectorAll<HTMLElement>('[role="spinbutton"]')];
const shown = () => document.querySelector('[role="group"]')?.textContent?.replace(/[\u2066-\u2069\u200e]/gu, '');

/** Types characters where the keyboard is, the way the browser hands them to a date segment. */
async function type(text: string) {
  for (const data of text) {
    await act(async () => void document.activeElement?.dispatchEvent(new InputEvent('beforeinput', { data, inputType: 'insertText', bubbles: true, cancelable: true })));
  }
}

describe('the date input', () => {
  it.each([
    ['de', 'tt.mm.jjjj', '17102026', '17.10.2026'],
    ['en', 'mm/dd/yyyy', '10172026', '10/17/2026'],
  ] as const)('in %s shows only placeholders while empty and takes a date typed segment by segment', async (language, placeholder, typed, dated) => {
    const changes = await show(language, '');
    expect(shown()).toBe(placeholder);
    expect(shown()).not.toMatch(/\d/u);
    await act(async () => segments()[0]!.focus());
    await type(typed);
    // The year's first digits are a year still being typed: only the whole date is handed on.
    expect(changes).toEqual(['2026-10-17']);
    expect(shown()).toBe(dated);
  });

  it('shows a stored date, is cleared by emptying its segments and shows a text that is no date as empty', async () => {
    const changes = await show('de', '2026-03-05');
    expect(shown()).toBe('05.03.2026');
    for (const segment of segments().reverse()) {
      await act(async () => segment.focus());
      for (let press = 0; press < 4; press += 1) await act(async () => void segment.dispatchEvent(new KeyboardEvent('keydown', { key: 'Backspace', bubbles: true, cancelable: true })));
    }
    expect(changes).toEqual(['']);
    expect(shown()).toBe('tt.mm.jjjj');
    await view?.unmount();
    await show('de', '31.12.2025');
    expect(shown()).toBe('tt.mm.jjjj');
  });

  it('takes nothing typed while read-only', async () => {
    const changes = await show('de', '', true);
    await act(async () => segments()[0]!.focus());
    await type('17102026');
    expect(changes).toEqual([]);
  });
});
