/**
 * The budget and its fringes for a view, while the project document is open (null until then),
 * with the document the writers of the budget data take.
 */
import type * as Y from 'yjs';
import { useProjectDoc } from '../../documents/projectDoc';
import { observeBudget, observeFringes, readBudget, readFringes, type BudgetData, type FringeSet } from './budgetData';

export type BudgetAccess = { data: BudgetData | null; fringes: FringeSet | null; doc: Y.Doc | null; error: string | null };

export function useBudget(projectId: string | null | undefined): BudgetAccess {
  const budget = useProjectDoc(projectId, readBudget, observeBudget);
  const fringes = useProjectDoc(projectId, readFringes, observeFringes);
  return { data: budget.data, fringes: fringes.data, doc: budget.doc, error: budget.error };
}
