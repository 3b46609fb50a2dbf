/**
 * Who may do what to shared records of a screenplay: comments, suggested changes and line locks.
 * One rule for all three: a local project (no cloud role) lets everyone act on every record;
 * in a cloud project a record is one's own only when its author id is set and is the signed-in
 * account's id, and team managers (admin, owner) may remove what others made.
 */
import { mayDeleteComment, projectAccess, roleAtLeast, type ProjectAccess } from '../cloud/roles';

export type { ProjectAccess };
export { mayDeleteComment, projectAccess };

/** Who writes a record now: the account's name and id, or a configured name and an empty id. */
export interface Author {
  name: string;
  id: string;
}

/** The author of new records: the signed-in account, else the configured name without an id. */
export function currentAuthor(user: { id: string; name: string } | null, configuredName: string): Author {
  return user === null ? { name: configuredName.trim(), id: '' } : { name: user.name, id: user.id };
}

/** Whether a record written by `authorId` belongs to the current user. */
export function isOwn(access: ProjectAccess, userId: string, authorId: string): boolean {
  return access.role === null || (authorId !== '' && authorId === userId);
}

/** Whether the user runs the team: a local project, or the roles admin and owner. */
export function managesTeam(access: ProjectAccess): boolean {
  return access.role === null || roleAtLeast(access.role, 'admin');
}

/** Unlocking a line: editors unlock their own locks, team managers any. */
export function mayUnlockLine(access: ProjectAccess, userId: string, lockedById: string): boolean {
  return access.canEdit && (managesTeam(access) || isOwn(access, userId, lockedById));
}

/** Accepting or rejecting a suggested change. */
export function mayDecideSuggestion(access: ProjectAccess): boolean {
  return access.canEdit;
}

/** Withdrawing an open suggested change: only one's own. */
export function mayWithdrawSuggestion(access: ProjectAccess, userId: string, authorId: string): boolean {
  return access.canComment && isOwn(access, userId, authorId);
}

/** Removing a decided or stale suggested change from the list. */
export function mayDismissSuggestion(access: ProjectAccess, userId: string, authorId: string): boolean {
  return access.canEdit || (access.canComment && isOwn(access, userId, authorId));
}
