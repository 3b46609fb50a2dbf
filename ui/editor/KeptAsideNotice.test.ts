import { describe, expect, it } from 'vitest';
import { createKeptAsideStore, keptAsideNames, keptAsideNameLength, keptAsideShown } from './KeptAsideNotice';

describe('the names the kept-aside notice lists', () => {
  it('lists each name once, cuts long ones and ends a long list with an ellipsis', () => {
    const long = 'x'.repeat(keptAsideNameLength + 10);
    const cases: [string, Parameters<typeof keptAsideNames>[0], string][] = [
      ['an element', [{ kind: 'element', name: 'storyCard' }], 'storyCard'],
      ['an attribute with its element', [{ kind: 'attribute', element: 'action', name: 'mood' }], 'action.mood'],
      ['a known element where it does not fit', [{ kind: 'misplaced', element: 'action', parent: 'page_break' }], 'action in page_break'],
      ['a text drawn in part, which the notice says apart', [{ kind: 'long', element: 'action' }, { kind: 'element', name: 'storyCard' }], 'storyCard'],
      ['a long name', [{ kind: 'mark', name: long }], `${'x'.repeat(keptAsideNameLength)}…`],
      [
        'more than are shown',
        Array.from({ length: keptAsideShown + 2 }, (_, i) => ({ kind: 'element' as const, name: `e${i}` })),
        `${Array.from({ length: keptAsideShown }, (_, i) => `e${i}`).join(', ')}, …`,
      ],
    ];
    for (const [name, items, expected] of cases) expect([name, keptAsideNames(items)]).toEqual([name, expected]);
  });

  it('adds to the store only what it has not met, after what the load met', () => {
    const { store, keep } = createKeptAsideStore([{ kind: 'element', name: 'storyCard' }]);
    const seen: number[] = [];
    store.subscribe((state) => seen.push(state.items.length));
    keep({ kind: 'element', name: 'storyCard' });
    keep({ kind: 'attribute', element: 'action', name: 'mood' });
    keep({ kind: 'attribute', element: 'action', name: 'mood' });
    expect(store.getState().items).toEqual([
      { kind: 'element', name: 'storyCard' },
      { kind: 'attribute', element: 'action', name: 'mood' },
    ]);
    expect(seen).toEqual([2]);
  });
});
