import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { yDocState } from '../documents/documentRegistry';
import type { ProjectStructure } from '../shell/records';
import { MIRROR_ORIGIN, ProjectSync, type CloudSyncStatus, type ProjectSyncOptions } from './projectSync';
import { cloudStructureFromProject, pendingPurges, readCloudStructure, writeCloudStructure } from './structureDocument';
import { deferred, FakeProjectFile, openWorkspace, seriesManifest } from './testing/projectFile';

const film = '6a1c2e7e-91d4-4c5b-8f0e-2b7d3c4a5e6f';
const episodes = [
  { id: 'e1', title: 'Abfahrt' },
  { id: 'e2', title: 'Tunnel' },
];
const manifestTitled = (title: string) => seriesManifest(film, title, episodes);

/** A structure document holding the structure of `manifest`, as the service would have it. */
function structureDocOf(manifest: ProjectStructure): Y.Doc {
  const doc = new Y.Doc();
  writeCloudStructure(doc, cloudStructureFromProject(manifest), { base: null }, 'service');
  return doc;
}

/** A change made by another member, arriving from the service. */
function fromService(target: Y.Doc, change: (peer: Y.Doc) => void): void {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, Y.encodeStateAsUpdate(target));
  const before = Y.encodeStateVector(peer);
  change(peer);
  Y.applyUpdate(target, Y.encodeStateAsUpdate(peer, before), 'service');
}

const entry = (doc: Y.Doc, map: string, id: string) => doc.getMap<unknown>(map).get(id) as Y.Map<unknown>;

const running: ProjectSync[] = [];

async function device(file: FakeProjectFile, options: Partial<ProjectSyncOptions> = {}) {
  const workspace = await openWorkspace(file);
  const statuses: CloudSyncStatus[] = [];
  const cloud = { ticket: vi.fn(async () => 'ticket'), deleteDocument: vi.fn(async () => undefined), syncAssets: vi.fn() };
  const sync = new ProjectSync({
    storage: file,
    workspace,
    cloud,
    projectId: film,
    syncUrl: 'ws://127.0.0.1:9/sync',
    network: 'signedOut',
    role: () => null,
    chat: () => false,
    onStatus: (status) => statuses.push(status),
    ...options,
  });
  running.push(sync);
  await sync.start();
  await vi.advanceTimersByTimeAsync(0);
  const structure = () => yDocState(file, film, 'structure').doc as Y.Doc;
  const rename = (episodeId: string, title: string) =>
    workspace.getState().changeStructure(() =>
      file.edit((manifest) => {
        for (const season of manifest.seasons) for (const episode of season.episodes) if (episode.id === episodeId) episode.title = title;
      }),
    );
  return { sync, workspace, cloud, statuses, structure, rename };
}

