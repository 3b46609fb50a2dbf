/**
 * The project views the editor region can show besides the script. Each view registers itself
 * here when its area lands; the switcher and the cards key offer only what is registered.
 */
import type { ComponentType } from 'react';

export type WorkspaceViewId = 'script' | 'beats' | 'cards' | 'shots' | 'branches' | 'schedule';
export type ProjectViewProps = { projectId: string; documentId: string | null; onOpenScene: (sceneId: string, documentId?: string) => void };

export const projectViews: Partial<Record<Exclude<WorkspaceViewId, 'script'>, ComponentType<ProjectViewProps>>> = {};

export const viewOrder: readonly WorkspaceViewId[] = ['script', 'beats', 'cards', 'shots', 'branches', 'schedule'];
const compactOnly: ReadonlySet<WorkspaceViewId> = new Set(['script', 'beats', 'cards']);

export function offeredViews(compact: boolean, interactive: boolean): WorkspaceViewId[] {
  return viewOrder.filter(
    (view) =>
      (view === 'script' || projectViews[view] !== undefined) &&
      (!compact || compactOnly.has(view)) &&
      (view !== 'branches' || interactive),
  );
}

/** The view to show: the chosen one when the script's format offers it, else the script view. */
export function viewShown(chosen: string, compact: boolean, format: string): WorkspaceViewId {
  const offered = offeredViews(compact, format === 'interactive');
  return offered.find((view) => view === chosen) ?? 'script';
}
