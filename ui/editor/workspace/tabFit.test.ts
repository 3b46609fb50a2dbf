import { describe, expect, it } from 'vitest';
import { tabForms, type TabSizes } from './tabFit';

// Four tabs: 60 + 120 + 100 + 50 pixels with their labels, 30 + 45 + 30 + 30 as icons, 4 between.
const sizes: TabSizes[] = [
  { label: 60, icon: 30 },
  { label: 120, icon: 45 },
  { label: 100, icon: 30 },
  { label: 50, icon: 30 },
];

describe('tabForms', () => {
  it.each([
    ['all labels when they fit exactly', 342, 0, ['label', 'label', 'label', 'label']],
    ['all labels within half a pixel', 341.6, 0, ['label', 'label', 'label', 'label']],
    ['the chosen label alone a pixel short', 341, 0, ['label', 'icon', 'icon', 'icon']],
    ['the chosen label alone, the widest chosen', 240, 1, ['icon', 'label', 'icon', 'icon']],
    ['icons when the chosen label does not fit beside the others', 220, 1, ['icon', 'icon', 'icon', 'icon']],
    ['icons in a narrow row, whatever is chosen', 100, 3, ['icon', 'icon', 'icon', 'icon']],
  ])('%s', (_, available, chosen, expected) => {
    expect(tabForms(available, 4, sizes, chosen)).toEqual(expected);
  });
});
