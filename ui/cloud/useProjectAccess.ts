/** The rights of the signed-in user in the open project, from the workspace's cloud role. */
import { useMemo } from 'react';
import { useWorkspaceStore } from '../documents/storeHooks';
import { projectAccess, type ProjectAccess } from './roles';

/** A new record only when the role changes. */
export function useProjectAccess(): ProjectAccess {
  const role = useWorkspaceStore((state) => state.cloudRole);
  return useMemo(() => projectAccess(role), [role]);
}

let lastAccess: ProjectAccess = projectAccess(null);

/**
 * The rights as the workspace holds them at this moment, the same record while the role stays.
 * The editor's guard asks this at every change, so a new role holds from the very store update
 * that draws the banner, not from a later render's effect.
 */
export function accessNow(workspace: { getState(): { cloudRole: string | null } }): ProjectAccess {
  const { cloudRole } = workspace.getState();
  if (lastAccess.role !== cloudRole) lastAccess = projectAccess(cloudRole);
  return lastAccess;
}
