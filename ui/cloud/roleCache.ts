/**
 * The browser-local caches of each cloud project's role and team: in force while the service
 * has not answered yet, and across an expired sign-in. They never fail: unreadable or unwritable
 * storage reads as empty and writes are dropped.
 */
import { isCloudRole, type CloudRole } from './roles';

export const roleCacheKey = 'quillhaven.cloudRoles';
export const teamCacheKey = 'quillhaven.cloudTeams';

type Entries = Record<string, unknown>;

function readMap(key: string): Entries {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(key) ?? '{}');
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as Entries) : {};
  } catch {
    return {};
  }
}

function writeEntry(key: string, projectId: string, value: string | null): void {
  try {
    const entries = readMap(key);
    delete entries[projectId];
    if (value !== null) entries[projectId] = value;
    window.localStorage.setItem(key, JSON.stringify(entries));
  } catch {
    // A cache that cannot be written stays as it was.
  }
}

export function readCachedRole(projectId: string): CloudRole | null {
  const role = readMap(roleCacheKey)[projectId];
  return isCloudRole(role) ? role : null;
}

/** The owner's role is never kept: reading it back gives null, which grants the same. */
export function rememberRole(projectId: string, role: CloudRole | null): void {
  writeEntry(roleCacheKey, projectId, role === 'owner' ? null : role);
}

export function readCachedTeam(projectId: string): string | null {
  const team = readMap(teamCacheKey)[projectId];
  return typeof team === 'string' && team !== '' ? team : null;
}

export function rememberTeam(projectId: string, teamId: string | null): void {
  writeEntry(teamCacheKey, projectId, teamId);
}
