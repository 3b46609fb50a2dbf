import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { documentDocName, documentDocNames, openYDoc, yDocLoaded } from '../documents/documentRegistry';
import { mayWrite } from './roles';
import { liveScriptLimit, ProjectSync, type CloudSyncStatus } from './projectSync';
import { headsFreshMs } from './scriptSweep';
import { StoredState, storedOutcome, storedUpdate, updateAddsTo, type StoredChannel } from './storedSync';
import { scanUpdate } from './updateScan';
import { imageIdsIn } from './imageSync';
import type { YDocHead } from '../shell/storageAdapter';
import type { ProjectStructure } from '../shell/records';
import { hocuspocusChannels, type SyncConnection } from './syncChannel';
import { castKey, castOf, sharedCastCache } from '../documents/scriptCasts';
import { createElement, parseContent } from '../screenplay/content';
import { FakeProjectFile, openWorkspace, seriesManifest, typeInto } from './testing/projectFile';
import { QuietWebSocket, standInSuite } from './testing/standIn';
import '../app/cloud';

vi.mock('../documents/documentRegistry', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../documents/documentRegistry')>();
  return { ...actual, openYDoc: vi.fn(actual.openYDoc) };
});

const project = '0f0e0d0c-0b0a-4908-8706-050403020100';
const name = `${project}/document:00000000-0000-4000-8000-000000000001`;

const crew = () => ({
  accounts: ['ana', 'rita'].map((id) => ({ id, name: id, email: `${id}@example.org`, tokens: [id] })),
  teams: [{ id: 'crew', name: 'Crew', ownerId: 'ana', members: { rita: 'read' } }],
  projects: [{ id: project, title: 'Serie', ownerId: 'ana', teamId: 'crew' }],
});

const textOf = (update: Uint8Array) => {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, update);
  return doc.getText('t').toString();
};

describe('updateAddsTo', () => {
  it('tells new structs and new deletions from what the stored bytes already hold', () => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'Nachtzug nach Wien');
    const stored = Y.encodeStateAsUpdate(doc);
    const vector = Y.encodeStateVector(doc);
    // What a service holding the same sends back: nothing new, though its delete set comes along.
    expect(updateAddsTo(stored, Y.encodeStateAsUpdate(doc, vector))).toBe(false);
    doc.getText('t').delete(0, 9);
    const deleted = Y.encodeStateAsUpdate(doc, vector);
    expect(updateAddsTo(stored, deleted)).toBe(true);
    expect(updateAddsTo(Y.mergeUpdates([stored, deleted]), deleted)).toBe(false);
    const afterDelete = Y.encodeStateVector(doc);
    doc.getText('t').insert(0, 'Der ');
    expect(updateAddsTo(Y.encodeStateAsUpdate(doc), Y.encodeStateAsUpdate(doc, afterDelete))).toBe(false);
    expect(updateAddsTo(Y.mergeUpdates([stored, deleted]), Y.encodeStateAsUpdate(doc, afterDelete))).toBe(true);
  });
});

describe("the stored bytes' answer to a peer's state vector", () => {
  it('is the stored update itself for a peer that holds nothing, and what the peer lacks otherwise', () => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'Nachtzug');
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    doc.getText('t').insert(8, ' nach Wien');
    doc.getText('t').delete(0, 5);
    const stored = new StoredState(Y.encodeStateAsUpdate(doc));
    expect(stored.diff(Y.encodeStateVector(new Y.Doc()))).toBe(stored.update);
    Y.applyUpdate(peer, stored.diff(Y.encodeStateVector(peer))!);
    expect(peer.getText('t').toString()).toBe('zug nach Wien');
  });

  it("from the head alone: the deletions for a peer that holds every struct, nothing where the peer lacks structs", () => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'Nachtzug nach Wien');
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    doc.getText('t').delete(0, 5);
    const update = Y.encodeStateAsUpdate(doc);
    const scan = scanUpdate(update);
    const head = new StoredState({ vector: scan.vector, deletions: scan.deletions, imageIds: new Set() });
    expect(head.update).toBeNull();
    expect(head.vector).toEqual(Y.encodeStateVector(doc));
    Y.applyUpdate(peer, head.diff(Y.encodeStateVector(peer))!);
    expect(peer.getText('t').toString()).toBe('zug nach Wien');
    expect(head.diff(Y.encodeStateVector(new Y.Doc()))).toBeNull();
    doc.getText('t').insert(0, 'Der ');
    expect(head.lacks(Y.encodeStateAsUpdate(doc, head.vector))).toBe(true);
    expect(head.lacks(Y.encodeStateAsUpdate(peer))).toBe(false);
    peer.getText('t').delete(0, 1);
    expect(head.lacks(Y.encodeStateAsUpdate(peer, head.vector))).toBe(true);
  });
});

