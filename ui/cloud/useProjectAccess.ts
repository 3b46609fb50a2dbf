/** The rights of the signed-in user in the open project, from the workspace's cloud role. */
import { useMemo } from 'react';
import { useWorkspaceStore } from '../documents/storeHooks';
import { projectAccess, type ProjectAccess } from './roles';

/** A new record only when the role changes. */
export function useProjectAccess(): ProjectAccess {
  const role = useWorkspaceStore((state) => state.cloudRole);
  return useMemo(() => projectAccess(role), [role]);
}
