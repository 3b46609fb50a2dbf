// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import type { StorageAdapter } from '../shell/storageAdapter';
import { projectStructure } from '../shell/testing/records';
import { createUnavailableCloud, type CloudService } from './cloudService';
import type { CloudOverview } from './records';
import { readCachedRole } from './roleCache';
import { CloudSyncHost } from './CloudSyncHost';

type Options = { projectId: string; network: string; role: () => string | null; onStatus: (status: { state: string; pending: number; quotaExceeded: boolean }) => void };
type Instance = { projectId: string; network: string; role: string | null; options: Options; started: boolean; stopped: boolean; finishStop: () => void };
const instances: Instance[] = [];

// Stands in for the connection: records each instance and holds its stop until the test lets it end.
vi.mock('./projectSync', () => ({
  ProjectSync: class {
    private readonly record: Instance;
    constructor(options: Options) {
      const record = { projectId: options.projectId, network: options.network, role: options.role(), options, started: false, stopped: false };
      this.record = { ...record, finishStop: () => undefined };
      instances.push(this.record);
    }
    async start() {
      this.record.started = true;
    }
    stop() {
      this.record.stopped = true;
      return new Promise<void>((resolve) => (this.record.finishStop = resolve));
    }
    roleChanged() {}
    teamChanged() {}
  },
}));

const views: Rendered[] = [];
afterEach(async () => {
  for (const view of views.splice(0)) await view.unmount();
  // A stop left waiting would hold the next test's sync of the same project back.
  for (const instance of instances.splice(0)) instance.finishStop();
  await settle(5);
});

async function host(overview: CloudService['overview'] = () => new Promise(() => undefined)) {
  const storage = {
    kind: 'desktop',
    setSetting: vi.fn(async () => undefined),
    listProjects: vi.fn(async () => []),
    openProject: vi.fn(async (id: string) => projectStructure(id, { cloudOwnerId: 'me' })),
    closeProject: vi.fn(async () => undefined),
  } as unknown as StorageAdapter;
  const cloud: CloudService = {
    ...createUnavailableCloud(),
    available: true,
    info: async () => ({ syncUrl: 'ws://127.0.0.1:9/sync' }),
    overview,
  };
  const harness = await frameHarness({ storage, cloud, status: { user: { id: 'me', name: 'Mia', email: 'mia@example.invalid' }, expired: false } });
  views.push(await render(harness.wrap(<CloudSyncHost />)));
  const { workspace, account } = harness.stores;
  const open = (id: string) => act(async () => workspace.getState().open(id));
  return { workspace, account, open };
}

describe('restarting the sync', () => {
  it('starts the next sync of a project once the last one has stopped, another project at once', async () => {
    const { account, open } = await host();
    await open('p1');
    await settle(5);
    expect(instances.map((i) => [i.projectId, i.network, i.started])).toEqual([['p1', 'on', true]]);

    await act(async () => account.setState({ expired: true }));
    await settle(5);
    expect(instances.map((i) => [i.projectId, i.network, i.started, i.stopped])).toEqual([['p1', 'on', true, true]]);
    await act(async () => instances[0]?.finishStop());
    await settle(5);
    expect(instances.map((i) => [i.projectId, i.network, i.started])).toEqual([
      ['p1', 'on', true],
      ['p1', 'signedOut', true],
    ]);

    await open('p2');
    await settle(5);
    expect(instances[1]?.stopped).toBe(true);
    expect(instances.slice(2).map((i) => [i.projectId, i.started])).toEqual([['p2', true]]);
  });

  it('follows a sync the service cut off with a new one, with the role it has now, once the service lists the project again', async () => {
    let listed: { role: 'read'; teamId: string } | null = null;
    const asked: number[] = [];
    const overview = vi.fn(async () => {
      asked.push(Date.now());
      const projects = listed ? [{ id: 'p1', title: 'T', createdAt: '', updatedAt: '', ...listed }] : [];
      return { limit: 3, usedBytes: 0, quotaBytes: 10, teams: [], projects } as unknown as CloudOverview;
    });
    const { workspace, open } = await host(overview);
    await open('p1');
    await settle(5);
    await vi.waitFor(() => expect(instances).toHaveLength(1));
    const denied = { state: 'denied', pending: 0, quotaExceeded: false };
    await act(async () => instances[0]!.options.onStatus(denied));
    expect(workspace.getState().syncStatus).toEqual(denied);

    // Not listed: cut off it stays, and the service is asked again, sooner when the window gets the focus.
    await vi.waitFor(() => expect(asked.length).toBeGreaterThanOrEqual(2), { timeout: 5000 });
    const before = asked.length;
    await act(async () => void window.dispatchEvent(new Event('focus')));
    await vi.waitFor(() => expect(asked.length).toBe(before + 1), { timeout: 500 });
    expect(instances).toHaveLength(1);

    listed = { role: 'read', teamId: 'crew' };
    await act(async () => void window.dispatchEvent(new Event('focus')));
    await vi.waitFor(() => expect(instances[0]?.stopped).toBe(true), { timeout: 2000 });
    await act(async () => instances[0]?.finishStop());
    await vi.waitFor(() => expect(instances).toHaveLength(2), { timeout: 2000 });
    expect(instances[1]).toMatchObject({ projectId: 'p1', network: 'on', role: 'read', started: true });
    expect([workspace.getState().cloudRole, workspace.getState().cloudTeamId, readCachedRole('p1')]).toEqual(['read', 'crew', 'read']);
    // Joined again: nothing is asked any more.
    const asking = asked.length;
    await new Promise((resolve) => setTimeout(resolve, 2500));
    expect(asked.length).toBe(asking);
  });
});
