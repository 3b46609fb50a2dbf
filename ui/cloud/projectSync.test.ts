import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { flushYDoc, yDocState } from '../documents/documentRegistry';
import { CloudError } from './cloudError';
import { awarenessOf } from './presence';
import { ProjectSync, reconnectSettings, statusState, type CloudSyncStatus, type ProjectSyncOptions, type StatusFlags } from './projectSync';
import { FakeProjectFile, openWorkspace, seriesManifest } from './testing/projectFile';
import { hocuspocusChannels } from './syncChannel';
import { pluggableSocket, QuietWebSocket, standInSuite, startStandIn, type StandIn } from './testing/standIn';

const film = '0f0e0d0c-0b0a-4908-8706-050403020100';
const noAssets = { uploaded: 0, downloaded: [], missing: [], quotaExceeded: false };
const channelOf = (docName: string) => `${film}/${docName}`;

// "ana" owns the team "crew" and its project; "rita" reads, "cora" comments, "will" writes.
const crew = (ana: { quotaBytes?: number; usedBytes?: number } = {}) => ({
  accounts: [
    { id: 'ana', name: 'Ana', email: 'ana@example.org', tokens: ['ana'], ...ana },
    ...['rita', 'cora', 'will'].map((id) => ({ id, name: id, email: `${id}@example.org`, tokens: [id] })),
  ],
  teams: [{ id: 'crew', name: 'Crew', ownerId: 'ana', members: { rita: 'read', cora: 'comment', will: 'write' } }],
  projects: [{ id: film, title: 'Nachtzug', ownerId: 'ana', teamId: 'crew' }],
});

const serviceNotes = (answer: unknown) => {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Buffer.from((answer as { state: string }).state, 'base64'));
  return doc.getMap('notes').toJSON();
};

type Authorisation = { channel: string; outcome: string; scope?: string; reason?: string };
type ChannelLog = { authorisations: Authorisation[]; open: number };

// These wait the connection's own 5 and 6 s of real time, which no machine shortens.
const realWaitLimit = 30_000;

