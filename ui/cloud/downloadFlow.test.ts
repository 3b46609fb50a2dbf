import { HocuspocusProvider, HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { WebSocketServer } from 'ws';
import * as Y from 'yjs';
import { seedScreenplayDoc } from '../editor/sharedDoc';
import { createContent, parseContent } from '../screenplay/content';
import { bytesToBase64 } from '../shell/base64';
import type { CloudStructure } from '../shell/cloudStructure';
import type { ProjectStructure } from '../shell/records';
import { CloudError } from './cloudError';
import type { CloudDownloadInput } from './cloudService';
import { downloadCloudProject, type DownloadOptions } from './downloadFlow';
import { seriesManifest } from './testing/projectFile';
import { QuietWebSocket, standInSuite } from './testing/standIn';
import { cloudStructureFromProject, readCloudStructure, writeCloudStructure } from './structureDocument';
import '../app/cloud';

const film = '3b9d6a52-1f0e-4c7a-9d2b-6e5f4a3b2c1d';
const episodes = Array.from({ length: 10 }, (_, at) => ({
  id: `ep${at + 1}`,
  title: `Folge ${at + 1}`,
  documentId: `5c0e8f2a-7d41-4b3e-9a6c-${String(at + 1).padStart(12, '0')}`,
}));
const manifest = seriesManifest(film, 'Nachtzug', episodes);
const scriptIds = manifest.documents.map((document) => document.id);
// The last script was deleted on the service; the one before it never got any content.
const deletedId = scriptIds[9]!;
const emptyId = scriptIds[8]!;

const stateOf = (fill: (doc: Y.Doc) => void) => {
  const doc = new Y.Doc();
  fill(doc);
  return bytesToBase64(Y.encodeStateAsUpdate(doc));
};

function structureWith(change: (structure: CloudStructure) => void = () => undefined): string {
  const whole = cloudStructureFromProject(manifest);
  const structure = { ...whole, documents: whole.documents.filter((entry) => entry.id !== deletedId) };
  change(structure);
  return stateOf((doc) => {
    writeCloudStructure(doc, whole, { base: null }, 'service');
    // Leaving the script out of a later write against the first marks it deleted.
    writeCloudStructure(doc, structure, { base: whole }, 'service');
  });
}

const script = (title: string) => stateOf((doc) => seedScreenplayDoc(doc, createContent(title, 'de', 'screenplay-a4')));
// A script a peer wrote shapes into that the schema does not take: an action inside an action, text straight in the fragment.
const damagedId = scriptIds[2]!;
const damaged = (title: string) =>
  stateOf((doc) => {
    seedScreenplayDoc(doc, createContent(title, 'de', 'screenplay-a4'));
    const outer = new Y.XmlElement('action');
    const inner = new Y.XmlElement('action');
    inner.insert(0, [new Y.XmlText('inner')]);
    outer.insert(0, [inner]);
    doc.getXmlFragment('screenplay').insert(1, [outer, new Y.XmlText('loose')]);
  });

function seed(structure = structureWith()) {
  return {
    accounts: [
      { id: 'ana', name: 'Ana', email: 'ana@example.org', tokens: ['ana'] },
      { id: 'olga', name: 'Olga', email: 'olga@example.org', tokens: ['olga'] },
    ],
    projects: [{ id: film, title: 'Nachtzug', ownerId: 'ana', deletedDocuments: [deletedId] }],
    documents: [
      { name: `${film}/structure`, state: structure },
      { name: `${film}/project`, state: stateOf((doc) => doc.getMap('notes').set('mood', 'nachts')) },
      ...scriptIds.filter((id) => id !== deletedId && id !== emptyId).map((id, at) => ({ name: `${film}/document:${id}`, state: (id === damagedId ? damaged : script)(`Folge ${at + 1}`) })),
    ],
  };
}

type Authorisation = { channel: string; outcome: string; reason?: string };
type ChannelLog = { authorisations: Authorisation[]; open: number; peak: number };

const answer = { id: film } as ProjectStructure;

describe('downloading a cloud project', () => {
  const suite = standInSuite(() => seed());
  const channels = () => suite.service.control('channels') as Promise<ChannelLog>;

  // What the download created, seen as it is torn down.
  let teardown: { providers: Set<HocuspocusProvider>; sockets: number; live: number; peak: number };
  afterEach(() => vi.restoreAllMocks());

  function watchTeardown() {
    teardown = { providers: new Set(), sockets: 0, live: 0, peak: 0 };
    // Channels counted where the download opens and closes them: the service learns of a close
    // only after its own hooks ran, by when the next channel may be authorised.
    const attach = HocuspocusProviderWebsocket.prototype.attach;
    vi.spyOn(HocuspocusProviderWebsocket.prototype, 'attach').mockImplementation(function (this: HocuspocusProviderWebsocket, provider) {
      teardown.live += 1;
      teardown.peak = Math.max(teardown.peak, teardown.live);
      return attach.call(this, provider);
    });
    const providerDestroy = HocuspocusProvider.prototype.destroy;
    vi.spyOn(HocuspocusProvider.prototype, 'destroy').mockImplementation(function (this: HocuspocusProvider) {
      if (!teardown.providers.has(this)) teardown.live -= 1;
      teardown.providers.add(this);
      providerDestroy.call(this);
    });
    const socketDestroy = HocuspocusProviderWebsocket.prototype.destroy;
    vi.spyOn(HocuspocusProviderWebsocket.prototype, 'destroy').mockImplementation(function (this: HocuspocusProviderWebsocket) {
      teardown.sockets += 1;
      socketDestroy.call(this);
    });
  }

  /** Every provider destroyed, its document too, the one socket, and no channel open on the service. */
  async function nothingLeft(providers: number) {
    await vi.waitFor(async () => expect((await channels()).open).toBe(0), { timeout: 3000, interval: 20 });
    expect(teardown.sockets).toBe(1);
    expect(teardown.providers.size).toBe(providers);
    expect([...teardown.providers].every((provider) => provider.document.isDestroyed)).toBe(true);
  }

  function run(options: Partial<DownloadOptions> & { account?: string } = {}) {
    const sent: CloudDownloadInput[] = [];
    const progress: [number, number][] = [];
    const ticket = vi.fn(suite.service.ticketOf(options.account ?? 'ana'));
    const cloud = {
      ticket,
      download: vi.fn(async (input: CloudDownloadInput) => {
        sent.push(input);
        return answer;
      }),
    };
    const result = downloadCloudProject({
      cloud,
      projectId: film,
      syncUrl: suite.service.syncUrl,
      onProgress: (done, total) => progress.push([done, total]),
      WebSocketPolyfill: QuietWebSocket,
      ...options,
    });
    return { result, sent, progress, cloud };
  }

  it('fetches the live scripts four at a time with one ticket and sends what could be read', async () => {
    watchTeardown();
    const { result, sent, progress, cloud } = run();
    await expect(result).resolves.toBe(answer);

    expect(cloud.ticket).toHaveBeenCalledTimes(1);
    expect(progress).toEqual([[0, 9], ...Array.from({ length: 9 }, (_, at) => [at + 1, 9])]);
    const log = await channels();
    const names = log.authorisations.map((entry) => entry.channel.slice(film.length + 1));
    expect(names.slice(0, 2)).toEqual(['structure', 'project']);
    expect(names.slice(2).sort()).toEqual(scriptIds.slice(0, 9).map((id) => `document:${id}`).sort());
    expect(log.authorisations.every((entry) => entry.outcome === 'authorised')).toBe(true);
    // The structure and the project, and one group of four scripts.
    expect(teardown.peak).toBe(6);

    const [input] = sent;
    expect(input!.projectId).toBe(film);
    expect(input!.structure.title).toBe('Nachtzug');
    // The script that never got content is left out; the damaged one is repaired as the editor reads it.
    expect(input!.documents.map((document) => document.id).sort()).toEqual(scriptIds.slice(0, 8).sort());
    const repaired = parseContent(input!.documents.find((document) => document.id === damagedId)!.contentJson);
    expect(repaired.ok && repaired.document.elements.map((element) => [element.type, 'content' in element ? element.content.map((run) => run.text).join('') : ''])).toEqual([
      ['scene_heading', ''],
      ['action', 'inner'],
      ['action', 'loose'],
    ]);
    expect(input!.ydocs.map((entry) => entry.name)).toEqual(['project', 'structure']);
    const project = new Y.Doc();
    Y.applyUpdate(project, Buffer.from(input!.ydocs[0]!.state, 'base64'));
    expect(project.getMap('notes').get('mood')).toBe('nachts');
    const structure = new Y.Doc();
    Y.applyUpdate(structure, Buffer.from(input!.ydocs[1]!.state, 'base64'));
    expect(readCloudStructure(structure)?.documents.find((entry) => entry.id === deletedId)?.deleted).toBe(true);

    // Two project-wide documents and nine scripts.
    await nothingLeft(11);
  });

  it('refuses a structure without a title before asking for the project', async () => {
    await suite.service.control('seed', seed(structureWith((structure) => (structure.title = '  '))));
    watchTeardown();
    const { result, sent } = run();
    await expect(result).rejects.toEqual(new CloudError('not_found', 'Das Projekt ist noch nicht vollständig in der Cloud.'));
    expect(sent).toEqual([]);
    const names = (await channels()).authorisations.map((entry) => entry.channel);
    expect(names).toEqual([`${film}/structure`]);
    await nothingLeft(1);
  });

  it.each([
    ['forbidden', 'not_found', 'Das Projekt ist nicht (mehr) in der Cloud.'],
    ['unknown-document', 'unauthorized', 'Die Cloud hat die Verbindung nicht angenommen.'],
    ['invalid-ticket', 'unauthorized', 'Die Cloud hat die Verbindung nicht angenommen.'],
  ])('ends the whole download when a script channel is refused as "%s"', async (reason, code, message) => {
    await suite.service.control('refuse-channel', { channel: `${film}/document:${scriptIds[5]}`, reason });
    watchTeardown();
    const { result, sent, progress } = run();
    await expect(result).rejects.toEqual(new CloudError(code as CloudError['code'], message));
    expect(sent).toEqual([]);
    expect(progress.at(-1)![0]).toBeLessThan(9);
    // The two before them, the first group and the failed one's group.
    await nothingLeft(10);
  });

  it('takes an account without a role in the project as a project gone', async () => {
    const { result } = run({ account: 'olga' });
    await expect(result).rejects.toMatchObject({ code: 'not_found', message: 'Das Projekt ist nicht (mehr) in der Cloud.' });
    await vi.waitFor(async () => expect((await channels()).open).toBe(0), { timeout: 3000, interval: 20 });
  });

  it('passes on a failed ticket and a failed build of the file', async () => {
    const noTicket = vi.fn(async () => Promise.reject(new CloudError('unauthorized', 'Bitte melde dich erneut an.')));
    await expect(downloadCloudProject({ cloud: { ticket: noTicket, download: vi.fn() }, projectId: film, syncUrl: suite.service.syncUrl })).rejects.toMatchObject({
      code: 'unauthorized',
    });

    watchTeardown();
    const refused = new CloudError('not_found', 'Das Projekt ist noch nicht vollständig in der Cloud.');
    const { result } = run({ cloud: { ticket: suite.service.ticketOf('ana'), download: vi.fn(async () => Promise.reject(refused)) } });
    await expect(result).rejects.toBe(refused);
    await nothingLeft(11);
  });
});

describe('a service that never brings a channel in step', () => {
  let silent: WebSocketServer | null = null;
  afterEach(async () => {
    await new Promise((done) => (silent ? silent.close(done) : done(undefined)));
    silent = null;
  });

  it('fails as not answering after the channel limit and leaves nothing open', async () => {
    silent = new WebSocketServer({ host: '127.0.0.1', port: 0 });
    await new Promise((listening) => silent!.once('listening', listening));
    const port = (silent.address() as { port: number }).port;
    const connections: import('ws').WebSocket[] = [];
    silent.on('connection', (ws) => connections.push(ws));

    const download = vi.fn();
    const started = Date.now();
    const result = downloadCloudProject({
      cloud: { ticket: async () => 'ticket', download },
      projectId: film,
      syncUrl: `ws://127.0.0.1:${port}/sync`,
      WebSocketPolyfill: QuietWebSocket,
      channelLimitMs: 300,
    });
    await expect(result).rejects.toEqual(new CloudError('network', 'Die Cloud antwortet gerade nicht.'));
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
    expect(download).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(connections.every((ws) => ws.readyState === ws.CLOSED)).toBe(true), { timeout: 3000, interval: 20 });
    expect(connections.length).toBeGreaterThan(0);
  });
});
