import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { flushYDoc, yDocState } from '../documents/documentRegistry';
import type { ProjectStructure } from '../shell/records';
import { ProjectSync, type CloudSyncStatus, type ProjectSyncOptions } from './projectSync';
import { pendingPurges, readCloudStructure } from './structureDocument';
import { episodeTitles, FakeProjectFile, openWorkspace, scriptJson, seriesManifest, typeInto } from './testing/projectFile';
import { QuietWebSocket, standInSuite } from './testing/standIn';
import '../app/cloud';

const film = '0f0e0d0c-0b0a-4908-8706-050403020100';
const pilot = { id: 'a1a1a1a1-0000-4000-8000-000000000001', title: 'Abfahrt', documentId: 'd1d1d1d1-0000-4000-8000-000000000001' };
const second = { id: 'a2a2a2a2-0000-4000-8000-000000000002', title: 'Tunnel', documentId: 'd2d2d2d2-0000-4000-8000-000000000002' };

describe('two devices of one writer through the stand-in', () => {
  const suite = standInSuite(() => ({
    accounts: [{ id: 'ana', name: 'Ana', email: 'ana@example.org', tokens: ['ana'] }],
    teams: [],
    projects: [{ id: film, title: 'Nachtzug', ownerId: 'ana', teamId: null }],
  }));
  const { running } = suite;

  const deleteOnService = async ({ documentId }: { documentId: string }) => {
    const answer = await fetch(`http://127.0.0.1:${suite.service.port}/api/projects/${film}/docs/document:${documentId}`, {
      method: 'DELETE',
      headers: { Authorization: 'Bearer ana' },
    });
    if (!answer.ok) throw new Error(`delete: ${answer.status}`);
  };

  async function device(file: FakeProjectFile, options: Partial<ProjectSyncOptions> = {}) {
    const workspace = await openWorkspace(file);
    const statuses: CloudSyncStatus[] = [];
    const cloud = {
      ticket: suite.service.ticketOf('ana'),
      deleteDocument: vi.fn(deleteOnService),
      syncAssets: vi.fn(async () => ({ uploaded: 0, downloaded: [], missing: [], quotaExceeded: false })),
    };
    const sync = new ProjectSync({
      storage: file,
      workspace,
      cloud,
      projectId: file.manifest.id,
      syncUrl: suite.service.syncUrl,
      network: 'on',
      role: () => null,
      chat: () => false,
      onStatus: (status) => statuses.push(status),
      WebSocketPolyfill: QuietWebSocket,
      reconnectDelayMs: 100,
      projectionDelayMs: 50,
      assetDelayMs: 50,
      ...options,
    });
    running.push(sync);
    await sync.start();
    const doc = (name: string) => yDocState(file, film, name).doc as Y.Doc;
    const state = () => statuses.at(-1)?.state;
    const change = (edit: (manifest: ProjectStructure) => void) => workspace.getState().changeStructure(() => file.edit(edit));
    return { sync, workspace, cloud, statuses, state, doc, change, file };
  }

  const reached = (what: () => unknown, timeout = 8000) => vi.waitFor(async () => expect(await what()).toBeTruthy(), { timeout, interval: 25 });

  /** Device A uploads; B starts from a copy of A's file taken once A is in step and has stored everything. */
  async function twoDevices(bOptions: Partial<ProjectSyncOptions> = {}) {
    const fileA = new FakeProjectFile(seriesManifest(film, 'Nachtzug', [pilot]));
    const a = await device(fileA);
    await reached(() => a.state() === 'synced' && fileA.base !== null);
    for (const name of ['structure', 'project', `document:${pilot.documentId}`, `comments:${pilot.documentId}`]) await flushYDoc(fileA, film, name);
    const b = await device(fileA.copy(), bOptions);
    await reached(() => b.state() === 'synced');
    return { a, b };
  }

  it("writes a script typed on one device into the other's file, never the one open in the editor there", async () => {
    const { a, b } = await twoDevices();
    typeInto(a.doc(`document:${pilot.documentId}`), ' Der Zug hält.');
    await reached(() => b.file.contents.get(pilot.documentId)?.contentJson.includes('Der Zug hält.'));
    expect(b.file.saves.at(-1)).toMatchObject({ baseRevision: 1, contentVersion: 1, autoSnapshotIntervalMs: 0 });

    b.workspace.getState().registerSession({ documentId: pilot.documentId, flush: async () => undefined, hasUnsavedChanges: () => false });
    const saves = b.file.saves.length;
    typeInto(a.doc(`document:${pilot.documentId}`), ' Niemand steigt aus.');
    await reached(() => String(b.doc(`document:${pilot.documentId}`).getXmlFragment('screenplay').toJSON()).includes('Niemand steigt aus.'));
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(b.file.saves.length).toBe(saves);
  });

  it('keeps a script whose content cannot be read out of the sync, and tells why', async () => {
    const file = new FakeProjectFile(seriesManifest(film, 'Nachtzug', [pilot]));
    file.contents.set(pilot.documentId, { title: pilot.title, revision: 1, contentJson: '{"formatVersion": 1, "elements": 3' });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const a = await device(file);
    await reached(() => a.state() === 'synced');
    expect(error).toHaveBeenCalledWith('A screenplay could not be opened for the sync.', expect.objectContaining({ message: `Screenplay ${pilot.documentId} cannot be read.` }));
    expect(file.stored(film, `document:${pilot.documentId}`)).toMatchObject({ state: null, updates: [] });
  });

  it.each([
    ['one conflict: saved again on the new revision', ['revision_conflict'], 2, true],
    ['two conflicts: logged, not tried again', ['revision_conflict', 'revision_conflict'], 2, false],
  ] as const)('a write-back meeting %s', async (_name, failures, attempts, saved) => {
    const { a, b } = await twoDevices();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    b.file.failing.saveDocument.push(...failures);
    typeInto(a.doc(`document:${pilot.documentId}`), ' Ein Pfiff.');
    await reached(() => b.file.saves.length === attempts);
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(b.file.saves).toHaveLength(attempts);
    expect(b.file.contents.get(pilot.documentId)?.contentJson.includes('Ein Pfiff.')).toBe(saved);
    expect(warn.mock.calls.filter(([text]) => text === 'The JSON of a synced screenplay could not be written.')).toHaveLength(saved ? 0 : 1);
  });

  it("brings a new episode with its script into the other's file once its channel is in step", async () => {
    const { a, b } = await twoDevices();
    a.file.contents.set(second.documentId, { title: second.title, revision: 1, contentJson: scriptJson(second.title, 'EXT. BAHNSTEIG - NACHT', 'Regen.') });
    await a.change((manifest) => {
      manifest.documents.push({ id: second.documentId, kind: 'screenplay', title: second.title, revision: 1, updatedAt: 1, summary: { sceneCount: 1, wordCount: 1, pageEstimate: 1, characterCount: 0 } });
      manifest.seasons[0]?.episodes.push({ id: second.id, number: 2, title: second.title, documentId: second.documentId });
    });
    await reached(() => b.file.contents.get(second.documentId)?.contentJson.includes('Regen.'));
    expect(episodeTitles(b.file.manifest)).toEqual(['Abfahrt', 'Tunnel']);
    const withDocument = b.file.applied.find((input) => input.documents.some((document) => document.id === second.documentId));
    expect(withDocument?.documents[0]?.contentVersion).toBe(1);
    // Once the file holds it, the document is one of B's own mirrors and nothing is pending.
    await reached(() => b.state() === 'synced');
    expect(b.statuses.some((status) => status.pending > 0)).toBe(true);
  });

  it.each([
    ['the first deletion fails and the next change tries again', 1],
    ['the deletion succeeds at once', 0],
  ])('purges a document deleted for good: %s', async (_name, failures) => {
    const { a, b } = await twoDevices({ role: () => 'comment' });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    for (let i = 0; i < failures; i += 1) a.cloud.deleteDocument.mockRejectedValueOnce(new Error('offline'));
    await a.change((manifest) => {
      manifest.documents = [];
      for (const season of manifest.seasons) season.episodes = [];
    });
    await reached(() => a.cloud.deleteDocument.mock.calls.length === 1);
    if (failures > 0) {
      await reached(() => warn.mock.calls.some(([text]) => text === 'A deleted screenplay is still on the server; next time.'));
      expect(pendingPurges(a.doc('structure'))).toEqual([pilot.documentId]);
      await a.change((manifest) => {
        manifest.title = 'Nachtzug II';
      });
    }
    await reached(() => pendingPurges(a.doc('structure')).length === 0);
    expect(a.cloud.deleteDocument).toHaveBeenCalledTimes(1 + failures);
    await reached(() => !b.file.contents.has(pilot.documentId) && episodeTitles(b.file.manifest).length === 0);
    expect(readCloudStructure(b.doc('structure'))?.documents.find((document) => document.id === pilot.documentId)?.deleted).toBe(true);
    // A commenter never deletes on the suite.service.
    expect(b.cloud.deleteDocument).not.toHaveBeenCalled();
  });
});
