/** Test support: a budget line and a scene of the cost estimate, every field at a plain default, the patch on top. */
import type { BudgetLine } from '../budget/budgetData';
import type { SceneFacts } from '../budget/sceneCost';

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

/** A scene as the cost estimate sees it, keyed, numbered and named by `key`: eight eighths by day, unscheduled. */
export const sceneFacts = (key: string, patch: Partial<SceneFacts> = {}): SceneFacts => ({
  key,
  documentId: 'd',
  sceneId: key,
  number: key,
  location: '',
  time: 'TAG',
  eighths: 8,
  day: null,
  roles: [],
  elements: [],
  place: null,
  night: false,
  ...patch,
});
