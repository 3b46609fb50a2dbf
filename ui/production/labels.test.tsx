// @vitest-environment jsdom
import { act, useEffect, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { useDateLabel, useInputValue } from './labels';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

const commits: string[] = [];
const collaborator = { store: (_text: string): void => undefined };
const setStored = (text: string) => collaborator.store(text);

function Field({ readOnly = false }: { readOnly?: boolean }) {
  const [stored, store] = useState('7:00');
  useEffect(() => {
    collaborator.store = store;
  }, [store]);
  const props = useInputValue(
    stored,
    (text) => {
      commits.push(text);
      store(text);
    },
    readOnly,
  );
  return <input aria-label="Zeit" {...props} />;
}

const input = () => document.querySelector<HTMLInputElement>('input')!;
const type = async (text: string) =>
  act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input(), text);
    input().dispatchEvent(new Event('input', { bubbles: true }));
  });
const key = async (name: string) => act(async () => input().dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
const focus = async () => act(async () => input().focus());
const blur = async () => act(async () => input().blur());

describe('inputs that commit on leaving', () => {
  it('commits on Enter and on leaving, discards on Escape, and keeps typing over a collaborator’s change', async () => {
    commits.length = 0;
    const harness = await frameHarness();
    view = await render(harness.wrap(<Field />));
    await focus();
    await type('7:30');
    await key('Escape');
    expect([input().value, commits, document.activeElement === input()]).toEqual(['7:00', [], false]);

    await focus();
    await type('8:15');
    await key('Enter');
    expect([input().value, commits]).toEqual(['8:15', ['8:15']]);

    await focus();
    await type('9:00');
    await act(async () => setStored('6:45'));
    expect(input().value).toBe('9:00');
    await blur();
    expect([input().value, commits]).toEqual(['9:00', ['8:15', '9:00']]);

    // Leaving without a change commits nothing and shows the stored value.
    await focus();
    await act(async () => setStored('5:30'));
    await type('5:30');
    await blur();
    expect([input().value, commits]).toEqual(['5:30', ['8:15', '9:00']]);
  });

  it('commits nothing when read-only', async () => {
    commits.length = 0;
    const harness = await frameHarness();
    view = await render(harness.wrap(<Field readOnly />));
    await focus();
    await type('10:00');
    await blur();
    expect([input().value, commits]).toEqual(['7:00', []]);
  });
});

describe('date labels', () => {
  function Labels() {
    const short = useDateLabel('short');
    const long = useDateLabel('long');
    return <p>{[short('2026-10-19'), long('2026-10-19'), short(''), long('2026-02-30')].join('|')}</p>;
  }

  it.each([
    ['de', 'Mo., 19.10.2026|Montag, 19. Oktober 2026||'],
    ['en', 'Mon, 10/19/2026|Monday, October 19, 2026||'],
  ] as const)('label dates in %s', async (language, text) => {
    const harness = await frameHarness({ language });
    view = await render(harness.wrap(<Labels />));
    await settle();
    expect(document.querySelector('p')?.textContent).toBe(text);
  });
});