const episodeTitles = (manifest: ProjectStructure) => manifest.seasons.flatMap((season) => season.episodes.map((episode) => episode.title));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(async () => {
  await Promise.all(running.splice(0).map((sync) => sync.stop()));
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('starting', () => {
  it('writes the whole structure after an upload and stores it as the base, applying nothing', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    const a = await device(file);
    const expected = cloudStructureFromProject(file.manifest);
    expect(readCloudStructure(a.structure())).toEqual(readCloudStructure(structureDocOf(file.manifest)));
    expect(file.savedBases).toEqual([expected]);
    expect(file.applied).toEqual([]);
  });

  it.each([
    ['a rename made offline reaches the document before the apply', 'A', 'B', 'A', 'B'],
    ['a title the service changed meanwhile stays and reaches the file', 'A', 'B', 'C', 'C'],
    ['a change on the service alone reaches the file', 'A', 'A', 'C', 'C'],
  ])('%s (base %s, file %s, document %s)', async (_name, baseTitle, fileTitle, docTitle, expected) => {
    const file = new FakeProjectFile(manifestTitled(fileTitle));
    file.base = cloudStructureFromProject(manifestTitled(baseTitle));
    file.stored(film, 'structure').state = Y.encodeStateAsUpdate(structureDocOf(manifestTitled(docTitle)));
    const a = await device(file);
    expect(file.manifest.title).toBe(expected);
    expect(readCloudStructure(a.structure())?.title).toBe(expected);
    expect(file.base?.title).toBe(expected);
  });

  it('starts without a base when it cannot be read, and the first write stores one', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    file.failing.loadCloudBase.push('storage');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await device(file);
    expect(warn).toHaveBeenCalledWith('The agreed structure could not be read.', expect.anything());
    expect(file.base).toEqual(cloudStructureFromProject(file.manifest));
  });

  it('keeps a deletion on the service: the file never revives it', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    file.base = cloudStructureFromProject(file.manifest);
    const service = structureDocOf(file.manifest);
    entry(service, 'episodes', 'e2').set('deleted', true);
    entry(service, 'documents', 'doc-e2').set('deleted', true);
    file.stored(film, 'structure').state = Y.encodeStateAsUpdate(service);
    const a = await device(file);
    expect(episodeTitles(file.manifest)).toEqual(['Abfahrt']);
    expect(file.contents.has('doc-e2')).toBe(false);
    const read = readCloudStructure(a.structure());
    expect(read?.episodes.find((episode) => episode.id === 'e2')?.deleted).toBe(true);
    expect(read?.documents.find((document) => document.id === 'doc-e2')?.deleted).toBe(true);
  });

  it('with "signedOut" still applies the stored structure and stores the base, fetching nothing', async () => {
    const file = new FakeProjectFile(manifestTitled('A'));
    file.base = cloudStructureFromProject(manifestTitled('A'));
    file.stored(film, 'structure').state = Y.encodeStateAsUpdate(structureDocOf(manifestTitled('C')));
    const a = await device(file, { network: 'signedOut' });
    await vi.advanceTimersByTimeAsync(5000);
    expect(file.manifest.title).toBe('C');
    expect(file.base?.title).toBe('C');
    expect(a.statuses.at(-1)?.state).toBe('signedOut');
    expect([a.cloud.ticket, a.cloud.syncAssets, a.cloud.deleteDocument].map((call) => call.mock.calls.length)).toEqual([0, 0, 0]);
  });
});

