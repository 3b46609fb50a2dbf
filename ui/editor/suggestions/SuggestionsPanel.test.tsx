// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { projectAccess } from '../access';
import { createSuggestionListStore, type SuggestionItem } from './listStore';
import { SuggestionsPanel } from './SuggestionsPanel';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const item = (id: string, fields: Partial<SuggestionItem> = {}): SuggestionItem => ({
  id,
  author: 'Kim',
  authorId: 'u1',
  color: '#1971c2',
  createdAt: 1,
  deleted: 'geht',
  inserted: 'läuft',
  status: 'open',
  decidedAt: 0,
  decidedBy: '',
  own: true,
  placed: true,
  before: 'Anna ',
  after: ' nach Hause.',
  ...fields,
});

async function mount(items: SuggestionItem[], role: string | null, userId = 'u1') {
  const harness = await frameHarness();
  const list = createSuggestionListStore();
  const actions = { accept: vi.fn(), reject: vi.fn(), withdraw: vi.fn(), dismiss: vi.fn(), goTo: vi.fn() };
  list.getState().connect(actions);
  list.getState().setItems(items);
  view = await render(harness.wrap(<SuggestionsPanel list={list} access={projectAccess(role)} userId={userId} />));
  return actions;
}

// The panel's buttons, the list's segments apart.
const buttons = () => [...document.querySelectorAll('[data-testid="suggestions-panel"] button:not([role="radio"])')].map((node) => node.textContent);
const press = async (text: string) => {
  const node = [...document.querySelectorAll('button')].find((candidate) => candidate.textContent === text);
  expect(node).toBeTruthy();
  await act(async () => (node as HTMLElement).click());
  await settle();
};

describe('the suggestions tab', () => {
  it('offers accept and reject to an editor and withdraws only one’s own', async () => {
    const actions = await mount([item('a'), item('b', { author: 'Eve', authorId: 'u2', createdAt: 2 })], 'write');
    expect(buttons()).toEqual(['Allen', 'Anna gehtläuft nach Hause.', 'Annehmen', 'Ablehnen', 'Zurückziehen', 'Anna gehtläuft nach Hause.', 'Annehmen', 'Ablehnen']);
    await press('Annehmen');
    expect(actions.accept).toHaveBeenCalledWith(['a']);
  });

  it('gives a commenter withdraw for their own and nothing on another’s', async () => {
    const actions = await mount([item('a'), item('b', { authorId: 'u2', author: 'Eve' })], 'comment');
    expect(buttons()).toEqual(['Allen', 'Anna gehtläuft nach Hause.', 'Zurückziehen', 'Anna gehtläuft nach Hause.']);
    await press('Zurückziehen');
    expect(actions.withdraw).toHaveBeenCalledWith('a');
  });

  it('marks a stale suggestion and lets it be taken off the list', async () => {
    const actions = await mount([item('s', { placed: false, before: '', after: '' })], null);
    expect(document.body.textContent).toContain('Die Stelle hat sich inzwischen geändert.');
    expect(buttons()).toEqual(['Zurückziehen', 'Aus der Liste nehmen']);
    await press('Aus der Liste nehmen');
    expect(actions.dismiss).toHaveBeenCalledWith('s');
  });

  it.each([
    ['one author with two placed suggestions', [item('a'), item('b')], true],
    ['one author with one placed and one stale', [item('a'), item('b', { placed: false })], false],
    ['two authors and none chosen', [item('a'), item('b'), item('c', { authorId: 'u2' })], false],
  ])('offers accepting all for %s', async (_name, items, offered) => {
    const actions = await mount(items, 'owner');
    expect(buttons().includes('Alle von Kim annehmen')).toBe(offered);
    if (offered) {
      await press('Alle von Kim ablehnen');
      expect(actions.reject).toHaveBeenCalledWith(['a', 'b']);
    }
  });

  it('writes peer texts as text', async () => {
    await mount([item('x', { author: '<img src=x onerror=alert(1)>', inserted: '<b>fett</b>', deleted: '' })], 'write', 'u9');
    const panel = document.querySelector('[data-testid="suggestions-panel"]')!;
    expect(panel.querySelector('img, b')).toBeNull();
    expect(panel.textContent).toContain('<b>fett</b>');
  });
});
