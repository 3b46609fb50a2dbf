import { describe, expect, it } from 'vitest';
import { fakeBridge } from '../shell/testing/fakeBridge';
import { projectStructure } from '../shell/testing/records';
import { CloudError, toCloudError } from './cloudError';
import { cloudUnavailableMessage, createDesktopCloud, createUnavailableCloud, type CloudService } from './cloudService';

describe('toCloudError', () => {
  const kept = new CloudError('forbidden', 'Nicht erlaubt');
  it.each<[string, unknown, string, string]>([
    ['a CloudError', kept, 'forbidden', 'Nicht erlaubt'],
    ['a back-end failure with a known code', { code: 'quota_exceeded', message: 'Speicher voll', extra: 1 }, 'quota_exceeded', 'Speicher voll'],
    ['a back-end failure of the storage side', { code: 'revision_conflict', message: 'Revision 3 erwartet' }, 'internal', 'Revision 3 erwartet'],
    ['a refusal text of the host', 'Command cloud_x not found', 'internal', 'Command cloud_x not found'],
    ['an Error', new TypeError('boom'), 'internal', 'boom'],
    ['an object whose message is no text', { code: 'network', message: 3 }, 'internal', '[object Object]'],
  ])('maps %s', (_name, value, code, message) => {
    const error = toCloudError(value);
    expect(error).toBeInstanceOf(CloudError);
    expect(error.name).toBe('CloudError');
    expect({ code: error.code, message: error.message }).toEqual({ code, message });
    if (value instanceof CloudError) expect(error).toBe(value);
  });
});

const overviewProject = { id: 'p1', title: 'Nachtzug', createdAt: '2026-01-01', updatedAt: '2026-01-02' };
const overview = (extra: Record<string, unknown> = {}) => ({ limit: 3, usedBytes: 10, quotaBytes: 100, projects: [overviewProject], ...extra });
const imageId = 'ab'.repeat(32);