describe('the live connection against the stand-in', () => {
  const suite = standInSuite(() => crew());
  const { running } = suite;

  const channels = () => suite.service.control('channels') as Promise<ChannelLog>;

  /** A started instance for an account, with its statuses, its ticket calls and its storage. */
  async function instance(
    account: string,
    options: Partial<ProjectSyncOptions> & { ticket?: () => Promise<string>; file?: { storage: FakeProjectFile; workspace: Awaited<ReturnType<typeof openWorkspace>> } } = {},
  ) {
    const statuses: CloudSyncStatus[] = [];
    const storage = options.file?.storage ?? new FakeProjectFile(seriesManifest(film, 'Nachtzug', []));
    // No project open in the workspace: the structure stays out of these tests of the connection.
    const workspace = options.file?.workspace ?? (await openWorkspace(storage, false));
    const ask = options.ticket ?? suite.service.ticketOf(account);
    const ticket = vi.fn(ask);
    const sync = new ProjectSync({
      storage,
      workspace,
      cloud: { ticket, deleteDocument: vi.fn(), syncAssets: vi.fn(async () => noAssets) },
      projectId: film,
      syncUrl: suite.service.syncUrl,
      network: 'on',
      role: () => null,
      chat: () => false,
      onStatus: (status) => statuses.push(status),
      WebSocketPolyfill: QuietWebSocket,
      reconnectDelayMs: 100,
      ...options,
    });
    running.push(sync);
    await sync.start();
    const state = () => statuses.at(-1)?.state;
    const doc = (name: string) => yDocState(storage, film, name).doc as Y.Doc;
    return { sync, statuses, storage, workspace, ticket, state, doc };
  }

  const reached = (what: () => unknown, timeout = 5000) => vi.waitFor(async () => expect(await what()).toBeTruthy(), { timeout, interval: 20 });

  describe('tickets', () => {
    it('shares one request between channels and reuses a ticket for a minute', async () => {
      let clock = 1_000_000;
      let chat = false;
      const a = await instance('ana', { now: () => clock, chat: () => chat });
      await reached(() => a.state() === 'synced');
      expect(a.ticket).toHaveBeenCalledTimes(1);

      const chatAuthorisations = async () =>
        (await channels()).authorisations.filter((x) => x.channel === channelOf(`chat:${film}`) && x.outcome === 'authorised').length;
      const openChat = async (at: number, opened: number, calls: number) => {
        clock = 1_000_000 + at;
        chat = true;
        a.sync.teamChanged();
        await reached(async () => (await chatAuthorisations()) === opened);
        expect(a.ticket).toHaveBeenCalledTimes(calls);
        chat = false;
        a.sync.teamChanged();
        await reached(async () => (await channels()).open === 2);
      };
      await openChat(59_000, 1, 1);
      await openChat(61_000, 2, 2);
    });
  });

  describe('refused channels', () => {
    it('ends everything on a forbidden structure channel: denied, the socket gone', async () => {
      await suite.service.control('refuse-channel', { channel: channelOf('structure'), reason: 'forbidden' });
      const a = await instance('ana');
      await reached(() => a.state() === 'denied');
      await reached(async () => (await channels()).open === 0);
      expect(awarenessOf(film, 'structure')).toBeNull();
    });

    it.each([['forbidden'], ['unknown-document'], ['deleted']])('closes a chat channel refused as %s alone', async (reason) => {
      await suite.service.control('refuse-channel', { channel: channelOf(`chat:${film}`), reason });
      const a = await instance('ana', { chat: () => true });
      await reached(async () => (await channels()).authorisations.some((x) => x.reason === reason));
      await reached(() => a.state() === 'synced');
      a.doc('project').getMap('notes').set('after', 'the close');
      await reached(async () => serviceNotes(await suite.service.control(`document?name=${encodeURIComponent(channelOf('project'))}`)).after === 'the close');
    });

    it('tries another reason again after 5 s with a fresh ticket', async () => {
      await suite.service.control('refuse-channel', { channel: channelOf('project'), reason: 'invalid-ticket', times: 1 });
      const a = await instance('ana');
      await reached(async () => (await channels()).authorisations.some((x) => x.reason === 'invalid-ticket'));
      const refusedAt = Date.now();
      await reached(() => a.state() === 'synced', 8000);
      expect(Date.now() - refusedAt).toBeGreaterThanOrEqual(4500);
      await new Promise((resolve) => setTimeout(resolve, 500));
      expect((await channels()).authorisations.filter((x) => x.channel === channelOf('project')).map((x) => x.outcome)).toEqual(['refused', 'authorised']);
      expect(a.ticket).toHaveBeenCalledTimes(2);
    }, realWaitLimit);

    it('turns to signedOut on a ticket refused as unauthorized and tries no more', async () => {
      const a = await instance('ana', { ticket: () => Promise.reject(new CloudError('unauthorized', 'Bitte melde dich an.')) });
      await reached(() => a.state() === 'signedOut');
      await new Promise((resolve) => setTimeout(resolve, 5600));
      expect(a.ticket).toHaveBeenCalledTimes(1);
      expect(a.state()).toBe('signedOut');
    }, realWaitLimit);
  });

  describe('read-only scope', () => {
    it.each([
      ['the owner with a full storage', 'ana', 'owner', { quotaBytes: 100, usedBytes: 100 }, 'readOnly'],
      ['a reader, whom the role keeps from writing anyway', 'rita', 'read', {}, 'synced'],
      ['a writer with room', 'will', 'write', {}, 'synced'],
    ])('%s is %s', async (_name, account, role, quota, expected) => {
      await suite.service.control('seed', crew(quota));
      const a = await instance(account, { role: () => role });
      await reached(() => a.state() === expected);
      expect(a.state()).toBe(expected);
    });
  });

  describe('the role filter', () => {
    it('under "read" stores only what the service sends, and local changes never leave', async () => {
      const reader = await instance('rita', { role: () => 'read' });
      const writer = await instance('will', { role: () => 'write' });
      await reached(() => reader.state() === 'synced' && writer.state() === 'synced');
      const appended = () => reader.storage.calls.filter((call) => call.op === 'append' && call.docName === 'project').length;
      const before = appended();

      reader.doc('project').getMap('notes').set('local', 'from the reader');
      await flushYDoc(reader.storage, film, 'project');
      expect(appended()).toBe(before);

      writer.doc('project').getMap('notes').set('remote', 'from the writer');
      await reached(() => reader.doc('project').getMap('notes').get('remote') === 'from the writer');
      await flushYDoc(reader.storage, film, 'project');
      expect(appended()).toBe(before + 1);
      expect(reader.storage.readBack(film, 'project').getMap('notes').toJSON()).toEqual({ remote: 'from the writer' });
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(writer.doc('project').getMap('notes').get('local')).toBeUndefined();
    });

    it.each([
      ['comment', 'cora', {}],
      ['write', 'will', { first: 1 }],
    ])('under "%s" the project keeps %j of a local change', async (role, account, expected) => {
      const a = await instance(account, { role: () => role });
      await reached(() => a.state() === 'synced');
      a.doc('project').getMap('notes').set('first', 1);
      await flushYDoc(a.storage, film, 'project');
      expect(a.storage.readBack(film, 'project').getMap('notes').toJSON()).toEqual(expected);
    });

    it('filters again when the role changes', async () => {
      let role = 'write';
      const a = await instance('will', { role: () => role });
      await reached(() => a.state() === 'synced');
      role = 'comment';
      a.sync.roleChanged();
      a.doc('project').getMap('notes').set('later', 1);
      await flushYDoc(a.storage, film, 'project');
      expect(a.storage.readBack(film, 'project').getMap('notes').toJSON()).toEqual({});
    });
  });

  describe('connection', () => {
    it('attaches a channel the service closed alone again and tells of it, never of a first authorisation', async () => {
      const onReauthenticated = vi.fn();
      const a = await instance('ana', { onReauthenticated });
      await reached(() => a.state() === 'synced');
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(onReauthenticated).not.toHaveBeenCalled();
      const authorised = async (docName: string) =>
        (await channels()).authorisations.filter((x) => x.channel === channelOf(docName) && x.outcome === 'authorised').length;

      for (const docName of ['project', 'structure']) {
        const told = onReauthenticated.mock.calls.length;
        await suite.service.control('close-channel', { channel: channelOf(docName) });
        await reached(async () => (await authorised(docName)) === 2);
        await reached(() => onReauthenticated.mock.calls.length > told);
      }
      await reached(() => a.state() === 'synced');
      a.doc('project').getMap('notes').set('after', 'the close');
      await reached(async () => serviceNotes(await suite.service.control(`document?name=${encodeURIComponent(channelOf('project'))}`)).after === 'the close');
    });

    it('reports each status once, and a presence awareness for the structure channel only', async () => {
      const a = await instance('ana');
      await reached(() => a.state() === 'synced');
      const texts = a.statuses.map((status) => JSON.stringify(status));
      expect(texts.filter((text, i) => text === texts[i - 1])).toEqual([]);
      expect(a.statuses[0]).toEqual({ state: 'connecting', pending: 2, quotaExceeded: false });
      expect(awarenessOf(film, 'structure')).not.toBeNull();
      expect(awarenessOf(film, 'project')).toBeNull();
      await a.sync.stop();
      expect(awarenessOf(film, 'structure')).toBeNull();
    });

    it('is offline 6 s after connecting began without a connection', async () => {
      const a = await instance('ana', { syncUrl: 'ws://127.0.0.1:9/sync' });
      const began = Date.now();
      expect(a.state()).toBe('connecting');
      await reached(() => a.state() === 'offline', 8000);
      expect(Date.now() - began).toBeGreaterThanOrEqual(5900);
      expect(a.ticket).not.toHaveBeenCalled();
    }, realWaitLimit);

    it.each([
      ['signedOut', 'signedOut'],
      ['otherAccount', 'otherAccount'],
    ] as const)('with network %s never connects', async (network, expected) => {
      const a = await instance('ana', { network });
      expect(a.statuses).toEqual([{ state: expected, pending: 0, quotaExceeded: false }]);
      expect(a.ticket).not.toHaveBeenCalled();
    });
  });

  describe('a role changed while the project is open', () => {
    const asAccount = async (token: string, method: string, path: string, body?: unknown) =>
      fetch(`http://127.0.0.1:${suite.service.port}${path}`, {
        method,
        headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
        ...(body === undefined ? {} : { body: JSON.stringify(body) }),
      });
    const roleOf = async (account: string) => {
      const overview = (await (await asAccount(account, 'GET', '/api/projects')).json()) as { projects: { id: string; role: string }[] };
      return overview.projects.find((project) => project.id === film)?.role ?? null;
    };
    /** An instance whose role follows the service as the host keeps it: read again whenever the sync says it may have changed. */
    async function member(account: string, file?: { storage: FakeProjectFile; workspace: Awaited<ReturnType<typeof openWorkspace>> }, extra: Partial<ProjectSyncOptions> = {}) {
      const held = { role: await roleOf(account), sync: null as ProjectSync | null };
      const started = await instance(account, {
        ...extra,
        ...(file ? { file } : {}),
        role: () => held.role,
        onReauthenticated: () =>
          void roleOf(account).then((role) => {
            held.role = role;
            held.sync?.roleChanged();
          }),
      });
      held.sync = started.sync;
      return { ...started, held };
    }
    const notes = (doc: Y.Doc) => doc.getMap('notes').toJSON();

    it('a writer lowered to "read" knows within 5 s, and nothing it writes from then on reaches the owner, the service or a new client', async () => {
      const a = await instance('ana');
      const b = await member('will');
      await reached(() => a.state() === 'synced' && b.state() === 'synced');
      b.doc('project').getMap('notes').set('before', 'B');
      await reached(() => notes(a.doc('project')).before === 'B');

      expect((await asAccount('ana', 'PUT', '/api/teams/crew/members/will', { role: 'read' })).status).toBe(204);
      await reached(() => b.held.role === 'read', 5000);
      b.doc('project').getMap('notes').set('after', 'BEN-READONLY-TEST');
      await new Promise((resolve) => setTimeout(resolve, 1000));

      const fresh = await instance('rita', { role: () => 'read' });
      await reached(() => fresh.state() === 'synced');
      for (const doc of [a.doc('project'), fresh.doc('project'), b.doc('project')]) expect(notes(doc)).toEqual({ before: 'B' });
      expect(serviceNotes(await suite.service.control(`document?name=${encodeURIComponent(channelOf('project'))}`))).toEqual({ before: 'B' });
      await flushYDoc(b.storage, film, 'project');
      expect(notes(b.storage.readBack(film, 'project'))).toEqual({ before: 'B' });
      await reached(() => b.state() === 'synced');
    });

    it('a member removed while writing and added back as "read" keeps its words here, never says in sync while the service lacks them, and sends each once as "write"', async () => {
      const serviceTyped = async () => {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, Buffer.from(((await suite.service.control(`document?name=${encodeURIComponent(channelOf('project'))}`)) as { state: string }).state, 'base64'));
        return doc.getText('typed').toString();
      };
      const typed = (doc: Y.Doc) => doc.getText('typed');
      const a = await instance('ana');
      const b = await member('will');
      await reached(() => a.state() === 'synced' && b.state() === 'synced');
      typed(b.doc('project')).insert(0, 'B1');
      await reached(async () => (await serviceTyped()) === 'B1');

      expect((await asAccount('ana', 'DELETE', '/api/teams/crew/members/will')).status).toBe(204);
      await reached(() => b.state() === 'denied', 5000);
      // Cut off, B writes on: stored on this device alone.
      typed(b.doc('project')).insert(2, ' OB1 OB2');
      await flushYDoc(b.storage, film, 'project');
      // Let in again as "read", the host starts a new sync on the same file.
      await b.sync.stop();
      expect((await asAccount('ana', 'PUT', '/api/teams/crew/members/will', { role: 'read' })).status).toBe(204);
      const again = await member('will', { storage: b.storage, workspace: b.workspace });
      expect(again.held.role).toBe('read');
      // The owner's next change reaching B shows B's channel in step and live.
      a.doc('project').getMap('notes').set('owner', 'after the re-add');
      await reached(() => again.doc('project').getMap('notes').get('owner') === 'after the re-add');
      await reached(() => again.statuses.at(-1)?.state === 'syncing' && again.statuses.at(-1)?.pending === 1);
      expect(typed(again.doc('project')).toString()).toBe('B1 OB1 OB2');
      expect(await serviceTyped()).toBe('B1');
      expect(again.statuses.map((status) => status.state)).not.toContain('synced');

      // Made "write" again: the words reach the service and the owner, each once.
      expect((await asAccount('ana', 'PUT', '/api/teams/crew/members/will', { role: 'write' })).status).toBe(204);
      await reached(() => again.held.role === 'write', 5000);
      await reached(async () => (await serviceTyped()) === 'B1 OB1 OB2');
      await reached(() => typed(a.doc('project')).toString() === 'B1 OB1 OB2' && again.state() === 'synced');
      expect(typed(again.doc('project')).toString()).toBe('B1 OB1 OB2');
    });

    it('a writer lowered to "read" with a deleted line the service did not take, which the owner then types into: made "write" again, the line stays with the owner\'s words', async () => {
      const lines = (doc: Y.Doc) => doc.getXmlFragment('lines');
      const texts = (doc: Y.Doc) => lines(doc).toArray().map((line) => (line as Y.XmlElement).toArray().join(''));
      const serviceLines = async () => {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, Buffer.from(((await suite.service.control(`document?name=${encodeURIComponent(channelOf('project'))}`)) as { state: string }).state, 'base64'));
        return texts(doc);
      };
      const a = await instance('ana');
      const b = await member('will');
      await reached(() => a.state() === 'synced' && b.state() === 'synced');
      lines(a.doc('project')).push(['Eins.', 'Zwei.', 'Drei.'].map((words) => {
        const line = new Y.XmlElement('action');
        line.insert(0, [new Y.XmlText(words)]);
        return line;
      }));
      await reached(() => texts(b.doc('project')).length === 3);

      expect((await asAccount('ana', 'PUT', '/api/teams/crew/members/will', { role: 'read' })).status).toBe(204);
      // Deleted before B knows: the service no longer takes it.
      lines(b.doc('project')).delete(1, 1);
      await reached(() => b.held.role === 'read', 5000);
      ((lines(a.doc('project')).get(1) as Y.XmlElement).get(0) as Y.XmlText).insert(5, ' A1');
      await reached(async () => (await serviceLines()).join() === 'Eins.,Zwei. A1,Drei.');
      // The line B deleted gives way at once: B sees it as the owner left it, and the owner's
      // typing live, in it and elsewhere, the deletion waiting all along.
      await reached(() => texts(b.doc('project')).join() === 'Eins.,Zwei. A1,Drei.');
      await reached(() => b.state() === 'syncing');
      ((lines(a.doc('project')).get(1) as Y.XmlElement).get(0) as Y.XmlText).insert(8, ' A3');
      ((lines(a.doc('project')).get(2) as Y.XmlElement).get(0) as Y.XmlText).insert(5, ' A2');
      await reached(() => texts(b.doc('project')).join() === 'Eins.,Zwei. A1 A3,Drei. A2');
      expect(b.held.role).toBe('read');

      expect((await asAccount('ana', 'PUT', '/api/teams/crew/members/will', { role: 'write' })).status).toBe(204);
      await reached(() => b.held.role === 'write', 5000);
      await reached(() => b.state() === 'synced');
      for (const copy of [await serviceLines(), texts(a.doc('project')), texts(b.doc('project'))]) expect(copy).toEqual(['Eins.', 'Zwei. A1 A3', 'Drei. A2']);
    });

    it("a writer offline who deletes a line the owner then types into: back online, the line stays with the owner's words in every copy, and the writer is told", async () => {
      const lines = (doc: Y.Doc) => doc.getXmlFragment('lines');
      const texts = (doc: Y.Doc) => lines(doc).toArray().map((line) => (line as Y.XmlElement).toArray().join(''));
      const serviceLines = async () => {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, Buffer.from(((await suite.service.control(`document?name=${encodeURIComponent(channelOf('project'))}`)) as { state: string }).state, 'base64'));
        return texts(doc);
      };
      const socket = pluggableSocket();
      const restored: [string, number][] = [];
      const a = await instance('ana');
      const b = await member('will', undefined, { WebSocketPolyfill: socket.WebSocket, onRestored: (docName, count) => restored.push([docName, count]) });
      await reached(() => a.state() === 'synced' && b.state() === 'synced');
      lines(a.doc('project')).push(['Eins.', 'Zwei.', 'Drei.'].map((words) => {
        const line = new Y.XmlElement('action');
        line.insert(0, [new Y.XmlText(words)]);
        return line;
      }));
      await reached(() => texts(b.doc('project')).length === 3);

      socket.unplug();
      await reached(() => b.state() === 'offline', 10_000);
      lines(b.doc('project')).delete(1, 1);
      ((lines(a.doc('project')).get(1) as Y.XmlElement).get(0) as Y.XmlText).insert(5, ' A1');
      await reached(async () => (await serviceLines()).join() === 'Eins.,Zwei. A1,Drei.');
      socket.plug();
      await reached(() => b.state() === 'synced', 10_000);
      await reached(async () => (await serviceLines()).length === 3 && texts(b.doc('project')).length === 3);
      for (const copy of [await serviceLines(), texts(a.doc('project')), texts(b.doc('project'))]) expect(copy).toEqual(['Eins.', 'Zwei. A1', 'Drei.']);
      expect(restored).toEqual([['project', 1]]);
    });

    it('a member removed from the team is refused: denied', async () => {
      const b = await member('will');
      await reached(() => b.state() === 'synced');
      expect((await asAccount('ana', 'DELETE', '/api/teams/crew/members/will')).status).toBe(204);
      await reached(() => b.state() === 'denied', 5000);
      expect(b.held.role).toBeNull();
    });
  });

  describe('team changes', () => {
    it('opens and closes the chat channel', async () => {
      let team = true;
      const a = await instance('will', { role: () => 'write', chat: () => team });
      await reached(async () => (await channels()).open === 3);
      team = false;
      a.sync.teamChanged();
      await reached(async () => (await channels()).open === 2);
      team = true;
      a.sync.teamChanged();
      await reached(async () => (await channels()).open === 3);
    });
  });
});

