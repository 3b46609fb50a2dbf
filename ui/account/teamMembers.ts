/**
 * The team members of the open project's team: a cache per `server` object shared by every
 * view that offers members (one request per key, a failure not kept), and the hooks that hand
 * it out shaped as the mention field's member source.
 */
import { useCallback, useState } from 'react';
import { useAccountStore } from './AccountContext';
import { useServices } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import type { ServerAdapter } from '../shell/services';
import type { MemberSource } from '../shell/mention/MentionField';
import { normalizeTeamMembers, type TeamMember } from '../shell/mention/mentions';

type MemberCache = { known: Map<string, TeamMember[]>; pending: Map<string, Promise<TeamMember[]>> };

const caches = new WeakMap<object, MemberCache>();

function cacheOf(server: object): MemberCache {
  let cache = caches.get(server);
  if (cache === undefined) {
    cache = { known: new Map(), pending: new Map() };
    caches.set(server, cache);
  }
  return cache;
}

/** The cache key of a user and a team. */
export const memberKey = (userId: string, teamId: string): string => `${userId}/${teamId}`;

/** The normalised members of the team, from the cache or one shared request. */
export function loadTeamMembers(server: Pick<ServerAdapter, 'teamMembers'>, key: string, teamId: string): Promise<TeamMember[]> {
  const cache = cacheOf(server);
  const known = cache.known.get(key);
  if (known !== undefined) return Promise.resolve(known);
  const pending = cache.pending.get(key);
  if (pending !== undefined) return pending;
  const request = server
    .teamMembers(teamId)
    .then((members) => {
      const normalized = normalizeTeamMembers(members);
      cache.known.set(key, normalized);
      return normalized;
    })
    .finally(() => cache.pending.delete(key));
  cache.pending.set(key, request);
  return request;
}

/** The members already fetched for the key, if any. */
export function knownTeamMembers(server: object, key: string): TeamMember[] | undefined {
  return cacheOf(server).known.get(key);
}

type MemberState = { status: 'idle' } | { status: 'loading' } | { status: 'ready'; members: TeamMember[] } | { status: 'failed' };

const noMembers: TeamMember[] = [];

/** True when the service is there, the open project has a team and somebody is signed in. */
export function useTeamAvailable(): boolean {
  const { server } = useServices();
  const teamId = useWorkspaceStore((state) => state.cloudTeamId);
  const signedIn = useAccountStore((state) => state.user !== null);
  return server.available && teamId !== null && signedIn;
}

/** The open project's team members, or null when none can be offered. Loads only on `load`. */
export function useTeamMembers(): MemberSource | null {
  const { server } = useServices();
  const teamId = useWorkspaceStore((state) => state.cloudTeamId);
  const userId = useAccountStore((state) => state.user?.id ?? null);
  const key = server.available && teamId !== null && teamId !== '' && userId !== null && userId !== '' ? memberKey(userId, teamId) : null;
  const [stored, setStored] = useState<{ key: string | null; state: MemberState }>({ key: null, state: { status: 'idle' } });
  const state: MemberState = stored.key === key && key !== null ? stored.state : { status: 'idle' };

  const load = useCallback(() => {
    if (key === null || teamId === null) return;
    const known = knownTeamMembers(server, key);
    if (known !== undefined) {
      setStored({ key, state: { status: 'ready', members: known } });
      return;
    }
    setStored({ key, state: { status: 'loading' } });
    const settle = (next: MemberState) => setStored((current) => (current.key === key ? { key, state: next } : current));
    loadTeamMembers(server, key, teamId).then(
      (members) => settle({ status: 'ready', members }),
      () => settle({ status: 'failed' }),
    );
  }, [server, key, teamId]);

  if (key === null) return null;
  const members = state.status === 'ready' ? state.members.filter((member) => member.id !== userId) : noMembers;
  return { status: state.status, members, selfId: userId, load };
}
