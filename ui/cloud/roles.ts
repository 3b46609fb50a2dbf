/**
 * Cloud roles and the rights they give. A project outside the cloud, or one whose role is not
 * known, has the role null, which grants everything; a role text outside the five ranks below
 * every role.
 */

export const cloudRoles = ['read', 'comment', 'write', 'admin', 'owner'] as const;
export type CloudRole = (typeof cloudRoles)[number];

export type ProjectAccess = { role: string | null; canEdit: boolean; canComment: boolean };

export function isCloudRole(value: unknown): value is CloudRole {
  return typeof value === 'string' && (cloudRoles as readonly string[]).includes(value);
}

/** Whether `role` stands at or after `min` in the order of the roles. */
export function roleAtLeast(role: string, min: CloudRole): boolean {
  return (cloudRoles as readonly string[]).indexOf(role) >= cloudRoles.indexOf(min);
}

const grants = (role: string | null, min: CloudRole) => role === null || roleAtLeast(role, min);

export function projectAccess(role: string | null): ProjectAccess {
  return { role, canEdit: grants(role, 'write'), canComment: grants(role, 'comment') };
}

/** Commenters delete their own comments; a local project, admins and owners delete any. */
export function mayDeleteComment(access: ProjectAccess, userId: string, authorId: string): boolean {
  if (!access.canComment) return false;
  if (grants(access.role, 'admin')) return true;
  return authorId !== '' && authorId === userId;
}

/**
 * Whether local changes of a document are stored under a role: the chat always, comments from
 * "comment" on, every other document from "write" on.
 */
export function mayWrite(role: string | null, docName: string): boolean {
  if (role === null || docName.startsWith('chat:')) return true;
  return roleAtLeast(role, docName.startsWith('comments:') ? 'comment' : 'write');
}

/** The projects the account owns: `owned` when the service says, else the listed ones it owns. */
export function ownedCount(overview: { owned?: number | null; projects: readonly { role: CloudRole }[] }): number {
  return overview.owned ?? overview.projects.filter((project) => project.role === 'owner').length;
}
