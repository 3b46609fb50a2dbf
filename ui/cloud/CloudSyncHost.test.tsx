// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Awareness } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { MemoryYStorage } from '../documents/memoryYStorage';
import type { StorageAdapter } from '../shell/storageAdapter';
import { projectStructure } from '../shell/testing/records';
import { CloudError } from './cloudError';
import { createUnavailableCloud, type CloudService } from './cloudService';
import { CloudSyncHost } from './CloudSyncHost';
import { registerAwareness } from './presence';
import { readCachedRole, readCachedTeam, rememberRole, rememberTeam } from './roleCache';
import type { CloudOverview } from './records';

const me = { id: 'me', name: 'Mia Meier', email: 'mia@example.invalid' };
const views: Rendered[] = [];
afterEach(async () => {
  for (const view of views.splice(0)) await view.unmount();
  window.localStorage.clear();
});
beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));

function fakeCloud(overview: () => Promise<CloudOverview>): CloudService {
  return {
    ...createUnavailableCloud(),
    available: true,
    info: async () => ({ syncUrl: 'ws://127.0.0.1:9/sync' }),
    overview: vi.fn(overview),
    ticket: vi.fn(async () => 'ticket'),
  };
}

const overviewWith = (role: string, teamId: string | null): CloudOverview =>
  ({ limit: 3, usedBytes: 0, quotaBytes: 10, teams: [], projects: [{ id: 'p1', title: 'T', createdAt: '', updatedAt: '', role, teamId }] }) as CloudOverview;

async function host(options: { cloud: CloudService; owner: string | null; expired?: boolean }) {
  const ydocs = new MemoryYStorage();
  const storage = {
    kind: 'desktop',
    setSetting: vi.fn(async () => undefined),
    listProjects: vi.fn(async () => []),
    openProject: vi.fn(async (id: string) => projectStructure(id, { cloudOwnerId: options.owner })),
    closeProject: vi.fn(async () => undefined),
    loadYDoc: ydocs.loadYDoc.bind(ydocs),
    appendYUpdate: ydocs.appendYUpdate.bind(ydocs),
    compactYDoc: ydocs.compactYDoc.bind(ydocs),
    loadCloudBase: vi.fn(async () => null),
    saveCloudBase: vi.fn(async () => undefined),
  } as unknown as StorageAdapter;
  const harness = await frameHarness({ storage, cloud: options.cloud, status: { user: me, expired: options.expired ?? false } });
  const { workspace } = harness.stores;
  const view = await render(harness.wrap(<CloudSyncHost />));
  views.push(view);
  await act(async () => workspace.getState().open('p1'));
  await settle(5);
  return { workspace, view };
}

describe('the sync host', () => {
  it('takes the cached role and team, then the service’s, and remembers them', async () => {
    rememberRole('p1', 'comment');
    rememberTeam('p1', 'old');
    let answer: (overview: CloudOverview) => void = () => undefined;
    const cloud = fakeCloud(() => new Promise((resolve) => (answer = resolve)));
    const { workspace } = await host({ cloud, owner: 'me' });
    expect([workspace.getState().cloudRole, workspace.getState().cloudTeamId]).toEqual(['comment', 'old']);
    await act(async () => answer(overviewWith('write', 't1')));
    expect([workspace.getState().cloudRole, workspace.getState().cloudTeamId]).toEqual(['write', 't1']);
    expect([readCachedRole('p1'), readCachedTeam('p1')]).toEqual(['write', 't1']);
  });

  it('keeps the cached values with an expired sign-in and asks the service nothing', async () => {
    rememberRole('p1', 'read');
    const cloud = fakeCloud(async () => overviewWith('write', null));
    const { workspace } = await host({ cloud, owner: 'me', expired: true });
    expect(workspace.getState().cloudRole).toBe('read');
    expect(cloud.overview).not.toHaveBeenCalled();
    // The sync's chunk loads first, which takes a while in a busy test run.
    await vi.waitFor(() => expect(workspace.getState().syncStatus?.state).toBe('signedOut'), { timeout: 5000 });
  });

  it('keeps the cached values when the service fails', async () => {
    rememberRole('p1', 'read');
    const cloud = fakeCloud(() => Promise.reject(new CloudError('network', 'weg')));
    const { workspace } = await host({ cloud, owner: 'me' });
    expect(workspace.getState().cloudRole).toBe('read');
  });

  it('gives another account’s project no role and a sync that never connects, and clears its status on close', async () => {
    rememberRole('p1', 'read');
    const cloud = fakeCloud(async () => overviewWith('write', null));
    const { workspace } = await host({ cloud, owner: 'someone-else' });
    expect(workspace.getState().cloudRole).toBeNull();
    await vi.waitFor(() => expect(workspace.getState().syncStatus).toEqual({ state: 'otherAccount', pending: 0, quotaExceeded: false }), { timeout: 5000 });
    expect(cloud.ticket).not.toHaveBeenCalled();
    await act(async () => workspace.getState().close());
    expect(workspace.getState().syncStatus).toBeNull();
  });

  it('starts nothing for a local project or without cloud', async () => {
    const local = await host({ cloud: fakeCloud(async () => overviewWith('write', null)), owner: null });
    expect(local.workspace.getState().syncStatus).toBeNull();
    const none = await host({ cloud: createUnavailableCloud(), owner: 'me' });
    expect([none.workspace.getState().syncStatus, none.workspace.getState().cloudRole]).toEqual([null, null]);
  });

  it('publishes the user in the structure awareness, follows the open screenplay, and withdraws on leaving', async () => {
    const awareness = new Awareness(new Y.Doc());
    registerAwareness('p1', 'structure', awareness);
    try {
      // Another account's project: no channel of its own takes the registry's place.
      const { workspace, view } = await host({ cloud: fakeCloud(async () => overviewWith('owner', null)), owner: 'someone-else' });
      const user = () => (awareness.getLocalState() as { user?: unknown } | null)?.user;
      expect(user()).toEqual({ id: 'me', name: 'Mia Meier', color: expect.stringMatching(/^#[0-9a-f]{6}$/), documentId: null });
      await act(async () => workspace.setState({ session: { documentId: 'd2' } as never }));
      expect(user()).toMatchObject({ id: 'me', documentId: 'd2' });
      await view.unmount();
      views.splice(views.indexOf(view), 1);
      expect(user()).toBeNull();
    } finally {
      registerAwareness('p1', 'structure', null, awareness);
    }
  });
});
