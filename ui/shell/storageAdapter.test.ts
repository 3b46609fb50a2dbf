import { describe, expect, it } from 'vitest';
import { StorageError } from './errors';
import { createStorageAdapter, type StorageAdapter } from './storageAdapter';
import { fakeBridge } from './testing/fakeBridge';
import { documentSummary, libraryEntry, projectStructure } from './testing/records';

const summary = documentSummary;
const structure = projectStructure('p1');
const entry = libraryEntry('p1', 'Nachtzug', { stats: { ...libraryEntry('', '').stats, documentCount: 0 } });
const newDocument = { key: 'k', title: 'T', contentJson: '{}', contentVersion: 1, summary };
const bytes = (...values: number[]) => Uint8Array.from(values);

function setup() {
  const { host, bridge } = fakeBridge();
  return { host, storage: createStorageAdapter(bridge) };
}

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (failure) {
    return failure;
  }
  throw new Error('expected the operation to fail');
}

describe('storage adapter: commands and arguments', () => {
  type Case = [operation: string, run: (s: StorageAdapter) => Promise<unknown>, command: string, args: unknown, reply: unknown];
  const cases: Case[] = [
    ['listProjects', (s) => s.listProjects(), 'library_list_projects', {}, [entry]],
    ['openProject', (s) => s.openProject('p1'), 'project_open', { projectId: 'p1' }, structure],
    ['closeProject', (s) => s.closeProject('p1'), 'project_close', { projectId: 'p1' }, null],
    ['loadDocument', (s) => s.loadDocument('p1', 'd1'), 'document_load', { projectId: 'p1', documentId: 'd1' },
      { id: 'd1', kind: 'screenplay', title: '', revision: 1, contentJson: '{}', contentVersion: 1, updatedAt: 1 }],
    ['addSeason', (s) => s.addSeason({ projectId: 'p1', title: 'S2', episodeTitle: 'E1', document: newDocument }),
      'project_add_season', { input: { projectId: 'p1', title: 'S2', episodeTitle: 'E1', document: newDocument } }, structure],
    ['rename', (s) => s.rename({ projectId: 'p1', target: { kind: 'project' }, title: 'Neu' }),
      'project_rename', { input: { projectId: 'p1', target: { kind: 'project' }, title: 'Neu' } }, structure],
    ['moveEpisode', (s) => s.moveEpisode({ projectId: 'p1', episodeId: 'e1', seasonId: 's1', index: 0 }),
      'project_move_episode', { input: { projectId: 'p1', episodeId: 'e1', seasonId: 's1', index: 0 } }, structure],
    ['loadCloudBase', (s) => s.loadCloudBase('p1'), 'project_cloud_base', { projectId: 'p1' }, null],
    ['listSnapshots', (s) => s.listSnapshots('p1', 'd1'), 'snapshot_list', { projectId: 'p1', documentId: 'd1' }, []],
    ['loadSnapshot', (s) => s.loadSnapshot('p1', 'd1', 's1'), 'snapshot_load', { projectId: 'p1', documentId: 'd1', snapshotId: 's1' },
      { info: { id: 's1', documentId: 'd1', kind: 'auto', label: '', revision: 1, createdAt: 1, byteSize: 2 }, contentJson: '{}', contentVersion: 1 }],
    ['getSettings', (s) => s.getSettings(), 'settings_get_all', {}, { 'editor.zoom': 1.1 }],
    ['setSetting', (s) => s.setSetting('editor.zoom', 1.25), 'settings_set', { key: 'editor.zoom', value: 1.25 }, null],
    ['getAppInfo', (s) => s.getAppInfo(), 'app_info', {},
      { version: '0.6.0', libraryDir: '/l', projectsDir: '/l/projects', legacyLibraryPending: false }],
    ['putAsset', (s) => s.putAsset('p1', { mime: 'image/png', data: bytes(1, 2, 3) }), 'asset_put',
      { input: { projectId: 'p1', mime: 'image/png', data: 'AQID' } }, { id: 'f'.repeat(64) }],
    ['appendYUpdate', (s) => s.appendYUpdate('p1', 'project', bytes(0, 255)), 'ydoc_append',
      { input: { projectId: 'p1', docName: 'project', update: 'AP8=' } }, { seq: 7 }],
    ['compactYDoc', (s) => s.compactYDoc('p1', 'structure', bytes(9), 12), 'ydoc_compact',
      { input: { projectId: 'p1', docName: 'structure', state: 'CQ==', throughSeq: 12 } }, null],
    ['loadYDocs', (s) => s.loadYDocs!('p1', ['document:d1', 'comments:d1']), 'ydoc_load_many',
      { projectId: 'p1', docNames: ['document:d1', 'comments:d1'] }, []],
  ];

  it.each(cases)('%s calls %s with its arguments', async (_op, run, command, args, reply) => {
    const { host, storage } = setup();
    host.reply(command, reply);
    await run(storage);
    expect(host.calls).toEqual([{ cmd: command, args }]);
  });

  it('answers the image id, the sequence number and decoded bytes', async () => {
    const { host, storage } = setup();
    host
      .reply('asset_put', { id: 'f'.repeat(64) })
      .reply('ydoc_append', { seq: 7 })
      .reply('asset_load', { mime: 'image/jpeg', data: 'AQID' })
      .reply('ydoc_load', { state: 'CQ==', updates: ['AP8=', 'AQ=='], lastSeq: 2 });
    expect(await storage.putAsset('p1', { mime: 'image/png', data: bytes(1) })).toBe('f'.repeat(64));
    expect(await storage.appendYUpdate('p1', 'project', bytes(1))).toBe(7);
    expect(await storage.loadAsset('p1', 'a')).toEqual({ mime: 'image/jpeg', data: bytes(1, 2, 3) });
    expect(await storage.loadYDoc('p1', 'project')).toEqual({ state: bytes(9), updates: [bytes(0, 255), bytes(1)], lastSeq: 2 });
    host.reply('ydoc_load_many', [
      { state: 'CQ==', updates: [], lastSeq: 3 },
      { state: null, updates: ['AQ=='], lastSeq: 4 },
    ]);
    expect(await storage.loadYDocs!('p1', ['document:d1', 'comments:d1'])).toEqual([
      { state: bytes(9), updates: [], lastSeq: 3 },
      { state: null, updates: [bytes(1)], lastSeq: 4 },
    ]);
    host.reply('ydoc_load_heads', [{ vector: [[7, 62], [8, 1]], deletions: 'AAA=', imageIds: ['ab'.repeat(32)] }, null]);
    expect(await storage.loadYDocHeads!('p1', ['document:d1', 'comments:d1'])).toEqual([
      { vector: new Map([[7, 62], [8, 1]]), deletions: bytes(0, 0), imageIds: new Set(['ab'.repeat(32)]) },
      null,
    ]);
  });

  it('answers a null state of a document that has none', async () => {
    const { host, storage } = setup();
    host.reply('ydoc_load', { state: null, updates: [], lastSeq: 0 });
    expect(await storage.loadYDoc('p1', 'chat:p1')).toEqual({ state: null, updates: [], lastSeq: 0 });
  });
});

