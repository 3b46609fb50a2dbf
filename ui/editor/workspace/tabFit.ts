/**
 * How a row of tabs fits its width: every tab with its label, the chosen one with its label and
 * the others as icons, or all as icons. Widths are measured in pixels; `gap` stands between tabs.
 */
export type TabForm = 'label' | 'icon';
export type TabSizes = { label: number; icon: number };

/** The form of each tab for a row `available` pixels wide, the tab at `chosen` shown first with its label. */
export function tabForms(available: number, gap: number, sizes: readonly TabSizes[], chosen: number): TabForm[] {
  const gaps = gap * Math.max(0, sizes.length - 1);
  // Half a pixel for widths that measured rounded down.
  const fits = (forms: TabForm[]) => forms.reduce((sum, form, at) => sum + sizes[at]![form], gaps) <= available + 0.5;
  const labelled = sizes.map((): TabForm => 'label');
  if (fits(labelled)) return labelled;
  const mixed = sizes.map((_, at): TabForm => (at === chosen ? 'label' : 'icon'));
  if (fits(mixed)) return mixed;
  return sizes.map((): TabForm => 'icon');
}