describe('stopping while starting', () => {
  it.each([['before the structure document is open'], ['while the project document is opening']])('releases every handle %s', async (when) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const storage = new FakeProjectFile(seriesManifest(film, 'Nachtzug', []));
      const workspace = await openWorkspace(storage, false);
      let openProject = null as (() => void) | null;
      const load = storage.loadYDoc.bind(storage);
      storage.loadYDoc = async (projectId, docName) => {
        if (docName === 'project') await new Promise<void>((resolve) => (openProject = resolve));
        return load(projectId, docName);
      };
      const ticket = vi.fn(async () => 'never');
      const cloud = { ticket, deleteDocument: vi.fn(), syncAssets: vi.fn() };
      const sync = new ProjectSync({ storage, workspace, cloud, projectId: film, syncUrl: 'ws://127.0.0.1:9/sync', network: 'on', role: () => null, chat: () => true, onStatus: vi.fn() });
      const started = sync.start();
      if (when.startsWith('while')) await vi.waitUntil(() => openProject !== null);
      const stopped = sync.stop();
      openProject?.();
      await Promise.all([started, stopped]);
      vi.advanceTimersByTime(3000);
      expect([yDocState(storage, film, 'structure').doc, yDocState(storage, film, 'project').doc]).toEqual([null, null]);
      expect(ticket).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the connection rules', () => {
  it.each([
    [500, 15_000],
    [1000, 30_000],
    [2000, 30_000],
  ])('with a reconnection delay of %i ms waits at most %i ms', (delay, longest) => {
    expect(reconnectSettings(delay)).toEqual({ delay, minDelay: delay, factor: 2, maxDelay: longest, maxAttempts: 0 });
  });

  /** A socket that never connects: each one fails right after it is made, as a refused port does. */
  class RefusedSocket {
    static made: number[] = [];
    readyState = 0;
    binaryType = '';
    private readonly listeners = new Map<string, ((event: unknown) => void)[]>();
    constructor() {
      RefusedSocket.made.push(Date.now());
      queueMicrotask(() => {
        this.readyState = 3;
        for (const name of ['error', 'close']) for (const listener of this.listeners.get(name) ?? []) listener({ code: 1006, reason: '' });
      });
    }
    addEventListener(name: string, listener: (event: unknown) => void) {
      this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
    }
    removeEventListener(name: string, listener: (event: unknown) => void) {
      this.listeners.set(name, (this.listeners.get(name) ?? []).filter((kept) => kept !== listener));
    }
    close() {}
  }

  it.each([
    ['the longest jitter', 1 - 1e-12, [1000, 2000, 4000, 8000, 16_000, 30_000, 30_000]],
    ['the shortest jitter', 0, [1000, 1000, 1000, 1000, 1000, 1000, 1000]],
  ])("the provider's attempts double from 1 s up to 30 s, without end (%s)", async (_name, random, gaps) => {
    vi.useFakeTimers({ now: 0 });
    vi.spyOn(Math, 'random').mockReturnValue(random);
    RefusedSocket.made = [];
    const connection = hocuspocusChannels({ url: 'ws://127.0.0.1:9/sync', WebSocketPolyfill: RefusedSocket, ...reconnectSettings(1000) });
    try {
      await vi.advanceTimersByTimeAsync(gaps.reduce((sum, gap) => sum + gap, 0) + 10);
      const made = RefusedSocket.made.slice(0, gaps.length + 1);
      expect(made.slice(1).map((at, index) => at - made[index]!)).toEqual(gaps);
    } finally {
      connection.destroy();
      vi.restoreAllMocks();
      vi.useRealTimers();
    }
  });

  const base: StatusFlags = { network: 'on', denied: false, signedOut: false, connected: true, offline: false, readOnly: false, pending: 0, applying: false };
  it.each<[string, Partial<StatusFlags>, string]>([
    ['all in step', {}, 'synced'],
    ['pending channels', { pending: 2 }, 'syncing'],
    ['a structure being applied', { applying: true }, 'syncing'],
    ['a read-only channel the role may write, pending too', { readOnly: true, pending: 1 }, 'readOnly'],
    ['not connected yet', { connected: false }, 'connecting'],
    ['not connected, offline', { connected: false, offline: true, readOnly: true }, 'offline'],
    ['signed out, not connected', { signedOut: true, connected: false }, 'signedOut'],
    ['denied and signed out', { denied: true, signedOut: true }, 'denied'],
    ['another account, denied', { network: 'otherAccount', denied: true }, 'otherAccount'],
    ['a signed-out network', { network: 'signedOut' }, 'signedOut'],
  ])('%s: %s', (_name, flags, expected) => {
    expect(statusState({ ...base, ...flags })).toBe(expected);
  });
});

describe('the stand-in going away and coming back', () => {
  let dir: string;
  let service: StandIn;
  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), 'qh-sync-restart-'));
  });
  afterAll(async () => {
    await service?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('is in step within 2 s of the connection being back, its channels authorised with a fresh ticket', async () => {
    const stateFile = join(dir, 'service.json');
    service = await startStandIn({ stateFile });
    await service.control('seed', crew());
    const { port } = service;
    const statuses: { state: string; at: number }[] = [];
    const storage = new FakeProjectFile(seriesManifest(film, 'Nachtzug', []));
    const workspace = await openWorkspace(storage, false);
    // The ticket endpoint of whichever process answers on the port.
    const ticket = vi.fn(() => service.ticketOf('ana')());
    const sync = new ProjectSync({
      storage,
      workspace,
      cloud: { ticket, deleteDocument: vi.fn(), syncAssets: vi.fn(async () => noAssets) },
      projectId: film,
      syncUrl: service.syncUrl,
      network: 'on',
      role: () => null,
      chat: () => false,
      onStatus: (status) => statuses.push({ state: status.state, at: Date.now() }),
      WebSocketPolyfill: QuietWebSocket,
      reconnectDelayMs: 100,
    });
    try {
      await sync.start();
      const state = () => statuses.at(-1)?.state;
      const reached = (what: () => boolean, timeout: number) => vi.waitFor(() => expect(what()).toBe(true), { timeout, interval: 20 });
      await reached(() => state() === 'synced', 10_000);

      await service.close();
      await reached(() => state() === 'offline', 10_000);
      // Long enough for the attempts to reach their longest delay (3 s with 100 ms).
      await new Promise((resolve) => setTimeout(resolve, 4000));
      service = await startStandIn({ port, stateFile });
      const back = Date.now();
      // The connection comes back within the longest delay of its attempts.
      await reached(() => statuses.some((status) => status.at >= back && status.state !== 'offline'), 10_000);
      const connected = statuses.find((status) => status.at >= back && status.state !== 'offline')!.at;
      await reached(() => state() === 'synced', 10_000);
      const inStep = statuses.at(-1)!.at;
      expect(inStep - connected).toBeLessThanOrEqual(2000);
      expect(inStep - back).toBeLessThanOrEqual(3000 + 2000);
      const log = (await service.control('channels')) as ChannelLog;
      expect(log.authorisations.filter((entry) => entry.outcome !== 'authorised')).toEqual([]);
    } finally {
      await sync.stop();
    }
  }, 40_000);
});
