import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { acquireYDoc, chatDocName, documentDocNames, flushYDoc, yDocState } from '../documents/documentRegistry';
import { addChatMessage, readChatMessages } from '../project/chat/chatDoc';
import type { ProjectStructure } from '../shell/records';
import { liveScriptLimit, ProjectSync, resweepAfterMs, sweepBatch, type CloudSyncStatus, type ProjectSyncOptions } from './projectSync';
import type { SyncAssetsResult } from './records';
import { cloudStructureFromProject, pendingPurges, readCloudStructure } from './structureDocument';
import { episodeTitles, FakeProjectFile, openWorkspace, scriptJson, seriesManifest, typeInto } from './testing/projectFile';
import { MemoryRelay } from './testing/relay';
import { watchAccess } from './accessWatch';
import '../app/cloud';

const film = '5d2e8f10-3c4b-4a7e-9f61-0b1c2d3e4f50';
const channel = (docName: string) => `${film}/${docName}`;
const noAssets = { uploaded: 0, downloaded: [], missing: [], quotaExceeded: false };
const episodes = [
  { id: 'e1', title: 'Abfahrt' },
  { id: 'e2', title: 'Tunnel' },
];

type Role = 'read' | 'comment' | 'write' | null;

// What the service holds read-only for a role: its own rule, written here apart from the sync's.
const readOnlyFor = (role: Role) => (docName: string) => {
  if (docName.startsWith('chat:')) return false;
  if (docName.startsWith('comments:')) return role === 'read';
  return role === 'read' || role === 'comment';
};

const renameEpisode = (manifest: ProjectStructure, episodeId: string, title: string) => {
  for (const season of manifest.seasons) for (const episode of season.episodes) if (episode.id === episodeId) episode.title = title;
};

const deleteEpisode = (manifest: ProjectStructure, episodeId: string) => {
  const documentId = `doc-${episodeId}`;
  for (const season of manifest.seasons) season.episodes = season.episodes.filter((episode) => episode.id !== episodeId);
  manifest.documents = manifest.documents.filter((document) => document.id !== documentId);
};

const paragraphs = (doc: Y.Doc) => String(doc.getXmlFragment('screenplay').toJSON());