describe('a channel synced from stored bytes against the stand-in', () => {
  const suite = standInSuite(crew);
  const open: { close(): void }[] = [];
  afterEach(() => {
    for (const one of open.splice(0)) one.close();
  });

  function connect(): SyncConnection {
    const connection = hocuspocusChannels({ url: suite.service.syncUrl, WebSocketPolyfill: QuietWebSocket, delay: 100, minDelay: 100, factor: 1, maxDelay: 100, maxAttempts: 3 });
    open.push({ close: () => connection.destroy() });
    return connection;
  }

  /** What the service holds: written by a peer's ordinary channel, so the stand-in stores it as from any client. */
  async function serviceHolds(doc: Y.Doc): Promise<void> {
    const connection = connect();
    const ticket = await suite.service.ticketOf('ana')();
    const peer = connection.channel({ name, document: doc, token: async () => ticket, awareness: false });
    peer.attach();
    await expect.poll(() => peer.isSynced && !peer.hasUnsyncedChanges, { timeout: 10_000 }).toBe(true);
    peer.destroy();
  }

  const serviceText = async () => {
    const { state } = (await suite.service.control(`document?name=${encodeURIComponent(name)}`)) as { state: string };
    return textOf(Buffer.from(state, 'base64'));
  };

  async function sweepFrom(stored: Uint8Array, account = 'ana', publishes = true) {
    const connection = connect();
    const ticket = await suite.service.ticketOf(account)();
    const sent: Uint8Array[] = [];
    const channel = connection.storedChannel!({ name, stored, token: async () => ticket, publishes: () => publishes }) as StoredChannel & {
      on(event: 'outgoingMessage', listener: (data: unknown) => void): unknown;
    };
    const socket = (channel as unknown as { configuration: { websocketProvider: { send(message: Uint8Array): void } } }).configuration.websocketProvider;
    const send = socket.send.bind(socket);
    socket.send = (message: Uint8Array) => {
      sent.push(message);
      send(message);
    };
    channel.attach();
    const outcome = await storedOutcome(channel, 10_000, () => false);
    channel.destroy();
    return { outcome, sent };
  }

  it('comes in step with the same content without news, and brings a change the service lacks to it', async () => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'Der Zug fährt ab.');
    await serviceHolds(doc);
    expect((await sweepFrom(Y.encodeStateAsUpdate(doc))).outcome).toBe('inStep');

    // Stored but never sent: typed here while offline.
    const local = new Y.Doc();
    Y.applyUpdate(local, Y.encodeStateAsUpdate(doc));
    local.getText('t').insert(0, 'Nachts. ');
    expect((await sweepFrom(Y.encodeStateAsUpdate(local))).outcome).toBe('inStep');
    expect(await serviceText()).toBe('Nachts. Der Zug fährt ab.');
    // A deletion alone, the service holding every struct.
    local.getText('t').delete(0, 8);
    expect((await sweepFrom(Y.encodeStateAsUpdate(local))).outcome).toBe('inStep');
    expect(await serviceText()).toBe('Der Zug fährt ab.');
  });

  it('tells of what the service holds beyond the stored bytes, new text or a deletion', async () => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'Der Zug fährt ab.');
    const stored = Y.encodeStateAsUpdate(doc);
    doc.getText('t').delete(0, 4);
    await serviceHolds(doc);
    expect((await sweepFrom(stored)).outcome).toBe('changed');
    expect((await sweepFrom(Y.encodeStateAsUpdate(doc))).outcome).toBe('inStep');
  });

  it("sends none of a reader's stored changes, and leaves them to the document's road, which counts them", async () => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'Der Zug fährt ab.');
    await serviceHolds(doc);
    const local = new Y.Doc();
    Y.applyUpdate(local, Y.encodeStateAsUpdate(doc));
    local.getText('t').insert(0, 'Nie. ');
    expect((await sweepFrom(Y.encodeStateAsUpdate(doc), 'rita', mayWrite('read', 'document:x'))).outcome).toBe('inStep');
    const { outcome, sent } = await sweepFrom(Y.encodeStateAsUpdate(local), 'rita', mayWrite('read', 'document:x'));
    expect(outcome).toBe('changed');
    expect(await serviceText()).toBe('Der Zug fährt ab.');
    // Nothing of the stored text went out in any message.
    const typed = new TextEncoder().encode('Nie.');
    expect(sent.filter((message) => Buffer.from(message).includes(Buffer.from(typed)))).toEqual([]);
  });

  it("leaves a writer's channel held read-only (the storage full) to the document's road, which tells of it", async () => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'Der Zug fährt ab.');
    await serviceHolds(doc);
    await suite.service.control('seed', { ...crew(), accounts: crew().accounts.map((account) => (account.id === 'ana' ? { ...account, quotaBytes: 100, usedBytes: 100 } : account)) });
    expect((await sweepFrom(Y.encodeStateAsUpdate(doc))).outcome).toBe('changed');
  });
});

