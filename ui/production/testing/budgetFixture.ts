/** Test support: a budget line with every field at its plain default, the patch on top. */
import type { BudgetLine } from '../budget/budgetData';

export const budgetLine = (patch: Partial<BudgetLine> = {}): BudgetLine => ({
  id: 'l1',
  account: 'a1',
  position: 'i',
  description: '',
  count: 1,
  quantity: 1,
  unit: 'day',
  rate: 0,
  notes: '',
  source: null,
  element: null,
  actual: null,
  ...patch,
});
