/** Whether the open project has a chat: shared by the chat's hook and the command palette. */
import type { WorkspaceState } from './workspaceStore';

/** The open project's id while it is ready, has a cloud team and a user is signed in; else null. */
export function chatProjectIdOf(workspace: Pick<WorkspaceState, 'status' | 'cloudTeamId' | 'projectId'>, signedIn: boolean): string | null {
  if (!signedIn || workspace.status !== 'ready' || workspace.cloudTeamId === null || workspace.cloudTeamId === '') return null;
  return workspace.projectId;
}