describe('the desktop cloud', () => {
  function cloudAnswering(command: string, reply: unknown) {
    const { host, bridge } = fakeBridge();
    host.reply(command, reply);
    return { host, cloud: createDesktopCloud(bridge) };
  }

  it('reads the overview: role absent is owner, teams absent empty, unknown keys dropped', async () => {
    const { cloud, host } = cloudAnswering('cloud_overview', overview({ secret: 'x', projects: [{ ...overviewProject, extra: true }] }));
    await expect(cloud.overview()).resolves.toEqual({
      limit: 3,
      usedBytes: 10,
      quotaBytes: 100,
      projects: [{ ...overviewProject, role: 'owner' }],
      teams: [],
    });
    expect(host.calls).toEqual([{ cmd: 'cloud_overview', args: {} }]);
  });

  const overviewOf = (c: CloudService) => c.overview();
  it.each<[string, string, unknown, (c: CloudService) => Promise<unknown>]>([
    ['a role outside the five', 'cloud_overview', overview({ projects: [{ ...overviewProject, role: 'guest' }] }), overviewOf],
    ['a null role', 'cloud_overview', overview({ projects: [{ ...overviewProject, role: null }] }), overviewOf],
    ['a team without a role', 'cloud_overview', overview({ teams: [{ id: 't', name: 'Crew' }] }), overviewOf],
    ['a negative limit', 'cloud_overview', overview({ limit: -1 }), overviewOf],
    ['an empty sync address', 'cloud_info', { syncUrl: '' }, (c) => c.info()],
    [
      'an upper-case image id',
      'cloud_sync_assets',
      { uploaded: 0, downloaded: [imageId.toUpperCase()], missing: [], quotaExceeded: false },
      (c) => c.syncAssets({ projectId: 'p1', wanted: [] }),
    ],
    ['an empty ticket', 'cloud_ticket', '', (c) => c.ticket()],
    ['a structure without an id', 'cloud_upload', { ...projectStructure('p1'), id: '' }, (c) => c.upload('p1')],
  ])('refuses a reply with %s', async (_name, command, reply, call) => {
    const { cloud } = cloudAnswering(command, reply);
    await expect(call(cloud)).rejects.toMatchObject({ name: 'CloudError', code: 'internal', message: `Unerwartete Antwort von ${command}.` });
  });

  it('sends each method to its command with its arguments', async () => {
    const { host, bridge } = fakeBridge();
    const structure = projectStructure('p1');
    for (const command of ['cloud_upload', 'cloud_remove', 'cloud_unlink', 'cloud_download']) host.reply(command, structure);
    host.reply('cloud_move_to_team', { ignored: true }).reply('cloud_delete_document', null).reply('cloud_ticket', 'tk');
    host.reply('cloud_sync_assets', { uploaded: 2, downloaded: [imageId], missing: [], quotaExceeded: true });
    host.reply('cloud_info', { syncUrl: 'ws://127.0.0.1:8787/sync' });
    const cloud = createDesktopCloud(bridge);
    const download = { projectId: 'p1', structure: {} as never, documents: [], ydocs: [] };
    expect(cloud.available).toBe(true);
    expect(await Promise.all([
      cloud.info(),
      cloud.upload('p1'),
      cloud.upload('p1', 't1'),
      cloud.moveToTeam('p1', null),
      cloud.remove('p1'),
      cloud.unlink('p1'),
      cloud.ticket(),
      cloud.syncAssets({ projectId: 'p1', wanted: [imageId] }),
      cloud.deleteDocument({ projectId: 'p1', documentId: 'd1' }),
      cloud.download(download),
    ])).toEqual([
      { syncUrl: 'ws://127.0.0.1:8787/sync' },
      structure, structure, undefined, structure, structure, 'tk',
      { uploaded: 2, downloaded: [imageId], missing: [], quotaExceeded: true },
      undefined, structure,
    ]);
    expect(host.calls).toEqual([
      { cmd: 'cloud_info', args: {} },
      { cmd: 'cloud_upload', args: { projectId: 'p1', teamId: null } },
      { cmd: 'cloud_upload', args: { projectId: 'p1', teamId: 't1' } },
      { cmd: 'cloud_move_to_team', args: { projectId: 'p1', teamId: null } },
      { cmd: 'cloud_remove', args: { projectId: 'p1' } },
      { cmd: 'cloud_unlink', args: { projectId: 'p1' } },
      { cmd: 'cloud_ticket', args: {} },
      { cmd: 'cloud_sync_assets', args: { input: { projectId: 'p1', wanted: [imageId] } } },
      { cmd: 'cloud_delete_document', args: { input: { projectId: 'p1', documentId: 'd1' } } },
      { cmd: 'cloud_download', args: { input: download } },
    ]);
  });

  it('passes a back-end failure on as a CloudError', async () => {
    const { host, bridge } = fakeBridge();
    host.fail('cloud_ticket', { code: 'unauthorized', message: 'Bitte melde dich an.' });
    await expect(createDesktopCloud(bridge).ticket()).rejects.toMatchObject({ name: 'CloudError', code: 'unauthorized', message: 'Bitte melde dich an.' });
  });
});

describe('a host without cloud', () => {
  const cloud = createUnavailableCloud();
  const calls: [string, (c: CloudService) => Promise<unknown>][] = [
    ['info', (c) => c.info()],
    ['overview', (c) => c.overview()],
    ['upload', (c) => c.upload('p1', null)],
    ['moveToTeam', (c) => c.moveToTeam('p1', 't1')],
    ['remove', (c) => c.remove('p1')],
    ['unlink', (c) => c.unlink('p1')],
    ['ticket', (c) => c.ticket()],
    ['syncAssets', (c) => c.syncAssets({ projectId: 'p1', wanted: [] })],
    ['deleteDocument', (c) => c.deleteDocument({ projectId: 'p1', documentId: 'd1' })],
    ['download', (c) => c.download({ projectId: 'p1', structure: {} as never, documents: [], ydocs: [] })],
  ];

  it.each(calls)('fails %s as unavailable', async (_name, call) => {
    expect(cloud.available).toBe(false);
    const failure = await call(cloud).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(CloudError);
    expect(failure).toMatchObject({ code: 'unavailable', message: cloudUnavailableMessage });
    expect(cloudUnavailableMessage).toBe('Cloud-Projekte gibt es nur in der Desktop-App.');
  });
});
