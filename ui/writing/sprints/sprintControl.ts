/** Starting and stopping the one running sprint of the application. */
import type { StoreApi } from 'zustand/vanilla';
import type { WorkspaceState } from '../../documents/workspaceStore';
import type { SettingsStore } from '../../shell/settingsStore';
import { asSprint, createSprint, insertSummary, sprintSummary } from './sprints';

export type SprintStores = { settings: SettingsStore; workspace: StoreApi<WorkspaceState> };

export function startSprint(stores: SprintStores, minutes: number, now = Date.now()): void {
  const sprint = createSprint(now, minutes);
  const { settings, set } = stores.settings.getState();
  if (settings['sprints.minutes'] !== sprint.minutes) set('sprints.minutes', sprint.minutes);
  stores.workspace.getState().setSprint(sprint);
}

export function stopSprint(stores: SprintStores, now = Date.now()): void {
  const workspace = stores.workspace.getState();
  const sprint = asSprint(workspace.sprint);
  if (sprint === null) return;
  const { settings, set } = stores.settings.getState();
  set('sprints.history', insertSummary(settings['sprints.history'], sprintSummary(sprint, now)));
  workspace.setSprint(null);
  workspace.setSprintDialog('summary');
}
