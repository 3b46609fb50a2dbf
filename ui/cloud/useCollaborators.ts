/**
 * The other users present in a cloud project, read from the awareness of its structure channel.
 * A new list is published only when it differs, so peers' caret moves redraw nothing.
 */
import { useEffect, useState } from 'react';
import type { Awareness } from 'y-protocols/awareness';
import { useStore } from 'zustand';
import { useStores } from '../shell/services';
import { awarenessOf, onAwarenessChange } from './presence';
import { readPresenceUser, type PresenceUser } from './presenceUser';

/** Other clients' valid users: the own client and the own id skipped, the first state of an id wins, sorted by name. */
export function collaboratorsOf(awareness: Awareness, ownId: string | null, locale: string): PresenceUser[] {
  const seen = new Set<string>();
  const users: PresenceUser[] = [];
  awareness.getStates().forEach((state, clientId) => {
    if (clientId === awareness.clientID) return;
    const user = readPresenceUser((state as { user?: unknown } | null)?.user);
    if (!user || user.id === ownId || seen.has(user.id)) return;
    seen.add(user.id);
    users.push(user);
  });
  const collator = new Intl.Collator(locale);
  return users.sort((a, b) => collator.compare(a.name, b.name));
}

const nobody: PresenceUser[] = [];

export function useCollaborators(projectId: string | null, locale: string): PresenceUser[] {
  const ownId = useStore(useStores().account, (state) => state.user?.id ?? null);
  const [users, setUsers] = useState(nobody);
  useEffect(() => {
    let followed: Awareness | null = null;
    // The first reading always publishes: the list may still be that of earlier inputs.
    let shown: string | null = null;
    const publish = () => {
      const next = followed ? collaboratorsOf(followed, ownId, locale) : nobody;
      const text = JSON.stringify(next);
      if (text === shown) return;
      shown = text;
      setUsers(next);
    };
    const follow = () => {
      const current = projectId === null ? null : awarenessOf(projectId, 'structure');
      if (current !== followed) {
        followed?.off('change', publish);
        followed = current;
        followed?.on('change', publish);
      }
      publish();
    };
    const stop = onAwarenessChange(follow);
    follow();
    return () => {
      stop();
      followed?.off('change', publish);
    };
  }, [projectId, ownId, locale]);
  return users;
}
