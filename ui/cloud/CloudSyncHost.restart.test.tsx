// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import type { StorageAdapter } from '../shell/storageAdapter';
import { projectStructure } from '../shell/testing/records';
import { createUnavailableCloud, type CloudService } from './cloudService';
import { CloudSyncHost } from './CloudSyncHost';

type Instance = { projectId: string; network: string; started: boolean; stopped: boolean; finishStop: () => void };
const instances: Instance[] = [];

// Stands in for the connection: records each instance and holds its stop until the test lets it end.
vi.mock('./projectSync', () => ({
  ProjectSync: class {
    private readonly record: Instance;
    constructor(options: { projectId: string; network: string }) {
      this.record = { projectId: options.projectId, network: options.network, started: false, stopped: false, finishStop: () => undefined };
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
  instances.splice(0);
});

async function host() {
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
    overview: () => new Promise(() => undefined),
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
});
