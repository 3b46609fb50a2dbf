// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import type { RevisionRounds } from '../../screenplay/contentSchema';
import { RevisionMenu, type RevisionMenuProps } from './RevisionMenu';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const press = async (node: Element | undefined | null) => {
  expect(node).toBeTruthy();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
const item = (text: string) => [...document.querySelectorAll('[role="menuitem"]')].find((node) => node.textContent?.includes(text));

async function open(revisions: RevisionRounds | undefined, overrides: Partial<RevisionMenuProps> = {}) {
  const props: RevisionMenuProps = {
    revisions,
    isDisabled: false,
    canEdit: true,
    onTracking: vi.fn(),
    onStartRound: vi.fn(),
    onClear: vi.fn(),
    ...overrides,
  };
  const harness = await frameHarness();
  view = await render(harness.wrap(<RevisionMenu {...props} />));
  await press(document.querySelector('button'));
  return props;
}

describe('revision menu', () => {
  it('shows the tracked round and clears after a confirmation', async () => {
    const props = await open({ rounds: [{ round: 1, date: '2026-11-02' }, { round: 2, date: '2026-12-01' }], tracking: true });
    expect(document.querySelector('button')?.textContent).toBe('Rev. Rosa');
    expect(document.body.textContent).toContain('Runde Rosa seit 01.12.2026');
    expect(item('Neue Runde: Gelb')).toBeTruthy();
    await press(item('Änderungen markieren'));
    expect(props.onTracking).toHaveBeenCalledWith(false);
    await press(document.querySelector('button'));
    await press(item('Alle Markierungen entfernen'));
    expect(document.querySelector('[role="alertdialog"]')?.textContent).toContain('Alle Revisionsmarkierungen entfernen?');
    expect(props.onClear).not.toHaveBeenCalled();
    await press([...document.querySelectorAll('button')].find((node) => node.textContent === 'Entfernen'));
    expect(props.onClear).toHaveBeenCalledTimes(1);
  });

  it.each<[string, RevisionRounds | undefined, Partial<RevisionMenuProps>, string[]]>([
    ['round 99 offers no new round', { rounds: [{ round: 99, date: '2026-12-01' }], tracking: true }, {}, ['Neue Runde']],
    ['without edit rights every item is disabled', { rounds: [{ round: 1, date: '2026-12-01' }], tracking: false }, { canEdit: false }, ['Änderungen markieren', 'Neue Runde', 'Alle Markierungen']],
  ])('%s', async (_name, revisions, overrides, disabled) => {
    await open(revisions, overrides);
    for (const text of disabled) expect(item(text)?.getAttribute('aria-disabled')).toBe('true');
  });

  it('without rounds names the first round and offers no clearing', async () => {
    await open(undefined);
    expect(document.querySelector('button')?.textContent).toBe('Revision');
    expect(document.body.textContent).toContain('Noch keine Runde');
    expect(item('Neue Runde: Blau')).toBeTruthy();
    expect(item('Alle Markierungen entfernen')).toBeUndefined();
  });

  it('keeps the menu open to a reader for the mail, with the editing items disabled', async () => {
    const onOpen = vi.fn();
    await open({ rounds: [{ round: 1, date: '2026-12-01' }], tracking: false }, { isDisabled: true, canEdit: false, mail: { isEnabled: true, description: 'zum Bestätigen', onOpen } });
    for (const text of ['Änderungen markieren', 'Neue Runde', 'Alle Markierungen']) expect(item(text)?.getAttribute('aria-disabled')).toBe('true');
    await press(item('Geänderte Seiten verschicken …'));
    expect(onOpen).toHaveBeenCalledTimes(1);
  });

  it('stays closed to a reader while the mail cannot be sent either', async () => {
    const harness = await frameHarness();
    const props: RevisionMenuProps = { revisions: undefined, isDisabled: true, canEdit: false, onTracking: vi.fn(), onStartRound: vi.fn(), mail: { isEnabled: false, description: '', onOpen: vi.fn() } };
    view = await render(harness.wrap(<RevisionMenu {...props} />));
    expect(document.querySelector('button')?.hasAttribute('disabled')).toBe(true);
  });
});
