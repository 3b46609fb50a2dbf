/**
 * What the marking dialog does on submit: it checks that the selection can be marked before it
 * creates an element, finds or creates the element and marks the selection with it. The last
 * category chosen lives as long as the page.
 */
import type { BreakdownCategory } from '../../screenplay/contentSchema';
import type { FindOrCreateResult } from './catalog';

let lastCategory: BreakdownCategory = 'props';

/** The category of the last successful marking, `props` at first. */
export const lastTagCategory = (): BreakdownCategory => lastCategory;

export type TagTarget = {
  /** The selection's name as the session publishes it. */
  selectionName: string;
  /** Whether the editor's selection is text it would mark. */
  canTag(): boolean;
  tag(elementId: string): boolean;
};

export type TagCatalog = { open: boolean; findOrCreate(category: BreakdownCategory, name: string): FindOrCreateResult };

/**
 * `marked` closes the dialog; `unmarkable` (no text selected) and `catalogFull` keep it open with
 * a notice; `nothing` keeps it open as it is (no name, or the catalogue not open yet).
 */
export type TagOutcome = 'marked' | 'unmarkable' | 'catalogFull' | 'nothing';

export function submitTag(target: TagTarget, catalog: TagCatalog, category: BreakdownCategory, typed: string): TagOutcome {
  if (target.selectionName === '' || !catalog.open) return 'nothing';
  if (!target.canTag()) return 'unmarkable';
  const name = typed.trim() === '' ? target.selectionName : typed.trim();
  const found = catalog.findOrCreate(category, name);
  if (found.id === null) return found.refused === 'catalogFull' ? 'catalogFull' : 'nothing';
  lastCategory = category;
  // The selection was checked above; it cannot change while the dialog is open.
  return target.tag(found.id) ? 'marked' : 'unmarkable';
}
