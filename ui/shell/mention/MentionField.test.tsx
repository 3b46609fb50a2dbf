// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, settle, type Rendered } from '../testing/render';
import { MentionField, type MemberSource } from './MentionField';
import type { MentionDraft } from './mentions';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  document.body.innerHTML = '';
});

const team: MemberSource = {
  status: 'ready',
  members: ['Kamera', 'Erste Kamera', 'Maske', 'Ich'].map((name, i) => ({ id: `u${i}`, name })),
  selfId: 'u3',
  load: vi.fn(),
};

async function mount(members: MemberSource | null, onEnter = vi.fn()) {
  const drafts: MentionDraft[] = [];
  function Harness() {
    const [draft, setDraft] = useState<MentionDraft>({ text: '', mentions: [] });
    return (
      <MentionField
        label="Kommentar"
        draft={draft}
        members={members}
        onEnter={onEnter}
        onChange={(next) => {
          drafts.push(next);
          setDraft(next);
        }}
      />
    );
  }
  view = await render(<Harness />);
  const area = document.querySelector('textarea')!;
  act(() => area.focus());
  return { area, drafts, onEnter };
}

function type(area: HTMLTextAreaElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(area, text);
    area.setSelectionRange(text.length, text.length);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const key = (area: HTMLTextAreaElement, name: string, init: KeyboardEventInit = {}) =>
  act(() => {
    area.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true, ...init }));
  });

const options = () => [...document.querySelectorAll('[role="option"]')].map((option) => `${option.getAttribute('aria-selected') === 'true' ? '>' : ''}${option.textContent}`);

describe('MentionField', () => {
  it('lists matching members after "@", without the user, moves with the arrows and inserts with Enter', async () => {
    const { area, drafts, onEnter } = await mount(team);
    type(area, 'Frag @ka');
    await settle();
    expect(options()).toEqual(['>Erste Kamera', 'Kamera']);
    expect(document.querySelector('[role="status"]')!.textContent).toBe('mentions.count');
    expect(area.getAttribute('aria-activedescendant')).toBe(document.querySelector('[role="option"]')!.id);
    key(area, 'ArrowDown');
    key(area, 'ArrowDown');
    expect(options()).toEqual(['>Erste Kamera', 'Kamera']);
    key(area, 'ArrowUp');
    expect(options()).toEqual(['Erste Kamera', '>Kamera']);
    key(area, 'Enter');
    await settle();
    expect(drafts.at(-1)).toEqual({ text: 'Frag @Kamera ', mentions: [{ userId: 'u0', name: 'Kamera' }] });
    expect(onEnter).not.toHaveBeenCalled();
    expect(options()).toEqual([]);
  });

  it('Escape closes the list for this "@" only; Enter without a list calls the handler', async () => {
    const { area, onEnter } = await mount(team);
    type(area, '@ma');
    expect(options()).toEqual(['>Maske']);
    key(area, 'Escape');
    expect(options()).toEqual([]);
    type(area, '@ma @ka');
    expect(options()).toEqual(['>Erste Kamera', 'Kamera']);
    type(area, 'Done');
    key(area, 'Enter');
    expect(onEnter).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['still loading', { ...team, status: 'loading' as const }, 'mentions.loading', ''],
    ['failing', { ...team, status: 'failed' as const }, 'mentions.unavailable', 'mentions.unavailable'],
  ])('while the members are %s the list says so', async (_, members, shown, announced) => {
    const { area } = await mount(members);
    type(area, '@k');
    expect(document.querySelector('p')?.textContent).toBe(shown);
    expect(document.querySelector('[role="status"]')!.textContent).toBe(announced);
  });

  it('without a member source it is a plain field', async () => {
    const { area } = await mount(null);
    type(area, '@ka');
    expect(options()).toEqual([]);
    expect(area.hasAttribute('aria-autocomplete')).toBe(false);
  });
});
