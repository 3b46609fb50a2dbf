/**
 * The workspace's side panels and the choice of the document to show: which panel is shown,
 * expanded or a sheet, the clamped pixel width of each, what a resize by the user stores, and
 * which document of the project structure the route opens.
 */
import type { ProjectStructure } from '../../shell/records';

export type Side = 'navigator' | 'inspector';
export const panelLimits: Record<Side, { min: number; max: number }> = {
  navigator: { min: 200, max: 480 },
  inspector: { min: 220, max: 480 },
};
export const editorMinWidth = 480;
export const compactQuery = '(max-width: 719px)';

export type PanelState = { shown: boolean; expanded: boolean; sheet: boolean };

export function panelState(visible: boolean, focusMode: boolean, compact: boolean): PanelState {
  const shown = visible && !focusMode;
  return { shown, expanded: shown && !compact, sheet: shown && compact };
}

/** A stored width as the panel's width: wider stored values are accepted and clamped here. */
export function panelWidth(side: Side, stored: number): number {
  const { min, max } = panelLimits[side];
  return Math.min(max, Math.max(min, Math.round(stored)));
}

/** What a resize by the user stores: collapsing to 1 pixel or less hides the panel. */
export function resizeOutcome(side: Side, pixels: number): { visible: false } | { visible: true; width: number } {
  if (pixels <= 1) return { visible: false };
  return { visible: true, width: panelWidth(side, pixels) };
}

export function projectHoldsDocument(structure: ProjectStructure, documentId: string): boolean {
  return (
    structure.documents.some((document) => document.id === documentId) ||
    (structure.drafts ?? []).some((draft) => draft.documentId === documentId)
  );
}

/** The route's document when the project holds it, else the one updated last (the first of equals). */
export function chooseDocument(structure: ProjectStructure, routeDocumentId: string | undefined): string | null {
  if (routeDocumentId !== undefined && projectHoldsDocument(structure, routeDocumentId)) return routeDocumentId;
  let latest: ProjectStructure['documents'][number] | null = null;
  for (const document of structure.documents) if (latest === null || document.updatedAt > latest.updatedAt) latest = document;
  return latest?.id ?? null;
}