describe('storage adapter: failures', () => {
  it('refuses a whole library listing when one entry lacks missing', async () => {
    const { host, storage } = setup();
    const { missing: _missing, ...broken } = entry;
    host.reply('library_list_projects', [entry, broken]);
    const failure = await failureOf(storage.listProjects());
    expect(failure).toBeInstanceOf(StorageError);
    expect(failure).toMatchObject({ code: 'internal', message: 'Unerwartete Antwort von library_list_projects.' });
  });

  it.each<[string, unknown]>([
    ['a reply that is not an object', 'ok'],
    ['a null reply', null],
    ['a reply with a wrong type', { id: 'd1', kind: 'screenplay', title: '', revision: '1', contentJson: '', contentVersion: 1, updatedAt: 1 }],
  ])('turns %s of document_load into the unexpected-reply error', async (_name, reply) => {
    const { host, storage } = setup();
    host.reply('document_load', reply);
    await expect(storage.loadDocument('p1', 'd1')).rejects.toMatchObject({
      name: 'StorageError',
      code: 'internal',
      message: 'Unerwartete Antwort von document_load.',
    });
  });

  it.each<[string, unknown, string, string]>([
    ['a revision conflict', { code: 'revision_conflict', message: 'Konflikt' }, 'revision_conflict', 'Konflikt'],
    ['a code outside the seven', { code: 'too_large', message: 'Zu groß' }, 'internal', 'Unbekannter Fehler'],
    ['a refused argument', 'invalid args `input` for command `document_save`', 'internal', 'invalid args `input` for command `document_save`'],
  ])('maps %s of the back end', async (_name, failure, code, message) => {
    const { host, storage } = setup();
    host.fail('document_save', failure);
    const input = { projectId: 'p1', documentId: 'd1', baseRevision: 1, contentJson: '{}', contentVersion: 1, summary, autoSnapshotIntervalMs: 0 };
    await expect(storage.saveDocument(input)).rejects.toMatchObject({ name: 'StorageError', code, message });
  });

  it('fails with the decoding error for asset data that fits its record but is no base64', async () => {
    const { host, storage } = setup();
    host.reply('asset_load', { mime: 'image/png', data: '@@@' });
    const failure = await failureOf(storage.loadAsset('p1', 'a'));
    expect(failure).not.toBeInstanceOf(StorageError);
    expect(failure).toBeInstanceOf(Error);
  });

  it('refuses a cloud base that breaks the structure schema', async () => {
    const { host, storage } = setup();
    host.reply('project_cloud_base', { title: 'x' });
    await expect(storage.loadCloudBase('p1')).rejects.toMatchObject({ message: 'Unerwartete Antwort von project_cloud_base.' });
  });

  it.each([['a list', [1, 2]], ['null', null], ['a text', '{}']])('refuses a settings reply that is %s', async (_name, reply) => {
    const { host, storage } = setup();
    host.reply('settings_get_all', reply);
    await expect(storage.getSettings()).rejects.toMatchObject({ message: 'Unerwartete Antwort von settings_get_all.' });
  });

  it('keeps a "__proto__" key of the settings as an entry, not as the map\'s prototype', async () => {
    const { host, storage } = setup();
    host.reply('settings_get_all', JSON.parse('{"__proto__": {"polluted": true}, "editor.zoom": 1.1}'));
    const settings = await storage.getSettings();
    expect(Object.getPrototypeOf(settings)).toBe(Object.prototype);
    expect(Object.keys(settings)).toEqual(['__proto__', 'editor.zoom']);
    expect(settings).not.toHaveProperty('polluted');
  });
});

describe('storage adapter: records fetched with the first call', () => {
  it('sends the calls in the order they are made, also while their records are still being fetched', async () => {
    const { host, storage } = setup();
    host.reply('library_list_projects', [entry]).reply('settings_set', null).reply('project_open', structure);
    const done = Promise.all([storage.listProjects(), storage.setSetting('editor.zoom', 1), storage.openProject('p1')]);
    expect(host.commandsCalled()).toEqual(['library_list_projects', 'settings_set', 'project_open']);
    await expect(done).resolves.toEqual([[entry], undefined, structure]);
  });
});