/** A project file whose back end reads the heads of states stored without a log, as `ydoc_load_heads` does. */
class HeadsProjectFile extends FakeProjectFile {
  readonly headLoads: string[] = [];

  async loadYDocHeads(projectId: string, docNames: string[]): Promise<(YDocHead | null)[]> {
    this.headLoads.push(docNames.join(','));
    return docNames.map((docName) => {
      const { state, updates } = this.stored(projectId, docName);
      if (updates.length > 0) return null;
      try {
        const scan = scanUpdate(state ?? new Uint8Array([0, 0]));
        return { vector: scan.vector, deletions: scan.deletions, imageIds: imageIdsIn(state ?? new Uint8Array()) };
      } catch {
        return null;
      }
    });
  }
}

describe('the sweep of a large series against the stand-in', () => {
  const suite = standInSuite(crew);
  const { running } = suite;
  const many = Array.from({ length: liveScriptLimit + 2 }, (_, at) => ({ id: `e${at + 1}`, title: `Folge ${at + 1}` }));
  const docId = (at: number) => `00000000-0000-4000-8000-${String(at + 1).padStart(12, '0')}`;

  /** A started sync of `file`, once `reached` holds of its last status (by default: in step). */
  async function start(file: FakeProjectFile, role: string | null = null, account = 'ana', reached = (status?: CloudSyncStatus) => status?.state === 'synced') {
    const statuses: CloudSyncStatus[] = [];
    const workspace = await openWorkspace(file);
    const syncAssets = vi.fn(async (_: { projectId: string; wanted: string[] }) => ({ uploaded: 0, downloaded: [], missing: [], quotaExceeded: false }));
    const sync = new ProjectSync({
      storage: file,
      workspace,
      cloud: { ticket: suite.service.ticketOf(account), deleteDocument: vi.fn(), syncAssets },
      projectId: project,
      syncUrl: suite.service.syncUrl,
      network: 'on',
      role: () => role,
      chat: () => false,
      onStatus: (status) => statuses.push(status),
      WebSocketPolyfill: QuietWebSocket,
      reconnectDelayMs: 100,
      projectionDelayMs: 50,
    });
    running.push(sync);
    await sync.start();
    await vi.waitFor(() => expect(reached(statuses.at(-1))).toBe(true), { timeout: 30_000, interval: 50 });
    return { sync, statuses, syncAssets };
  }

  const scriptsOpened = () => vi.mocked(openYDoc).mock.calls.filter(([, , docName]) => docName.startsWith('document:')).map(([, , docName]) => docName);

  const scriptName = (at: number) => `${project}/${documentDocName(docId(at))}`;

  /** The series uploaded from `file` by a first sync, which seeds each script's shared document from its content. */
  async function uploaded<File extends FakeProjectFile = FakeProjectFile>(Made: new (manifest: ProjectStructure) => File = FakeProjectFile as never): Promise<File> {
    const file = new Made(seriesManifest(project, 'Serie', many.map((episode, at) => ({ ...episode, documentId: docId(at) }))));
    const first = await start(file);
    expect(new Set(scriptsOpened()).size).toBe(many.length);
    await first.sync.stop();
    await vi.waitFor(() => expect(many.some((_, at) => documentDocNames(docId(at)).some((docName) => yDocLoaded(file, project, docName)))).toBe(false), { timeout: 10_000 });
    vi.mocked(openYDoc).mockClear();
    return file;
  }

  async function serviceScript(at: number): Promise<Y.Doc> {
    const { state } = (await suite.service.control(`document?name=${encodeURIComponent(scriptName(at))}`)) as { state: string };
    const doc = new Y.Doc();
    Y.applyUpdate(doc, Buffer.from(state, 'base64'));
    return doc;
  }

  const serviceHas = async (at: number, text: string) => JSON.stringify((await serviceScript(at)).getXmlFragment('screenplay').toJSON()).includes(text);

  it('opens again with nothing changed without loading a script, and loads and writes back only the one the service changed', async () => {
    const file = await uploaded();
    // Another device types into one script.
    const peer = await serviceScript(4);
    typeInto(peer, ' Ein Pfiff.');
    const connection = hocuspocusChannels({ url: suite.service.syncUrl, WebSocketPolyfill: QuietWebSocket, delay: 100, minDelay: 100, factor: 1, maxDelay: 100, maxAttempts: 3 });
    const ticket = await suite.service.ticketOf('ana')();
    const channel = connection.channel({ name: scriptName(4), document: peer, token: async () => ticket, awareness: false });
    channel.attach();
    await expect.poll(() => channel.isSynced && !channel.hasUnsyncedChanges, { timeout: 10_000 }).toBe(true);
    channel.destroy();
    connection.destroy();

    file.calls.splice(0);
    await start(file);
    expect(scriptsOpened()).toEqual([documentDocName(docId(4))]);
    // Each swept script and its comments come from storage in one call.
    const sweptLoads = file.calls.filter(({ op, docName }) => op !== 'append' && op !== 'compact' && /(document|comments):/.test(docName));
    expect(sweptLoads.filter(({ op }) => op === 'loadMany').map(({ docName }) => docName).sort()).toEqual(many.map((_, at) => documentDocNames(docId(at)).join(',')).sort());
    expect(sweptLoads.filter(({ op }) => op === 'load').map(({ docName }) => docName).sort()).toEqual(documentDocNames(docId(4)).sort());
    await vi.waitFor(() => expect(file.contents.get(docId(4))?.contentJson).toContain('Ein Pfiff.'), { timeout: 10_000, interval: 50 });
    expect(file.contents.get(docId(5))?.contentJson).not.toContain('Ein Pfiff.');
  }, 60_000);

  /** Sends `change` of the service's copy of script `at` to the service, as another device does. */
  async function peerChanges(at: number, change: (doc: Y.Doc) => void): Promise<void> {
    const peer = await serviceScript(at);
    change(peer);
    const connection = hocuspocusChannels({ url: suite.service.syncUrl, WebSocketPolyfill: QuietWebSocket, delay: 100, minDelay: 100, factor: 1, maxDelay: 100, maxAttempts: 3 });
    const ticket = await suite.service.ticketOf('ana')();
    const channel = connection.channel({ name: scriptName(at), document: peer, token: async () => ticket, awareness: false });
    channel.attach();
    await expect.poll(() => channel.isSynced && !channel.hasUnsyncedChanges, { timeout: 10_000 }).toBe(true);
    channel.destroy();
    connection.destroy();
  }

  it("with the stored states' heads, opens again loading no unchanged script's bytes, and loads those of scripts the service changed, by new text or a deletion alone", async () => {
    const file = await uploaded(HeadsProjectFile);
    await peerChanges(4, (doc) => typeInto(doc, ' Ein Pfiff.'));
    // A deletion leaves the state vector as it was: only the deletions tell.
    await peerChanges(6, (doc) => ((doc.getXmlFragment('screenplay').get(0) as Y.XmlElement).get(0) as Y.XmlText).delete(0, 5));
    // Deleted on this device and stored, never sent: the heads' deletions bring it to the service.
    const local = new Y.Doc();
    Y.applyUpdate(local, storedUpdate(await file.loadYDoc(project, documentDocName(docId(2))))!);
    ((local.getXmlFragment('screenplay').get(1) as Y.XmlElement).get(0) as Y.XmlText).delete(0, 3);
    const localName = documentDocName(docId(2));
    await file.compactYDoc(project, localName, Y.encodeStateAsUpdate(local), (await file.loadYDoc(project, localName)).lastSeq);

    file.calls.splice(0);
    file.headLoads.splice(0);
    await start(file);
    // Every script's heads, several scripts to a call.
    expect(new Set(file.headLoads.flatMap((call) => call.split(',')))).toEqual(new Set(many.flatMap((_, at) => documentDocNames(docId(at)))));
    expect(file.headLoads.length).toBeLessThanOrEqual(Math.ceil(many.length / 4));
    const bytesLoaded = file.calls.filter(({ op, docName }) => (op === 'loadMany' || op === 'load') && /(document|comments):/.test(docName)).map(({ docName }) => docName);
    expect(new Set(bytesLoaded)).toEqual(new Set([...documentDocNames(docId(4)), ...documentDocNames(docId(6)), documentDocNames(docId(4)).join(','), documentDocNames(docId(6)).join(',')]));
    expect(scriptsOpened().sort()).toEqual([documentDocName(docId(4)), documentDocName(docId(6))].sort());
    await vi.waitFor(() => expect(file.contents.get(docId(4))?.contentJson).toContain('Ein Pfiff.'), { timeout: 10_000, interval: 50 });
    await vi.waitFor(() => expect(file.contents.get(docId(6))?.contentJson).not.toContain('INT. ROOM'), { timeout: 10_000, interval: 50 });
    expect(file.contents.get(docId(5))?.contentJson).toContain('INT. ROOM');
    expect(JSON.stringify((await serviceScript(2)).getXmlFragment('screenplay').toJSON())).not.toContain(`${many[2]!.title} begins.`);
  }, 60_000);

  it("asks again for a script's heads fetched with another's once they are no longer fresh", async () => {
    const file = await uploaded(HeadsProjectFile);
    // A clock that runs on by more than the heads stay fresh between any two looks at it.
    const now = performance.now.bind(performance);
    let ahead = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now() + (ahead += 2 * headsFreshMs));
    file.headLoads.splice(0);
    await start(file);
    vi.mocked(performance.now).mockRestore();
    // Each script's heads were asked for at the head of a call of their own.
    expect(new Set(file.headLoads.map((call) => call.split(',').slice(0, 2).join(',')))).toEqual(new Set(many.map((_, at) => documentDocNames(docId(at)).join(','))));
    expect(scriptsOpened()).toEqual([]);
  }, 60_000);

  it.each([
    ['a writer', 'ana', null, true],
    ['a reader', 'rita', 'read', false],
  ])('brings the stored changes the service lacks of %s to it only where the role may write', async (_case, account, role, sent) => {
    const file = await uploaded();
    // Typed on this device and stored, never sent.
    const local = new Y.Doc();
    Y.applyUpdate(local, Y.encodeStateAsUpdate(await serviceScript(2)));
    const before = Y.encodeStateVector(local);
    typeInto(local, ' Offline getippt.');
    await file.appendYUpdate(project, documentDocName(docId(2)), Y.encodeStateAsUpdate(local, before));

    // A reader's unsent changes are counted on the document's road: that script alone stays to go.
    const { statuses } = await start(file, role, account, (status) => (sent ? status?.state === 'synced' : status?.pending === 1));
    expect(scriptsOpened()).toEqual(sent ? [] : [documentDocName(docId(2))]);
    expect(statuses.at(-1)?.pending).toBe(sent ? 0 : 1);
    expect(await serviceHas(2, 'Offline getippt.')).toBe(sent);
  }, 60_000);

  it('fills each script without a stored state from its content and sends the stored fill as it is, loading no comments', async () => {
    const file = new FakeProjectFile(seriesManifest(project, 'Serie', many.map((episode, at) => ({ ...episode, documentId: docId(at) }))));
    vi.mocked(openYDoc).mockClear();
    await start(file);
    const opened = vi.mocked(openYDoc).mock.calls.map(([, , docName]) => docName);
    expect(opened.filter((docName) => docName.startsWith('comments:'))).toEqual([]);
    expect(opened.filter((docName) => docName.startsWith('document:')).sort()).toEqual(many.map((_, at) => documentDocName(docId(at))).sort());
    for (const at of [0, many.length - 1]) {
      const stored = storedUpdate(await file.loadYDoc(project, documentDocName(docId(at))));
      expect(stored).not.toBeNull();
      expect(Y.encodeStateVector(await serviceScript(at))).toEqual(Y.encodeStateVectorFromUpdate(stored!));
      expect(await serviceHas(at, many[at]!.title)).toBe(true);
      // The folder's roles take the cast of the content the fill read.
      const content = parseContent(file.contents.get(docId(at))!.contentJson);
      expect(content.ok && sharedCastCache.entries.get(castKey(docId(at), 1))).toEqual(content.ok && castOf(docId(at), content.document));
    }
    expect(sharedCastCache.projectId).toBe(project);
  }, 60_000);

  it('asks for the pictures of the scripts it fills from their content', async () => {
    const file = new FakeProjectFile(seriesManifest(project, 'Serie', many.map((episode, at) => ({ ...episode, documentId: docId(at) }))));
    const asset = 'ab'.repeat(32);
    const stored = file.contents.get(docId(3))!;
    const content = JSON.parse(stored.contentJson) as { elements: unknown[] };
    content.elements.push({ id: createElement('action', '').id, type: 'image', asset, pixelWidth: 40, pixelHeight: 30, width: 50 });
    stored.contentJson = JSON.stringify(content);
    const { syncAssets } = await start(file);
    await vi.waitFor(() => expect(syncAssets.mock.calls.flatMap(([call]) => call.wanted)).toContain(asset), { timeout: 10_000 });
  });

  it('leaves a script whose stored bytes do not decode to the document road and sweeps the others', async () => {
    const file = await uploaded();
    const damaged = documentDocName(docId(3));
    await file.compactYDoc(project, damaged, new Uint8Array([7, 200, 1, 2, 3]), (await file.loadYDoc(project, damaged)).lastSeq);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await start(file);
    expect(scriptsOpened()).toEqual([documentDocName(docId(3))]);
  }, 60_000);

  it.each([
    ['deleted', 'synced'],
    ['forbidden', 'denied'],
  ])('answers a swept script refused as "%s" as any channel: %s', async (reason, state) => {
    const file = await uploaded();
    await suite.service.control('refuse-channel', { channel: scriptName(3), reason });
    await start(file, null, 'ana', (status) => status?.state === state);
    if (state === 'synced') expect(scriptsOpened()).toEqual([]);
  }, 60_000);
});
