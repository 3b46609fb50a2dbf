/** The breakdown categories as choices: label and colour dot of each, in the fixed order. */
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { breakdownCategories, type BreakdownCategory } from '../../screenplay/contentSchema';
import type { SelectOption } from '../../shell/controls';

/** The category's colour as a style value; the category is always one of the fixed list. */
export const categoryColor = (category: BreakdownCategory): string => `var(--breakdown-${category})`;

export function useCategoryOptions(): SelectOption<BreakdownCategory>[] {
  const { t } = useTranslation();
  return useMemo(
    () => breakdownCategories.map((category) => ({ value: category, label: t(`inspector.breakdown.categories.${category}`), color: categoryColor(category) })),
    [t],
  );
}