let relay: MemoryRelay;
const running: ProjectSync[] = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  relay = new MemoryRelay();
});
afterEach(async () => {
  await Promise.all(running.splice(0).map((sync) => sync.stop()));
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Enough fake time for every timer of the sync: applies, write-backs, refreshes, images. */
const settle = (ms = 4000) => vi.advanceTimersByTimeAsync(ms);

/**
 * `role` may follow a test's variable; the service holds channels read-only by its own rule for
 * that role unless `serviceReadOnly` says otherwise, and refuses them as `serviceRefused` says.
 * `startAgain` starts another sync on the same file, workspace and link, as the host does.
 */
async function device(
  file: FakeProjectFile,
  role: Role | (() => Role) = null,
  options: Partial<ProjectSyncOptions> = {},
  serviceReadOnly?: (docName: string) => boolean,
  serviceRefused?: (docName: string) => string | null,
) {
  const roleNow = typeof role === 'function' ? role : () => role;
  const link = relay.device({ readOnly: serviceReadOnly ?? ((docName) => readOnlyFor(roleNow())(docName)), ...(serviceRefused ? { refused: serviceRefused } : {}) });
  const workspace = await openWorkspace(file);
  const statuses: CloudSyncStatus[] = [];
  const cloud = {
    ticket: vi.fn(async () => 'ticket'),
    deleteDocument: vi.fn(async ({ documentId }: { projectId: string; documentId: string }) => relay.deleteDocument(channel(`document:${documentId}`))),
    syncAssets: vi.fn(async (_input: { projectId: string; wanted: string[] }): Promise<SyncAssetsResult> => noAssets),
  };
  const startAgain = async () => {
    const sync = new ProjectSync({
      storage: file,
      workspace,
      cloud,
      projectId: film,
      syncUrl: 'memory:',
      network: 'on',
      role: roleNow,
      chat: () => false,
      onStatus: (status) => statuses.push(status),
      channelFactory: link.channelFactory,
      ...options,
    });
    running.push(sync);
    await sync.start();
    return sync;
  };
  const sync = await startAgain();
  const doc = (name: string) => yDocState(file, film, name).doc as Y.Doc;
  const change = (edit: (manifest: ProjectStructure) => void) => workspace.getState().changeStructure(() => file.edit(edit));
  const state = () => statuses.at(-1)?.state;
  return { sync, file, workspace, cloud, statuses, link, doc, change, state, startAgain };
}

type Device = Awaited<ReturnType<typeof device>>;

/**
 * Device A uploads the series; B starts from a copy of A's file, taken once A is in step and has
 * stored everything, with `prepare` run on the copy first.
 */
async function twoDevices(
  role: Role | (() => Role) = null,
  prepare: (b: FakeProjectFile, a: Device) => unknown = () => undefined,
  options: Partial<ProjectSyncOptions> = {},
  serviceReadOnly?: (docName: string) => boolean,
  serviceRefused?: (docName: string) => string | null,
) {
  const a = await device(new FakeProjectFile(seriesManifest(film, 'Nachtzug', episodes)));
  await settle();
  expect(a.state()).toBe('synced');
  for (const name of ['structure', 'project', ...['doc-e1', 'doc-e2'].flatMap(documentDocNames)]) await flushYDoc(a.file, film, name);
  const copy = a.file.copy();
  await prepare(copy, a);
  const b = await device(copy, role, options, serviceReadOnly, serviceRefused);
  await settle();
  return { a, b };
}

describe('two devices joined through the service', () => {
  it('the first sync after an upload writes the whole structure and every script to the service and stores the base', async () => {
    const { a, b } = await twoDevices();
    expect(readCloudStructure(relay.document(channel('structure')))).toEqual(cloudStructureFromProject(a.file.manifest));
    expect(a.file.base).toEqual(cloudStructureFromProject(a.file.manifest));
    // The synchronised document holds nothing but A's own structure, so an apply of it changes nothing.
    for (const input of a.file.applied) expect(input).toEqual({ projectId: film, structure: a.file.base, documents: [] });
    expect(a.file.manifest.seasons).toEqual(seriesManifest(film, 'Nachtzug', episodes).seasons);
    expect(paragraphs(relay.document(channel('document:doc-e1')))).toContain('Abfahrt begins.');
    // Nothing of the upload comes back as a change: the copy applies what it already holds.
    expect(b.file.manifest.seasons).toEqual(a.file.manifest.seasons);
    expect(b.file.saves).toEqual([]);
    expect([a.state(), b.state()]).toEqual(['synced', 'synced']);
  });

  it.each([
    ['a title changed offline while nobody changed it reaches the service', 'B', null, null, 'B'],
    ['a change on the service alone reaches the file', null, 'C', null, 'C'],
    ['a change of the service stored but not yet applied stays against an offline change', 'B', 'C', 'stored', 'C'],
  ])('at start: %s', async (_name, offlineTitle, serviceTitle, stored, expected) => {
    const { a, b } = await twoDevices(null, async (copy, first) => {
      if (offlineTitle !== null) copy.manifest.title = offlineTitle;
      if (serviceTitle === null) return;
      await first.change((manifest) => (manifest.title = serviceTitle));
      // B had received the change and stopped before its apply ran.
      if (stored) Object.assign(copy.stored(film, 'structure'), { state: Y.encodeStateAsUpdate(first.doc('structure')), updates: [] });
    });
    expect([a.file.manifest.title, b.file.manifest.title]).toEqual([expected, expected]);
    expect(readCloudStructure(relay.document(channel('structure')))?.title).toBe(expected);
    expect([a.file.base?.title, b.file.base?.title]).toEqual([expected, expected]);
  });

  it('a title changed in the file during a running sync wins over one that arrived but was not applied yet', async () => {
    const { a, b } = await twoDevices();
    await a.change((manifest) => renameEpisode(manifest, 'e1', 'Von A'));
    await vi.advanceTimersByTimeAsync(50);
    expect(readCloudStructure(b.doc('structure'))?.episodes.find((episode) => episode.id === 'e1')?.title).toBe('Von A');
    await b.change((manifest) => renameEpisode(manifest, 'e1', 'Von B'));
    await settle();
    expect([episodeTitles(a.file.manifest), episodeTitles(b.file.manifest)]).toEqual([
      ['Von B', 'Tunnel'],
      ['Von B', 'Tunnel'],
    ]);
  });

  it("a script added on the other side reaches the file once its channel is in step, and is pending until then", async () => {
    const { a, b } = await twoDevices();
    const warn = vi.spyOn(console, 'warn');
    relay.hold(channel('document:doc-e3'));
    a.file.contents.set('doc-e3', { title: 'Ankunft', revision: 1, contentJson: scriptJson('Ankunft', 'EXT. BAHNSTEIG - NACHT', 'Regen.') });
    await a.change((manifest) => {
      manifest.documents.push({ ...manifest.documents[0]!, id: 'doc-e3', title: 'Ankunft' });
      manifest.seasons[0]!.episodes.push({ id: 'e3', number: 3, title: 'Ankunft', documentId: 'doc-e3' });
    });
    await settle();
    expect(b.file.contents.has('doc-e3')).toBe(false);
    expect(episodeTitles(b.file.manifest)).toEqual(['Abfahrt', 'Tunnel']);
    expect(b.statuses.at(-1)).toMatchObject({ state: 'syncing', pending: 1 });
    // Not in step yet is not unreadable.
    expect(warn).not.toHaveBeenCalled();

    relay.release(channel('document:doc-e3'));
    await settle();
    expect(b.file.contents.get('doc-e3')?.contentJson).toContain('Regen.');
    expect(episodeTitles(b.file.manifest)).toEqual(['Abfahrt', 'Tunnel', 'Ankunft']);
    expect(b.file.applied.at(-1)?.documents.map((document) => document.id)).toEqual(['doc-e3']);
    expect(b.statuses.at(-1)).toMatchObject({ state: 'synced', pending: 0 });
  });

  it('an episode deleted on the service stays deleted though the file renamed it offline', async () => {
    const { a, b } = await twoDevices();
    b.link.online(false);
    await b.change((manifest) => renameEpisode(manifest, 'e2', 'Tunnel (offline)'));
    await a.change((manifest) => deleteEpisode(manifest, 'e2'));
    await settle();
    expect(a.cloud.deleteDocument).toHaveBeenCalledTimes(1);

    b.link.online(true);
    await settle();
    for (const file of [a.file, b.file]) {
      expect(episodeTitles(file.manifest)).toEqual(['Abfahrt']);
      expect(file.contents.has('doc-e2')).toBe(false);
    }
    const service = readCloudStructure(relay.document(channel('structure')));
    expect(service?.episodes.find((episode) => episode.id === 'e2')?.deleted).toBe(true);
    expect(service?.documents.find((document) => document.id === 'doc-e2')?.deleted).toBe(true);
    expect(b.cloud.deleteDocument).not.toHaveBeenCalled();
  });

  it.each([
    ['the deletion succeeds at once', 0],
    ['the first deletion fails and the next structure change tries again', 1],
  ])('a local deletion is tombstoned, closed, deleted on the service and marked purged: %s', async (_name, failures) => {
    // A commenter never purges, so every deletion here is A's.
    const { a, b } = await twoDevices('comment');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    for (let i = 0; i < failures; i += 1) a.cloud.deleteDocument.mockRejectedValueOnce(new Error('offline'));
    await a.change((manifest) => deleteEpisode(manifest, 'e2'));
    await settle();
    expect(relay.has(channel('document:doc-e2'))).toBe(failures > 0);
    expect(pendingPurges(a.doc('structure'))).toEqual(failures > 0 ? ['doc-e2'] : []);
    // Closed at once, whether or not the service has deleted it yet.
    expect([...relay.channels].filter((open) => open.name.endsWith('doc-e2')).map((open) => open.name)).toEqual([]);
    if (failures > 0) {
      expect(warn).toHaveBeenCalledWith('A deleted screenplay is still on the server; next time.', expect.any(Error));
      await a.change((manifest) => (manifest.title = 'Nachtzug II'));
      await settle();
    }
    expect(a.cloud.deleteDocument.mock.calls.map(([input]) => input.documentId)).toEqual(Array(1 + failures).fill('doc-e2'));
    expect(relay.has(channel('document:doc-e2'))).toBe(false);
    expect([pendingPurges(a.doc('structure')), pendingPurges(b.doc('structure'))]).toEqual([[], []]);
    expect(b.file.contents.has('doc-e2')).toBe(false);
  });

  it.each([
    ['read', 0],
    ['comment', 0],
    ['write', 1],
  ] as const)('a member with the role "%s" purges a deletion that is still pending %i times', async (role, deletions) => {
    const { a, b } = await twoDevices(role, (_copy, first) => first.cloud.deleteDocument.mockRejectedValue(new Error('offline')));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await a.change((manifest) => deleteEpisode(manifest, 'e2'));
    await settle();
    expect(b.file.contents.has('doc-e2')).toBe(false);
    expect(b.cloud.deleteDocument).toHaveBeenCalledTimes(deletions);
    expect(pendingPurges(relay.document(channel('structure')))).toEqual(deletions > 0 ? [] : ['doc-e2']);
  });

  it('a reader follows the service and sends nothing of its own file: its channels settle', async () => {
    const { a, b } = await twoDevices('read', (copy) => (copy.manifest.title = 'Lokal'));
    expect(b.file.manifest.title).toBe('Nachtzug');
    await b.change((manifest) => renameEpisode(manifest, 'e1', 'Nur hier'));
    await settle();
    await a.change((manifest) => renameEpisode(manifest, 'e2', 'Vom Autor'));
    await settle();
    expect(relay.refusedUpdates).toEqual([]);
    expect(episodeTitles(a.file.manifest)).toEqual(['Abfahrt', 'Vom Autor']);
    expect(readCloudStructure(relay.document(channel('structure')))?.title).toBe('Nachtzug');
    expect(b.file.manifest.seasons[0]?.episodes.find((episode) => episode.id === 'e2')?.title).toBe('Vom Autor');
    expect(b.statuses.at(-1)).toMatchObject({ state: 'synced', pending: 0 });
  });

  it("writes a script typed on one device into the other's file, never the one its editor has open", async () => {
    const { a, b } = await twoDevices();
    b.workspace.getState().registerSession({ documentId: 'doc-e1', flush: async () => undefined, hasUnsavedChanges: () => false });
    typeInto(a.doc('document:doc-e1'), ' Der Zug hält.');
    typeInto(a.doc('document:doc-e2'), ' Es wird dunkel.');
    await settle();
    expect(paragraphs(b.doc('document:doc-e1'))).toContain('Der Zug hält.');
    expect(b.file.saves.map((save) => save.documentId)).toEqual(['doc-e2']);
    expect(b.file.saves[0]).toMatchObject({ baseRevision: 1, contentVersion: 1, autoSnapshotIntervalMs: 0 });
    expect(b.file.contents.get('doc-e2')?.contentJson).toContain('Es wird dunkel.');
    expect(b.file.contents.get('doc-e1')?.contentJson).not.toContain('Der Zug hält.');
  });

  it.each([
    ['one conflict: saved again on the new revision', ['revision_conflict'], true],
    ['two conflicts: logged and not tried again', ['revision_conflict', 'revision_conflict'], false],
  ] as const)('a write-back meeting %s', async (_name, failures, saved) => {
    const { a, b } = await twoDevices();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    b.file.failing.saveDocument.push(...failures);
    typeInto(a.doc('document:doc-e1'), ' Ein Pfiff.');
    await settle();
    expect(b.file.saves).toHaveLength(2);
    expect(b.file.contents.get('doc-e1')?.contentJson.includes('Ein Pfiff.')).toBe(saved);
    expect(warn.mock.calls.filter(([text]) => text === 'The JSON of a synced screenplay could not be written.')).toHaveLength(saved ? 0 : 1);
  });

  it.each([
    ['once', 1],
    ['for a while', 4],
  ])("writes a script's JSON back only after its shared document is stored, when storing it fails %s", async (_name, failures) => {
    const { a, b } = await twoDevices();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    b.file.failNext('append', 'storage', failures);
    typeInto(a.doc('document:doc-e1'), ' Ein Pfiff.');
    const held: [boolean, boolean][] = [];
    for (let waited = 0; waited < 30_000; waited += 100) {
      await settle(100);
      const stored = paragraphs(b.file.readBack(film, 'document:doc-e1')).includes('Ein Pfiff.');
      held.push([b.file.contents.get('doc-e1')?.contentJson.includes('Ein Pfiff.') ?? false, stored]);
    }
    expect(held.filter(([json, stored]) => json && !stored)).toEqual([]);
    expect(held.at(-1)).toEqual([true, true]);
  });

  it('applies two structure updates 100 ms apart once, 150 ms after the second; an unchanged key skips the back end', async () => {
    const { a, b } = await twoDevices();
    const before = b.file.applied.length;
    await a.change((manifest) => renameEpisode(manifest, 'e1', 'Eins'));
    await vi.advanceTimersByTimeAsync(100);
    await a.change((manifest) => renameEpisode(manifest, 'e2', 'Zwei'));
    await vi.advanceTimersByTimeAsync(149);
    expect(b.file.applied).toHaveLength(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(b.file.applied).toHaveLength(before + 1);
    expect(episodeTitles(b.file.manifest)).toEqual(['Eins', 'Zwei']);

    a.doc('structure').getMap('tableReads').set('r1', 'Probe');
    await settle();
    expect(b.doc('structure').getMap('tableReads').get('r1')).toBe('Probe');
    expect(b.file.applied).toHaveLength(before + 1);
  });

  it('merges offline work on both sides once the connection is back: renames and text in different scenes', async () => {
    const { a, b } = await twoDevices();
    b.link.online(false);
    await settle(100);
    expect(b.state()).toBe('offline');
    await a.change((manifest) => renameEpisode(manifest, 'e1', 'Abfahrt (A)'));
    await b.change((manifest) => renameEpisode(manifest, 'e2', 'Tunnel (B)'));
    typeInto(a.doc('document:doc-e1'), ' Von A.');
    const fragment = b.doc('document:doc-e1').getXmlFragment('screenplay');
    ((fragment.get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'B: ');
    await settle();

    b.link.online(true);
    await settle();
    for (const device of [a, b]) {
      expect(episodeTitles(device.file.manifest)).toEqual(['Abfahrt (A)', 'Tunnel (B)']);
      expect(paragraphs(device.doc('document:doc-e1'))).toMatch(/B: INT\. ROOM - DAY.*Von A\./s);
    }
    // Each side wrote the other's text into its file.
    expect(a.file.contents.get('doc-e1')?.contentJson).toContain('B: INT. ROOM - DAY');
    expect(b.file.contents.get('doc-e1')?.contentJson).toContain('Von A.');
    expect([a.state(), b.state()]).toEqual(['synced', 'synced']);
  });
});

describe('the chat', () => {
  const chat = chatDocName(film);
  it.each([
    ['before the chat channel’s first sync', (_link: { online(up: boolean): void }) => (relay.hold(channel(chat)), () => relay.release(channel(chat)))],
    ['while offline', (link: { online(up: boolean): void }) => (link.online(false), () => link.online(true))],
  ])('a message written %s reaches the service and the file', async (_name, cut) => {
    const file = new FakeProjectFile(seriesManifest(film, 'Nachtzug', episodes));
    // The panel holds the chat document before the sync opens its channel.
    const release = acquireYDoc(file, film, chat, () => undefined);
    await settle(10);
    const link = relay.device();
    const restore = cut(link);
    const sync = new ProjectSync({ storage: file, workspace: await openWorkspace(file), cloud: { ticket: vi.fn(async () => 'ticket'), deleteDocument: vi.fn(), syncAssets: vi.fn(async () => noAssets) }, projectId: film, syncUrl: 'memory:', network: 'on', role: () => 'write', chat: () => true, onStatus: () => undefined, channelFactory: link.channelFactory });
    running.push(sync);
    await sync.start();
    await settle(100);
    addChatMessage(yDocState(file, film, chat).doc!, { id: 'm1', authorId: 'ana', author: 'Ana', text: 'Drehbeginn', createdAt: 1, mentions: [] });
    await settle();
    expect(readChatMessages(relay.document(channel(chat)))).toEqual([]);
    restore();
    await settle();
    expect(readChatMessages(relay.document(channel(chat))).map((message) => message.text)).toEqual(['Drehbeginn']);
    await flushYDoc(file, film, chat);
    const stored = await file.loadYDoc(film, chat);
    const back = new Y.Doc();
    for (const update of [...(stored.state ? [stored.state] : []), ...stored.updates]) Y.applyUpdate(back, update);
    expect(readChatMessages(back).map((message) => message.text)).toEqual(['Drehbeginn']);
    release();
  });
});

describe('a chat the service refused', () => {
  const chat = chatDocName(film);
  const say = (file: FakeProjectFile, id: string, text: string) =>
    addChatMessage(yDocState(file, film, chat).doc!, { id, authorId: 'ana', author: 'Ana', text, createdAt: 1, mentions: [] });
  const onService = () => readChatMessages(relay.document(channel(chat))).map((message) => message.text);

  // How access comes back without a new sync: the host reads the role again after the service
  // closed the channels, or the connection is lost and back.
  it.each([
    ['refused, let in again, the role read again', 'forbidden', (b: Device) => (b.link.closeChannels(), b.sync.roleChanged())],
    ['refused, let in again, the connection back', 'forbidden', (b: Device) => (b.link.online(false), settle(7000).then(() => b.link.online(true)))],
    ['deleted, the role read again', 'deleted', (b: Device) => (b.link.closeChannels(), b.sync.roleChanged())],
  ] as const)('%s', async (_name, reason, comeBack) => {
    const refusal = { chat: reason as string | null };
    const file = new FakeProjectFile(seriesManifest(film, 'Nachtzug', episodes));
    // The panel holds the chat document all along.
    const release = acquireYDoc(file, film, chat, () => undefined);
    const b = await device(file, 'write', { chat: () => true }, undefined, (docName) => (docName === chat ? refusal.chat : null));
    await settle();
    say(file, 'm1', 'Während gesperrt');
    await settle();
    expect(onService()).toEqual([]);

    if (reason === 'forbidden') refusal.chat = null;
    await comeBack(b);
    await settle();
    say(file, 'm2', 'Wieder dabei');
    await settle();
    if (reason === 'deleted') {
      expect(onService()).toEqual([]);
      expect(relay.authorisations.filter((entry) => entry.channel === channel(chat)).map((entry) => entry.outcome)).toEqual(['refused']);
    } else {
      expect(onService()).toEqual(['Während gesperrt', 'Wieder dabei']);
    }
    expect(b.state()).toBe('synced');
    release();
  });
});

describe('what the role may not write', () => {
  const fileText = async (device: Device, docName: string) => {
    await flushYDoc(device.file, film, docName);
    return paragraphs(device.file.readBack(film, docName));
  };
  const note = (doc: Y.Doc) => doc.getMap('notes').get('b');

  it.each([
    ['read', 'holds it read-only', undefined],
    ['read', 'wrongly grants write', (): boolean => false],
    ['comment', 'holds it read-only', undefined],
    ['comment', 'wrongly grants write', (): boolean => false],
  ] as const)('a "%s" member whose service %s sends none of its own changes and keeps none of them', async (role, _service, serviceReadOnly) => {
    const { a, b } = await twoDevices(role, undefined, {}, serviceReadOnly);
    typeInto(b.doc('document:doc-e1'), ' B tippt.');
    b.doc('project').getMap('notes').set('b', 'von B');
    b.doc('comments:doc-e1').getMap('notes').set('b', 'Anmerkung');
    await settle();
    for (const doc of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1'), b.doc('document:doc-e1')]) {
      expect(paragraphs(doc)).not.toContain('B tippt.');
    }
    expect(await fileText(b, 'document:doc-e1')).not.toContain('B tippt.');
    expect([note(relay.document(channel('project'))), note(a.doc('project')), note(b.doc('project'))]).toEqual([undefined, undefined, undefined]);
    // A commenter's comments are its own to write.
    const comment = role === 'comment' ? 'Anmerkung' : undefined;
    expect([note(relay.document(channel('comments:doc-e1'))), note(a.doc('comments:doc-e1')), note(b.doc('comments:doc-e1'))]).toEqual([comment, comment, comment]);
    // Not even sent: the service holds nothing written by B's documents.
    for (const docName of ['document:doc-e1', 'project']) {
      expect(Y.decodeStateVector(Y.encodeStateVector(relay.document(channel(docName)))).has(b.doc(docName).clientID)).toBe(false);
    }
    expect(relay.refusedUpdates).toEqual([]);
    expect(b.statuses.at(-1)).toEqual({ state: 'synced', pending: 0, quotaExceeded: false });
  });

  it('a member whose role rises again sends its next changes, after the ones it took back', async () => {
    let role: Role = 'read';
    const { a, b } = await twoDevices(() => role, undefined, {}, () => false);
    typeInto(b.doc('document:doc-e1'), ' Nicht.');
    await settle();
    role = 'write';
    b.sync.roleChanged();
    typeInto(b.doc('document:doc-e1'), ' Jetzt.');
    await settle();
    for (const doc of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1')]) {
      expect(paragraphs(doc)).toContain('Jetzt.');
      expect(paragraphs(doc)).not.toContain('Nicht.');
    }
  });

  it('a writer lowered to "read" while open: the service closes its channels, it reads the role again; what it typed before it knew waits, nothing typed from then on stays', async () => {
    let serviceRole: Role = 'write';
    let role: Role = 'write';
    let b: Device | null = null;
    // As the host does: the role read again from the service whenever the sync says it may have changed.
    const onReauthenticated = vi.fn(() => {
      role = serviceRole;
      b?.sync.roleChanged();
    });
    const pair = await twoDevices(() => role, undefined, { onReauthenticated }, (docName) => readOnlyFor(serviceRole)(docName));
    const a = pair.a;
    b = pair.b;
    typeInto(b.doc('document:doc-e1'), ' Vorher.');
    await settle();
    expect(paragraphs(a.doc('document:doc-e1'))).toContain('Vorher.');
    expect(onReauthenticated).not.toHaveBeenCalled();

    serviceRole = 'read';
    b.link.closeChannels();
    // Typed before the device knows: the service no longer takes it, and it waits on this device.
    typeInto(b.doc('document:doc-e1'), ' Dazwischen.');
    await settle();
    expect(role).toBe('read');
    typeInto(b.doc('document:doc-e1'), ' Danach.');
    b.doc('structure').getMap('tableReads').set('r1', 'Probe');
    await settle();

    for (const doc of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1')]) {
      expect(paragraphs(doc)).toContain('Vorher.');
      expect(paragraphs(doc)).not.toMatch(/Dazwischen|Danach/);
    }
    expect(paragraphs(b.doc('document:doc-e1'))).toContain('Vorher. Dazwischen.');
    expect(paragraphs(b.doc('document:doc-e1'))).not.toContain('Danach');
    expect(await fileText(b, 'document:doc-e1')).toContain('Vorher. Dazwischen.');
    expect(await fileText(b, 'document:doc-e1')).not.toContain('Danach');
    expect([a.doc('structure'), b.doc('structure')].map((doc) => doc.getMap('tableReads').get('r1'))).toEqual([undefined, undefined]);
    // The service lacks a word this device shows: not in step.
    expect(b.statuses.at(-1)).toMatchObject({ state: 'syncing', pending: 1 });

    // A's edits still reach B, and back to "write" B's own do again, the one that waited first.
    typeInto(a.doc('document:doc-e1'), ' Von A.');
    await settle();
    expect(paragraphs(b.doc('document:doc-e1'))).toContain('Von A.');
    serviceRole = 'write';
    b.link.closeChannels();
    await settle();
    expect(role).toBe('write');
    typeInto(b.doc('document:doc-e1'), ' Wieder B.');
    await settle();
    // Each word once, in every copy alike (which of two words typed at one place comes first is Yjs's choice).
    const copies = [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1'), b.doc('document:doc-e1')].map(paragraphs);
    expect(new Set(copies).size).toBe(1);
    for (const word of ['Vorher.', 'Dazwischen.', 'Von A.', 'Wieder B.']) expect(copies[0]!.split(word)).toHaveLength(2);
    expect([a.state(), b.state()]).toEqual(['synced', 'synced']);
  });
});

describe('a channel held read-only again while the role is read anew', () => {
  it.each([
    ['lowered to "read"', 'read', false],
    ['its storage full', 'write', true],
  ] as const)('%s: "storage full" shows only once the role came back and still allows writing', async (_name, next, full) => {
    const access: { role: Role; full: boolean } = { role: 'write', full: false };
    let role: Role = 'write';
    let b: Device | null = null;
    // As the host does: the overview answers a while later, and the promise tells when.
    const onReauthenticated = () =>
      new Promise<void>((done) =>
        setTimeout(() => {
          role = access.role;
          b?.sync.roleChanged();
          done();
        }, 150),
      );
    const pair = await twoDevices(() => role, undefined, { onReauthenticated }, (docName) => access.full || readOnlyFor(access.role)(docName));
    b = pair.b;
    expect(b.state()).toBe('synced');
    const before = b.statuses.length;
    access.role = next;
    access.full = full;
    b.link.closeChannels();
    await settle(1000);
    const states = b.statuses.slice(before).map((status) => status.state);
    expect(states.includes('readOnly')).toBe(full);
    expect(b.state()).toBe(full ? 'readOnly' : 'synced');
    expect(role).toBe(next);
  });
});

describe('cut off from the project and let in again', () => {
  const watches: (() => void)[] = [];
  afterEach(() => {
    for (const stop of watches.splice(0)) stop();
  });
  const texts = (doc: Y.Doc) => doc.getXmlFragment('screenplay').toArray().map((element) => (element as Y.XmlElement).toArray().join(''));
  const stored = async (device: Device, docName: string) => {
    await flushYDoc(device.file, film, docName);
    return device.file.readBack(film, docName);
  };

  /**
   * B writes in the team until the test changes `access`, the service's side of it. B's host is
   * played as the real one works: the role read again whenever the sync asks, and once a sync is
   * cut off, the service asked until it grants access, then a new sync on the same device.
   */
  /** Action lines with the ids line1, line2, …, as the owner writes them. */
  const actionLines = (words: readonly string[]) =>
    words.map((text, at) => {
      const element = new Y.XmlElement('action');
      element.setAttribute('id', `line${at + 1}`);
      element.insert(0, [new Y.XmlText(text)]);
      return element;
    });

  async function cutOffPair(extra: Partial<ProjectSyncOptions> = {}) {
    const access: { role: Role | 'removed'; gone: boolean } = { role: 'write', gone: false };
    const serviceRole = (): Role => (access.gone || access.role === 'removed' ? null : access.role);
    let role: Role = 'write';
    const statuses: CloudSyncStatus[] = [];
    const host = { current: null as ProjectSync | null, joins: 0, watching: false, stopWatch: () => undefined as void };
    let b: Device | null = null;
    const onStatus = (status: CloudSyncStatus) => {
      statuses.push(status);
      if (status.state !== 'denied' || host.watching) return;
      host.watching = true;
      host.stopWatch = watchAccess({
        ask: async () => serviceRole(),
        onAccess: (granted) => {
          host.watching = false;
          role = granted;
          host.joins += 1;
          void host.current!.stop().then(async () => (host.current = await b!.startAgain()));
        },
        focusTarget: null,
      });
    };
    const onReauthenticated = () => {
      role = serviceRole();
      host.current?.roleChanged();
    };
    const pair = await twoDevices(
      () => role,
      undefined,
      { onStatus, onReauthenticated, ...extra },
      (docName) => readOnlyFor(serviceRole())(docName),
      () => (access.gone ? 'unknown-document' : access.role === 'removed' ? 'forbidden' : null),
    );
    b = pair.b;
    host.current = pair.b.sync;
    const state = () => statuses.at(-1)?.state;
    return { ...pair, access, host, statuses, state, role: () => role };
  }

  it.each([
    ['added back as "write"', 'write', false],
    ['added back as "write" after the service restarted meanwhile', 'write', true],
    ['added back as "read"', 'read', false],
    ['kept out: the project was deleted', 'gone', false],
  ] as const)('%s', async (_name, back, restart) => {
    const { a, b, access, host, state, role, statuses } = await cutOffPair();
    watches.push(() => host.stopWatch());
    expect(state()).toBe('synced');
    access.role = 'removed';
    b.link.closeChannels();
    await settle();
    expect(state()).toBe('denied');

    // While B is cut off it goes on writing; a member of the team rewrites a heading, adds an
    // element and deletes another.
    typeInto(b.doc('document:doc-e1'), ' BGONE1');
    ((b.doc('document:doc-e2').getXmlFragment('screenplay').get(1) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'B: ');
    const rewritten = a.doc('document:doc-e1').getXmlFragment('screenplay');
    const heading = (rewritten.get(0) as Y.XmlElement).get(0) as Y.XmlText;
    heading.delete(0, heading.length);
    heading.insert(0, 'EXT. BAHNHOF - NACHT');
    const added = new Y.XmlElement('action');
    added.insert(0, [new Y.XmlText('Ein Zug fährt ein.')]);
    rewritten.insert(1, [added]);
    a.doc('document:doc-e2').getXmlFragment('screenplay').delete(0, 1);
    if (restart) relay.restart();
    await settle();
    // Nothing of it is lost while B is cut off: its file holds what it typed.
    expect(texts(await stored(b, 'document:doc-e1'))).toEqual(['INT. ROOM - DAY', 'Abfahrt begins. BGONE1']);

    if (back === 'gone') access.gone = true;
    else access.role = back;
    await settle(10_000);

    const shared = [['EXT. BAHNHOF - NACHT', 'Ein Zug fährt ein.', 'Abfahrt begins.'], ['Tunnel begins.']];
    if (back === 'gone') {
      await settle(60_000);
      expect([state(), host.joins]).toEqual(['denied', 0]);
      expect([texts(b.doc('document:doc-e1')), texts(b.doc('document:doc-e2'))]).toEqual([['INT. ROOM - DAY', 'Abfahrt begins. BGONE1'], ['INT. ROOM - DAY', 'B: Tunnel begins.']]);
      return;
    }
    // A reader's words the service lacks are not in step: the two scripts it wrote in stay to go.
    expect([state(), host.joins, role()]).toEqual([back === 'read' ? 'syncing' : 'synced', 1, back]);
    if (back === 'read') {
      expect(statuses.at(-1)?.pending).toBe(2);
      // A reader sees what the team wrote; its own words stay on this device and go nowhere.
      expect(texts(b.doc('document:doc-e1'))).toEqual(['EXT. BAHNHOF - NACHT', 'Ein Zug fährt ein.', 'Abfahrt begins. BGONE1']);
      for (const doc of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1')]) expect(texts(doc)).toEqual(shared[0]);
      expect(texts(await stored(b, 'document:doc-e1'))).toEqual(['EXT. BAHNHOF - NACHT', 'Ein Zug fährt ein.', 'Abfahrt begins. BGONE1']);
      // Made "write" again, the service closes its channels and the reader's words go out.
      access.role = 'write';
      b.link.closeChannels();
      await settle();
      expect([state(), role()]).toEqual(['synced', 'write']);
    }
    // In step again, each word where its writer put it, once, in every copy and in both files.
    const merged = [['EXT. BAHNHOF - NACHT', 'Ein Zug fährt ein.', 'Abfahrt begins. BGONE1'], ['B: Tunnel begins.']];
    for (const doc of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1'), b.doc('document:doc-e1'), await stored(b, 'document:doc-e1')]) {
      expect(texts(doc)).toEqual(merged[0]);
    }
    for (const doc of [relay.document(channel('document:doc-e2')), a.doc('document:doc-e2'), b.doc('document:doc-e2')]) expect(texts(doc)).toEqual(merged[1]);
    expect(a.file.contents.get('doc-e1')?.contentJson).toContain('BGONE1');
    expect(b.file.contents.get('doc-e1')?.contentJson).toContain('BAHNHOF');
    // And from then on B's words reach A as before.
    typeInto(b.doc('document:doc-e1'), ' BACK2');
    await settle();
    expect(texts(a.doc('document:doc-e1')).at(-1)).toBe('Abfahrt begins. BGONE1 BACK2');
  });

  describe('a change made while "write" and not yet taken by the service when the role drops to "read"', () => {
    type Lines = Y.XmlFragment;
    const text = (lines: Lines, at: number) => (lines.get(at) as Y.XmlElement).get(0) as Y.XmlText;
    const ids = (doc: Y.Doc) => doc.getXmlFragment('screenplay').toArray().map((element) => (element as Y.XmlElement).getAttribute('id'));
    // What B does as the editor's binding writes it: elements deleted whole, text cut and joined.
    const changes = {
      'a whole line deleted': (lines: Lines) => lines.delete(3, 1),
      'part of a line deleted': (lines: Lines) => text(lines, 3).delete(1, 3),
      'three lines across a group edge': (lines: Lines) => {
        // From "Ei|ns." to "Dr|ei.": the first keeps its start and takes the last one's rest.
        text(lines, 2).delete(2, 3);
        text(lines, 2).insert(2, 'ei.');
        lines.delete(3, 2);
      },
      'a line retyped': (lines: Lines) => {
        // A new type is a new element of the same id, the text carried over.
        const retyped = new Y.XmlElement('character');
        retyped.setAttribute('id', 'line2');
        retyped.insert(0, [new Y.XmlText('ZWEI.')]);
        lines.delete(3, 1);
        lines.insert(3, [retyped]);
      },
    } as const;
    const after = {
      'a whole line deleted': ['Eins.', 'Drei.', 'Vier.'],
      'part of a line deleted': ['Eins.', 'Z.', 'Drei.', 'Vier.'],
      'three lines across a group edge': ['Eiei.', 'Vier.'],
      'a line retyped': ['Eins.', 'ZWEI.', 'Drei.', 'Vier.'],
    } as const;
    // What A does meanwhile: "Zwei." is the line each of B's changes touches, "Vier." one none does.
    const owners = {
      'A does nothing': null,
      'A types into the line': (lines: Lines) => text(lines, 3).insert(5, ' A1'),
      'A types into another line': (lines: Lines) => text(lines, 5).insert(5, ' A1'),
    } as const;

    /** B's lines after its change, with A's words where they show, and the line A typed into back once that is known. */
    const shown = (change: keyof typeof changes, owner: keyof typeof owners, back: boolean) => {
      const kept: string[] = after[change].map((line) => (owner === 'A types into another line' && line === 'Vier.' ? 'Vier. A1' : owner === 'A types into the line' && line === 'Z.' ? 'Z. A1' : line));
      if (back && owner === 'A types into the line' && change !== 'part of a line deleted') kept.splice(1, 0, 'Zwei. A1');
      // Back next to the retyped one, whose place Yjs orders by writer: compared in order of text.
      if (change === 'a line retyped' && back) kept.sort();
      return kept;
    };

    const cases = (Object.keys(changes) as (keyof typeof changes)[]).flatMap((change) =>
      (Object.keys(owners) as (keyof typeof owners)[]).flatMap((owner) => (['made "write" again', 'removed, then added back as "write"'] as const).map((end) => [change, owner, end] as const)),
    );

    it.each(cases)('%s, %s, %s: every word of both stays, each line once, and every copy agrees', async (change, owner, end) => {
      const restored: [string, number][] = [];
      const { a, b, access, host, statuses, state, role } = await cutOffPair({ onRestored: (docName, lines) => restored.push([docName, lines]) });
      watches.push(() => host.stopWatch());
      // B's editor holds the script open all along.
      watches.push(acquireYDoc(b.file, film, 'document:doc-e1', () => undefined));
      const lines = a.doc('document:doc-e1').getXmlFragment('screenplay');
      lines.push(actionLines(['Eins.', 'Zwei.', 'Drei.', 'Vier.']));
      await settle();
      const script = b.doc('document:doc-e1');
      expect(texts(script).slice(2)).toEqual(['Eins.', 'Zwei.', 'Drei.', 'Vier.']);

      // A lowers B to "read"; B's change goes out before it knows, and the service no longer takes it.
      access.role = 'read';
      b.link.closeChannels();
      changes[change](script.getXmlFragment('screenplay'));
      await settle();
      expect(role()).toBe('read');
      owners[owner]?.(lines);
      await settle();
      // B shows what it did, and is not in step while the service lacks it; a line A changed
      // that B's change removed shows again at once, as A left it (the file stores what the
      // service sent alone).
      const inOrder = (lines: string[]) => (change === 'a line retyped' ? [...lines].sort() : lines);
      expect(inOrder(texts(script).slice(2))).toEqual(shown(change, owner, true));
      expect(texts(await stored(b, 'document:doc-e1')).slice(2)).toEqual(shown(change, owner, false));
      expect(state()).toBe('syncing');
      expect(texts(relay.document(channel('document:doc-e1')))).toEqual(texts(a.doc('document:doc-e1')));

      if (end === 'made "write" again') {
        access.role = 'write';
        b.link.closeChannels();
      } else {
        access.role = 'removed';
        b.link.closeChannels();
        await settle();
        expect(state()).toBe('denied');
        expect(inOrder(texts(script).slice(2))).toEqual(shown(change, owner, true));
        access.role = 'write';
      }
      await settle(10_000);
      expect([state(), role()]).toEqual(['synced', 'write']);

      // B's change stands, but a line A changed meanwhile is not deleted: it stays as A left it.
      const expected = shown(change, owner, true);
      const copies = [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1'), script, await stored(b, 'document:doc-e1')];
      for (const copy of copies) expect(change === 'a line retyped' ? texts(copy).slice(2).sort() : texts(copy).slice(2)).toEqual(expected);
      for (const copy of copies) expect(ids(copy).filter((id, at) => ids(copy).indexOf(id) !== at)).toEqual([]);
      expect(restored).toEqual(expected.includes('Zwei. A1') ? [['document:doc-e1', 1]] : []);
      // Never in step while the service lacked a line B showed.
      expect(statuses.some((status) => status.state === 'synced' && status !== statuses.at(-1) && texts(relay.document(channel('document:doc-e1'))).join() !== texts(script).join())).toBe(false);
    });
  });

  describe('a line deleted while the service cannot take it, which the owner types into meanwhile', () => {
    const roads = {
      'cut off, added back as "write"': { away: 'removed', back: ['write'] },
      'cut off, added back as "read", later "write"': { away: 'removed', back: ['read', 'write'] },
      'offline, and back': { away: 'offline', back: ['online'] },
      'offline while the service restarted, and back': { away: 'restart', back: ['online'] },
      'lowered to "read" while offline, back, later "write"': { away: 'offline', back: ['read', 'write'] },
    } as const;
    const cases = (Object.keys(roads) as (keyof typeof roads)[]).flatMap((road) => [[road, 'the line'] as const, [road, 'another line'] as const]);

    it.each(cases)('%s, the owner typing into %s: a line the owner changed stays with the words, B is told; else it goes', async (road, into) => {
      const restored: [string, number][] = [];
      const { a, b, access, host, state, role, statuses } = await cutOffPair({ onRestored: (docName, lines) => restored.push([docName, lines]) });
      watches.push(() => host.stopWatch());
      // B's editor holds the script open all along.
      watches.push(acquireYDoc(b.file, film, 'document:doc-e1', () => undefined));
      const owned = a.doc('document:doc-e1').getXmlFragment('screenplay');
      owned.push(actionLines(['Eins.', 'Zwei.', 'Drei.', 'Vier.']));
      await settle();
      const script = b.doc('document:doc-e1');
      expect(texts(script).slice(2)).toEqual(['Eins.', 'Zwei.', 'Drei.', 'Vier.']);

      const { away, back } = roads[road];
      if (away === 'removed') {
        access.role = 'removed';
        b.link.closeChannels();
      } else {
        b.link.online(false);
        if (away === 'restart') relay.restart();
      }
      await settle();
      expect(state()).toBe(away === 'removed' ? 'denied' : 'offline');
      // B deletes "Zwei." where nobody can take it; the owner types into it (or into "Vier.").
      script.getXmlFragment('screenplay').delete(3, 1);
      ((owned.get(into === 'the line' ? 3 : 5) as Y.XmlElement).get(0) as Y.XmlText).insert(5, ' A1');
      await settle();
      expect(texts(relay.document(channel('document:doc-e1'))).slice(2)).toEqual(into === 'the line' ? ['Eins.', 'Zwei. A1', 'Drei.', 'Vier.'] : ['Eins.', 'Zwei.', 'Drei.', 'Vier. A1']);

      for (const step of back) {
        if (step === 'online') b.link.online(true);
        else {
          access.role = step;
          if (away !== 'removed' || step === 'write') b.link.closeChannels();
          if (away === 'offline' && step === 'read') b.link.online(true);
        }
        await settle(10_000);
        if (step === 'read') {
          // A reader's deletion waits on this device, not on the service, not in step; the line
          // the owner changed shows as the owner types on, live.
          expect([state(), role()]).toEqual(['syncing', 'read']);
          expect(texts(script).slice(2)).toEqual(into === 'the line' ? ['Eins.', 'Zwei. A1', 'Drei.', 'Vier.'] : ['Eins.', 'Drei.', 'Vier. A1']);
          ((owned.get(into === 'the line' ? 3 : 5) as Y.XmlElement).get(0) as Y.XmlText).insert(8, ' A2');
          await settle();
          expect(texts(script).slice(2)).toEqual(into === 'the line' ? ['Eins.', 'Zwei. A1 A2', 'Drei.', 'Vier.'] : ['Eins.', 'Drei.', 'Vier. A1 A2']);
        }
      }
      expect(state()).toBe('synced');
      const typedOn = (back as readonly string[]).includes('read') ? ' A2' : '';
      const expected = into === 'the line' ? ['Eins.', `Zwei. A1${typedOn}`, 'Drei.', 'Vier.'] : ['Eins.', 'Drei.', `Vier. A1${typedOn}`];
      for (const copy of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1'), script, await stored(b, 'document:doc-e1')]) expect(texts(copy).slice(2)).toEqual(expected);
      expect(restored).toEqual(into === 'the line' ? [['document:doc-e1', 1]] : []);
      // Held read-only only by a lower role, never "storage full", not even before the role is read again.
      expect(statuses.map((status) => status.state)).not.toContain('readOnly');
    });

    it.each([
      ['started again offline, then online', 'the line', false],
      ['started again offline, then online', 'another line', false],
      ['started again online', 'the line', true],
      ['started again online', 'another line', true],
    ] as const)('offline, quit and %s, the owner typing into %s: a line the owner changed stays with the words, B is told; else it goes', async (_road, into, startOnline) => {
      const restored: [string, number][] = [];
      const { a, b, host, state } = await cutOffPair({ onRestored: (docName, lines) => restored.push([docName, lines]) });
      watches.push(() => host.stopWatch());
      let editor = acquireYDoc(b.file, film, 'document:doc-e1', () => undefined);
      watches.push(() => editor());
      const owned = a.doc('document:doc-e1').getXmlFragment('screenplay');
      owned.push(actionLines(['Eins.', 'Zwei.', 'Drei.', 'Vier.']));
      await settle();
      const script = b.doc('document:doc-e1');
      expect(texts(script).slice(2)).toEqual(['Eins.', 'Zwei.', 'Drei.', 'Vier.']);

      b.link.online(false);
      await settle();
      expect(state()).toBe('offline');
      script.getXmlFragment('screenplay').delete(3, 1);
      ((owned.get(into === 'the line' ? 3 : 5) as Y.XmlElement).get(0) as Y.XmlText).insert(5, ' A1');
      await settle();

      // B quits: the sync stops and the editor lets the script go; the program starts anew from
      // the file, the editor holding the script again.
      await host.current!.stop();
      editor();
      await settle();
      if (startOnline) b.link.online(true);
      editor = acquireYDoc(b.file, film, 'document:doc-e1', () => undefined);
      host.current = await b.startAgain();
      await settle();
      const reopened = b.doc('document:doc-e1');
      expect(reopened).not.toBe(script);
      if (!startOnline) {
        // Read back from the file: the deletion, which no channel of this run made.
        expect(texts(reopened).slice(2)).toEqual(['Eins.', 'Drei.', 'Vier.']);
        b.link.online(true);
      }
      await settle(10_000);

      expect(state()).toBe('synced');
      const expected = into === 'the line' ? ['Eins.', 'Zwei. A1', 'Drei.', 'Vier.'] : ['Eins.', 'Drei.', 'Vier. A1'];
      for (const copy of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1'), reopened, await stored(b, 'document:doc-e1')]) expect(texts(copy).slice(2)).toEqual(expected);
      expect(restored).toEqual(into === 'the line' ? [['document:doc-e1', 1]] : []);
    });

    const converse = (Object.keys(roads) as (keyof typeof roads)[]).filter((road) => !(roads[road].back as readonly string[]).includes('read'));
    it.each(converse)('%s, the owner deleting the line B typed into meanwhile: the line stays with B\'s words, B is told', async (road) => {
      const restored: [string, number][] = [];
      const { a, b, access, host, state } = await cutOffPair({ onRestored: (docName, lines) => restored.push([docName, lines]) });
      watches.push(() => host.stopWatch());
      watches.push(acquireYDoc(b.file, film, 'document:doc-e1', () => undefined));
      const owned = a.doc('document:doc-e1').getXmlFragment('screenplay');
      owned.push(actionLines(['Eins.', 'Zwei.', 'Drei.']));
      await settle();
      const script = b.doc('document:doc-e1');
      expect(texts(script).slice(2)).toEqual(['Eins.', 'Zwei.', 'Drei.']);

      const { away, back } = roads[road];
      if (away === 'removed') {
        access.role = 'removed';
        b.link.closeChannels();
      } else {
        b.link.online(false);
        if (away === 'restart') relay.restart();
      }
      await settle();
      // B types into "Zwei." where nobody can take it; the owner deletes that line.
      ((script.getXmlFragment('screenplay').get(3) as Y.XmlElement).get(0) as Y.XmlText).insert(5, ' LOST2');
      owned.delete(3, 1);
      await settle();
      expect(texts(relay.document(channel('document:doc-e1'))).slice(2)).toEqual(['Eins.', 'Drei.']);
      expect(texts(await stored(b, 'document:doc-e1')).slice(2)).toEqual(['Eins.', 'Zwei. LOST2', 'Drei.']);

      for (const step of back) {
        if (step === 'online') b.link.online(true);
        else {
          access.role = step;
          b.link.closeChannels();
        }
        await settle(10_000);
      }
      expect(state()).toBe('synced');
      for (const copy of [relay.document(channel('document:doc-e1')), a.doc('document:doc-e1'), script, await stored(b, 'document:doc-e1')]) {
        expect(texts(copy).slice(2)).toEqual(['Eins.', 'Zwei. LOST2', 'Drei.']);
      }
      expect(restored).toEqual([['document:doc-e1', 1]]);
    });
  });

  it("stores what a reader's documents take in once it is cut off, though its role was not read again", async () => {
    let refused = false;
    const { b } = await twoDevices('read', undefined, {}, undefined, () => (refused ? 'forbidden' : null));
    b.doc('project').getMap('notes').set('kept', 'nicht gesendet');
    await settle();
    expect((await stored(b, 'project')).getMap('notes').get('kept')).toBeUndefined();
    refused = true;
    b.link.closeChannels();
    await settle();
    expect(b.state()).toBe('denied');
    b.doc('project').getMap('notes').set('after', 'auf diesem Gerät');
    await settle();
    expect((await stored(b, 'project')).getMap('notes').get('after')).toBe('auf diesem Gerät');
  });
});

describe('a series with more scripts than are kept live', () => {
  const many = Array.from({ length: liveScriptLimit + 6 }, (_, at) => ({ id: `e${at + 1}`, title: `Folge ${at + 1}` }));
  const scriptChannels = (documentId?: string) =>
    [...relay.channels].filter((open) => (documentId ? open.name === channel(`document:${documentId}`) : open.name.includes('/document:'))).length;

  it("sweeps the scripts onto the service a few at a time, keeps only the editor's on a channel, and fetches what others typed at the next sweep", async () => {
    // The most script channels open at once, seen as each one opens.
    let peak = 0;
    const add = relay.channels.add.bind(relay.channels);
    relay.channels.add = (opened) => {
      add(opened);
      peak = Math.max(peak, scriptChannels());
      return relay.channels;
    };
    const a = await device(new FakeProjectFile(seriesManifest(film, 'Nachtzug', many)));
    await settle();
    expect(a.state()).toBe('synced');
    expect(peak).toBeGreaterThan(0);
    expect(peak).toBeLessThanOrEqual(sweepBatch);
    expect(many.filter((episode) => !paragraphs(relay.document(channel(`document:doc-${episode.id}`))).includes(episode.title))).toEqual([]);
    expect(scriptChannels()).toBe(0);

    a.workspace.getState().registerSession({ documentId: 'doc-e3', flush: async () => undefined, hasUnsavedChanges: () => false });
    await settle(500);
    expect([scriptChannels('doc-e3'), scriptChannels()]).toEqual([1, 1]);

    // Typed on another device into a script that is not open here, and an image put into another.
    typeInto(relay.document(channel('document:doc-e5')), ' Ein Pfiff.');
    const image = 'ab'.repeat(32);
    typeInto(relay.document(channel('document:doc-e9')), ` ${image} `);
    await settle(4000);
    expect(a.file.contents.get('doc-e5')?.contentJson).not.toContain('Ein Pfiff.');
    await settle(resweepAfterMs);
    expect(a.file.contents.get('doc-e5')?.contentJson).toContain('Ein Pfiff.');
    expect(a.cloud.syncAssets.mock.calls.at(-1)?.[0].wanted).toContain(image);
    expect([scriptChannels('doc-e3'), a.state()]).toEqual([1, 'synced']);
  });
});

describe('images between two devices', () => {
  it("asks for an image that arrived in another device's script and tells of its download", async () => {
    const imageId = '3f'.repeat(32);
    const onAssets = vi.fn();
    const { a, b } = await twoDevices(null, undefined, { onAssets, assetDelayMs: 100 });
    b.cloud.syncAssets.mockImplementation(async ({ wanted }) => ({ ...noAssets, downloaded: wanted.filter((id) => id === imageId) }));
    expect(b.cloud.syncAssets.mock.calls.map(([input]) => input.wanted)).toEqual([[]]);

    typeInto(a.doc('document:doc-e1'), ` ${imageId}`);
    await settle();
    expect(b.cloud.syncAssets.mock.calls.at(-1)?.[0].wanted).toEqual([imageId]);
    expect(onAssets).toHaveBeenCalledWith([imageId]);
  });
});
