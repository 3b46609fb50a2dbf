/**
 * Runs the live connection of the open cloud project for the life of the main view: keeps the
 * project's cloud role and team up to date, publishes the user's presence, and starts and stops
 * one `ProjectSync` per project and inputs. A sync the service cut off is followed by a new one
 * as soon as the service lets the account in again. Renders nothing.
 */
import { useEffect, useState } from 'react';
import type { Awareness } from 'y-protocols/awareness';
import { useStore } from 'zustand';
import { useServices, useStores } from '../shell/services';
import { retryFailedImages } from '../documents/imageCache';
import { chunk } from '../shell/chunk';
import { watchAccess } from './accessWatch';
import { awarenessOf, onAwarenessChange } from './presence';
import { userColor, type PresenceUser } from './presenceUser';
import { readCachedRole, readCachedTeam, rememberRole, rememberTeam } from './roleCache';
import { tellRestored } from './restoredLines';
import type { SyncNetwork } from './projectSync';

/** The connection's code and its provider: a chunk of their own, which no view's first load carries. */
const projectSyncChunk = chunk(() => import('./projectSync'));

/**
 * Told, under the project id, when a running sync's access may have changed; the role's refresh
 * puts its answer into the event, so that the sync knows when the role was read again.
 */
const reauthenticated = new EventTarget();

class AccessCheck extends Event {
  readonly answers: Promise<unknown>[] = [];
}

/**
 * The last `stop()` of each project: the next sync of that project starts once it has settled, so
 * the old instance's pending work never ends after the new one's.
 */
const stopping = new Map<string, Promise<void>>();

export function networkOf(cloudOwnerId: string, userId: string | null, expired: boolean): SyncNetwork {
  if (cloudOwnerId !== userId) return 'otherAccount';
  return expired ? 'signedOut' : 'on';
}

export function CloudSyncHost() {
  const { storage, cloud } = useServices();
  const stores = useStores();
  const { workspace, account } = stores;
  const projectId = useStore(workspace, (state) => (state.status === 'ready' ? state.projectId : null));
  const cloudOwnerId = useStore(workspace, (state) => (state.status === 'ready' ? (state.manifest?.cloudOwnerId ?? null) : null));
  const userId = useStore(account, (state) => state.user?.id ?? null);
  const userName = useStore(account, (state) => state.user?.name ?? null);
  const expired = useStore(account, (state) => state.expired);
  const denied = useStore(workspace, (state) => state.syncStatus?.state === 'denied');
  // Counts the syncs started again after a denial: each one replaces the sync that was cut off.
  const [rejoins, setRejoins] = useState(0);

  // The role and the team of the open project: the cached ones first, then the service's.
  useEffect(() => {
    const state = workspace.getState();
    state.setCloudTeam(null);
    if (!cloud.available || projectId === null || cloudOwnerId === null || cloudOwnerId !== userId) {
      state.setCloudRole(null);
      return;
    }
    state.setCloudRole(readCachedRole(projectId));
    state.setCloudTeam(readCachedTeam(projectId));
    if (expired) return;
    let current = true;
    const refresh = (event?: Event) => {
      const answer = cloud.overview().then(
        (overview) => {
          if (!current) return;
          const entry = overview.projects.find((project) => project.id === projectId);
          const role = entry?.role ?? null;
          const teamId = entry?.teamId ?? null;
          rememberRole(projectId, role);
          rememberTeam(projectId, teamId);
          workspace.getState().setCloudRole(role);
          workspace.getState().setCloudTeam(teamId);
        },
        () => undefined,
      );
      if (event instanceof AccessCheck) event.answers.push(answer);
    };
    refresh();
    reauthenticated.addEventListener(projectId, refresh);
    return () => {
      current = false;
      reauthenticated.removeEventListener(projectId, refresh);
    };
  }, [cloud, expired, cloudOwnerId, projectId, workspace, userId]);

  // The user's presence record in the structure channel's awareness.
  useEffect(() => {
    if (projectId === null || userId === null || userName === null) return;
    let used: Awareness | null = null;
    const publish = () => {
      const current = awarenessOf(projectId, 'structure');
      if (current !== used) {
        used?.setLocalStateField('user', null);
        used = current;
      }
      const record: PresenceUser = { id: userId, name: userName, color: userColor(userId), documentId: workspace.getState().session?.documentId ?? null };
      used?.setLocalStateField('user', record);
    };
    publish();
    const stopRegistry = onAwarenessChange(publish);
    const stopSession = workspace.subscribe((next, previous) => {
      if (next.session?.documentId !== previous.session?.documentId) publish();
    });
    return () => {
      stopRegistry();
      stopSession();
      used?.setLocalStateField('user', null);
    };
  }, [projectId, workspace, userId, userName]);

  // Cut off (removed from the team, the project moved away or deleted): the service is asked
  // until it lists the project for this account again, which then joins anew with the role it
  // has now, as a restart would. A project that stays gone is never joined again.
  useEffect(() => {
    if (!denied || !cloud.available || projectId === null) return;
    return watchAccess({
      ask: async () => (await cloud.overview()).projects.find((project) => project.id === projectId) ?? null,
      onAccess: (entry) => {
        rememberRole(projectId, entry.role);
        rememberTeam(projectId, entry.teamId ?? null);
        workspace.getState().setCloudRole(entry.role);
        workspace.getState().setCloudTeam(entry.teamId ?? null);
        setRejoins((count) => count + 1);
      },
    });
  }, [cloud, denied, projectId, workspace]);

  // One sync per project and inputs.
  useEffect(() => {
    if (!cloud.available || projectId === null || cloudOwnerId === null) return;
    const network = networkOf(cloudOwnerId, userId, expired);
    let ended = false;
    let sync: import('./projectSync').ProjectSync | null = null;
    let stopListening = () => {};
    const previousStop = stopping.get(projectId) ?? Promise.resolve();
    void (async () => {
      try {
        const [info, module] = await Promise.all([cloud.info(), projectSyncChunk.load(), previousStop]);
        if (ended) return;
        const running = new module.ProjectSync({
          storage,
          workspace,
          cloud,
          projectId,
          syncUrl: info.syncUrl,
          network,
          role: () => workspace.getState().cloudRole,
          chat: () => workspace.getState().cloudTeamId !== null,
          onReauthenticated: () => {
            const check = new AccessCheck(projectId);
            reauthenticated.dispatchEvent(check);
            return Promise.all(check.answers);
          },
          onStatus: (status) => workspace.getState().setSyncStatus(status),
          onAssets: (assetIds) => retryFailedImages({ storage }, projectId, assetIds),
          onRestored: (_docName, lines) => tellRestored(projectId, lines),
        });
        sync = running;
        stopListening = workspace.subscribe((next, previous) => {
          if (next.cloudRole !== previous.cloudRole) running.roleChanged();
          if (next.cloudTeamId !== previous.cloudTeamId) running.teamChanged();
        });
        await running.start();
      } catch (failure) {
        console.error('The sync of the cloud project could not start.', failure);
      }
    })();
    return () => {
      ended = true;
      stopListening();
      if (sync) {
        const stopped = sync.stop().catch(() => undefined);
        stopping.set(projectId, stopped);
        void stopped.then(() => {
          if (stopping.get(projectId) === stopped) stopping.delete(projectId);
        });
      }
      workspace.getState().setSyncStatus(null);
    };
  }, [cloud, expired, cloudOwnerId, projectId, storage, workspace, userId, rejoins]);

  return null;
}