describe('while running', () => {
  it('merges a local rename and a service rename of other episodes; only updates from elsewhere apply', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    const a = await device(file);
    await a.rename('e1', 'Abfahrt (neu)');
    expect(entry(a.structure(), 'episodes', 'e1').get('title')).toBe('Abfahrt (neu)');
    await vi.advanceTimersByTimeAsync(1000);
    expect(file.applied).toHaveLength(0);

    fromService(a.structure(), (peer) => entry(peer, 'episodes', 'e2').set('title', 'Tunnel (Dienst)'));
    await vi.advanceTimersByTimeAsync(150);
    expect(file.applied).toHaveLength(1);
    expect(episodeTitles(file.manifest)).toEqual(['Abfahrt (neu)', 'Tunnel (Dienst)']);
    expect(episodeTitles(a.workspace.getState().manifest!)).toEqual(['Abfahrt (neu)', 'Tunnel (Dienst)']);
    expect(file.base).toEqual(cloudStructureFromProject(file.manifest));
  });

  it('applies two service updates 100 ms apart once, 150 ms after the second; an unchanged key skips the back end', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    const a = await device(file);
    fromService(a.structure(), (peer) => peer.getMap('project').set('title', 'Erst'));
    await vi.advanceTimersByTimeAsync(100);
    fromService(a.structure(), (peer) => peer.getMap('project').set('title', 'Dann'));
    await vi.advanceTimersByTimeAsync(149);
    expect(file.applied).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(file.applied.map((input) => input.structure.title)).toEqual(['Dann']);

    // Content of the document that is not structure changes nothing the back end would see.
    fromService(a.structure(), (peer) => peer.getMap('tableReads').set('r1', 'x'));
    await vi.advanceTimersByTimeAsync(150);
    expect(file.applied).toHaveLength(1);
  });

  it.each([
    ['a structure change during a failed pass gets one more pass, which applies it', 'structure', 2, 'Zwei'],
    ['a lasting refusal is tried once more, not in a loop', 'other', 2, 'Nachtzug'],
  ])('%s', async (_name, during, passes, title) => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    const a = await device(file);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    file.failing.applyStructure.push('storage');
    if (during === 'other') file.failing.applyStructure.push('storage', 'storage', 'storage');
    const change = (value: string) =>
      fromService(a.structure(), (peer) => (during === 'structure' ? peer.getMap('project').set('title', value) : peer.getMap('tableReads').set('r', value)));

    let gate = deferred();
    file.applyGate = gate.promise;
    fromService(a.structure(), (peer) => entry(peer, 'episodes', 'e1').set('title', 'Eins'));
    await vi.advanceTimersByTimeAsync(150);
    expect(file.applied).toHaveLength(1);
    change('Zwei');
    await vi.advanceTimersByTimeAsync(150);
    const first = gate;
    gate = deferred();
    file.applyGate = gate.promise;
    first.open();
    await vi.advanceTimersByTimeAsync(149);
    expect(file.applied).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(file.applied).toHaveLength(2);
    change('Drei');
    await vi.advanceTimersByTimeAsync(150);
    gate.open();
    file.applyGate = null;
    await vi.advanceTimersByTimeAsync(2000);
    expect(file.applied).toHaveLength(during === 'structure' ? passes + 1 : passes);
    expect(file.manifest.title).toBe(during === 'structure' ? 'Drei' : title);
  });

  it.each([
    ['after a failed store an equal base is stored', 1, 2],
    ['an equal base is not stored twice', 0, 1],
  ])('%s', async (_name, failures, calls) => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    for (let i = 0; i < failures; i += 1) file.failing.saveCloudBase.push('storage');
    const store = vi.spyOn(file, 'saveCloudBase');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const a = await device(file);
    await vi.advanceTimersByTimeAsync(0);
    // A refresh answers an equal structure as a new object.
    await a.workspace.getState().refresh();
    await vi.advanceTimersByTimeAsync(0);
    expect(store).toHaveBeenCalledTimes(calls);
    expect(file.base).toEqual(cloudStructureFromProject(file.manifest));
    expect(warn.mock.calls.filter(([text]) => text === 'The agreed structure could not be stored.')).toHaveLength(failures);
  });

  it('tombstones a document deleted in the file; without a connection nothing is purged', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    const a = await device(file);
    await a.workspace.getState().changeStructure(() =>
      file.edit((manifest) => {
        for (const season of manifest.seasons) season.episodes = season.episodes.filter((episode) => episode.id !== 'e2');
        manifest.documents = manifest.documents.filter((document) => document.id !== 'doc-e2');
      }),
    );
    expect(entry(a.structure(), 'episodes', 'e2').get('deleted')).toBe(true);
    expect(pendingPurges(a.structure())).toEqual(['doc-e2']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(a.cloud.deleteDocument).not.toHaveBeenCalled();
  });
});

describe('stopping', () => {
  it('waits for a running apply, then releases the documents', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    const a = await device(file);
    const gate = deferred();
    file.applyGate = gate.promise;
    fromService(a.structure(), (peer) => peer.getMap('project').set('title', 'Dann'));
    await vi.advanceTimersByTimeAsync(150);
    let stopped = false;
    const stopping = a.sync.stop().then(() => (stopped = true));
    await vi.advanceTimersByTimeAsync(50);
    expect(stopped).toBe(false);
    gate.open();
    await stopping;
    expect(file.manifest.title).toBe('Dann');
    await vi.advanceTimersByTimeAsync(5000);
    expect(yDocState(file, film, 'structure').doc).toBeNull();
  });

  it('ignores own writes stamped with the mirror origin', async () => {
    const file = new FakeProjectFile(manifestTitled('Nachtzug'));
    const a = await device(file);
    a.structure().transact(() => a.structure().getMap('project').set('title', 'Eigen'), MIRROR_ORIGIN);
    await vi.advanceTimersByTimeAsync(1000);
    expect(file.applied).toHaveLength(0);
  });
});
