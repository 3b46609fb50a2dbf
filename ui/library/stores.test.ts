import { describe, expect, it, vi } from 'vitest';
import { createStorageAdapter } from '../shell/storageAdapter';
import { fakeBridge } from '../shell/testing/fakeBridge';
import { deferred, documentEntry, documentSummary, libraryEntry, projectStructure } from '../shell/testing/records';
import { createLibraryStore } from './libraryStore';
import { filmProjectInput } from '../documents/projectInputs';
import { createWorkspaceStore, noProjectMessage, type WorkspaceSession } from '../documents/workspaceStore';

const entry = (id: string, title: string) => libraryEntry(id, title);
const structure = (id: string, title = 'T') => projectStructure(id, { title });

function setup() {
  const { host, bridge } = fakeBridge();
  return { host, storage: createStorageAdapter(bridge) };
}

describe('library store', () => {
  it('shows "loading" only on the first refresh and keeps the list on a failed one', async () => {
    const { host, storage } = setup();
    const library = createLibraryStore(storage);
    host.reply('library_list_projects', [entry('a', 'A')]);
    const first = library.getState().refresh();
    expect(library.getState().status).toBe('loading');
    await first;
    expect(library.getState()).toMatchObject({ status: 'ready', error: null });
    const gate = deferred<unknown>();
    host.on('library_list_projects', () => gate.promise);
    const second = library.getState().refresh();
    expect(library.getState().status).toBe('ready');
    gate.reject({ code: 'storage', message: 'Platte voll' });
    await second;
    expect(library.getState()).toMatchObject({ status: 'error', error: 'Platte voll' });
    expect(library.getState().projects.map((p) => p.id)).toEqual(['a']);
  });

  it('refreshes after a creation and answers its structure; a failed creation does not refresh', async () => {
    const { host, storage } = setup();
    const library = createLibraryStore(storage);
    host.reply('library_list_projects', [entry('n', 'Neu')]).reply('project_create', structure('n', 'Neu'));
    const input = filmProjectInput('Neu', 'feature', 'de', 'screenplay-a4');
    await expect(library.getState().createProject(input)).resolves.toMatchObject({ id: 'n' });
    expect(host.commandsCalled()).toEqual(['project_create', 'library_list_projects']);
    expect(host.calls[0]?.args).toEqual({ input });
    expect(library.getState().projects.map((p) => p.title)).toEqual(['Neu']);
    host.fail('project_create', { code: 'invalid_input', message: 'Der Projekttitel ist zu lang.' });
    await expect(library.getState().createProject(input)).rejects.toMatchObject({ code: 'invalid_input' });
    expect(host.commandsCalled()).toEqual(['project_create', 'library_list_projects', 'project_create']);
  });
});

describe('workspace store', () => {
  it('opens once, retries after an error, and closes A before opening B', async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    host.fail('project_open', { code: 'not_found', message: 'Projekt fehlt.' });
    await workspace.getState().open('a');
    expect(workspace.getState()).toMatchObject({ status: 'error', error: 'Projekt fehlt.', projectId: 'a' });
    host.on('project_open', (args) => structure(String(args.projectId))).reply('project_close', null);
    await workspace.getState().open('a');
    await workspace.getState().open('a');
    expect(workspace.getState()).toMatchObject({ status: 'ready', manifest: { id: 'a' } });
    await workspace.getState().open('b');
    expect(host.calls.map((c) => `${c.cmd}:${String(c.args.projectId)}`)).toEqual([
      'project_open:a',
      'project_open:a',
      'project_close:a',
      'project_open:b',
    ]);
  });

  it('drops the answer of an opening overtaken by close', async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    const gate = deferred<unknown>();
    host.on('project_open', () => gate.promise).reply('project_close', null);
    const opening = workspace.getState().open('a');
    await workspace.getState().close();
    gate.resolve(structure('a'));
    await opening;
    expect(workspace.getState()).toMatchObject({ status: 'idle', projectId: null, manifest: null });
  });

  it('runs structure changes one after the other and keeps the last answer', async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    host.reply('project_open', structure('p'));
    await workspace.getState().open('p');
    const first = deferred<unknown>();
    const order: string[] = [];
    host.on('project_trash_episode', () => {
      order.push('trash sent');
      return first.promise;
    });
    host.on('project_move_episode', (args) => {
      order.push('move sent');
      return structure('p', `moved to ${String((args.input as { index: number }).index)}`);
    });
    const trash = workspace.getState().trashEpisode('e1');
    const move = workspace.getState().moveEpisode('e2', 's1', 3);
    await Promise.resolve();
    await Promise.resolve();
    expect(order).toEqual(['trash sent']);
    first.reject({ code: 'not_found', message: 'Folge fehlt.' });
    await expect(trash).rejects.toMatchObject({ code: 'not_found', message: 'Folge fehlt.' });
    await expect(move).resolves.toMatchObject({ title: 'moved to 3' });
    expect(order).toEqual(['trash sent', 'move sent']);
    expect(workspace.getState().manifest?.title).toBe('moved to 3');
    expect(host.calls.at(-1)?.args).toEqual({ input: { projectId: 'p', episodeId: 'e2', seasonId: 's1', index: 3 } });
  });

  it('refuses a structure change without a ready project and sends nothing', async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    await expect(workspace.getState().rename({ kind: 'project' }, 'Neu')).rejects.toMatchObject({
      code: 'not_found',
      message: noProjectMessage,
    });
    expect(host.calls).toEqual([]);
  });

  it('a failed session flush keeps the project held; discard closes it', async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    host.reply('project_open', structure('p')).reply('project_close', null);
    await workspace.getState().open('p');
    const session: WorkspaceSession = {
      documentId: 'd',
      doc: null,
      flush: vi.fn(async () => {
        throw new Error('Platte voll');
      }),
      hasUnsavedChanges: () => true,
      getDocument: () => null,
    };
    const unregister = workspace.getState().registerSession(session);
    await expect(workspace.getState().close()).rejects.toThrow('Platte voll');
    expect(workspace.getState()).toMatchObject({ status: 'ready', projectId: 'p', session });
    expect(host.commandsCalled()).toEqual(['project_open']);
    await workspace.getState().close({ discard: true });
    expect(workspace.getState()).toMatchObject({ status: 'idle', projectId: null, session: null });
    expect(host.commandsCalled()).toEqual(['project_open', 'project_close']);
    unregister();
  });

  it('saves the editor before leaving A for B; a failed save keeps A open and shows the failure', async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    host.on('project_open', (args) => structure(String(args.projectId))).reply('project_close', null);
    await workspace.getState().open('a');
    const flush = vi.fn().mockRejectedValueOnce(new Error('Platte voll')).mockResolvedValue(undefined);
    workspace.getState().registerSession({ documentId: 'd', flush, hasUnsavedChanges: () => true });
    await workspace.getState().open('b');
    expect(workspace.getState()).toMatchObject({ status: 'error', error: 'Platte voll', projectId: 'a', manifest: { id: 'a' } });
    expect(host.commandsCalled()).toEqual(['project_open']);
    await workspace.getState().open('b');
    expect(flush).toHaveBeenCalledTimes(2);
    expect(workspace.getState()).toMatchObject({ status: 'ready', projectId: 'b', manifest: { id: 'b' } });
    expect(host.calls.map((c) => `${c.cmd}:${String(c.args.projectId)}`)).toEqual(['project_open:a', 'project_close:a', 'project_open:b']);
  });

  it('a failed refresh keeps the structure', async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    host.reply('project_open', structure('p', 'alt'));
    await workspace.getState().open('p');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    host.fail('project_open', { code: 'storage', message: 'x' });
    await workspace.getState().refresh();
    expect(warn).toHaveBeenCalledWith('The project could not be read again.', expect.anything());
    expect(workspace.getState().manifest?.title).toBe('alt');
    warn.mockRestore();
  });

  it("takes a late save into the saved script's entry alone, never an older one or one of another project", async () => {
    const { host, storage } = setup();
    const workspace = createWorkspaceStore(storage);
    const draft = { documentId: 'side', anchorId: 'film', name: 'B', title: '', createdAt: 1, revision: 4, updatedAt: 1, summary: documentSummary };
    host.reply('project_open', { ...structure('p'), documents: [documentEntry('film', { revision: 3 }), documentEntry('other', { revision: 9 })], drafts: [draft] });
    await workspace.getState().open('p');
    const before = workspace.getState().manifest!;
    const summary = { ...documentSummary, sceneCount: 12 };
    const cases: [string, string, string, number, boolean][] = [
      ['another project', 'q', 'film', 5, false],
      ['a revision the entry has passed', 'p', 'other', 8, false],
      ['a document the project does not hold', 'p', 'gone', 5, false],
      ['the script', 'p', 'film', 5, true],
      ['a side draft', 'p', 'side', 6, true],
    ];
    for (const [name, projectId, documentId, revision, taken] of cases) {
      const held = workspace.getState().manifest!;
      workspace.getState().documentSaved(projectId, documentId, { revision, savedAt: 50, summary });
      const now = workspace.getState().manifest!;
      expect(now !== held, name).toBe(taken);
      const entry = now.documents.find((e) => e.id === documentId) ?? now.drafts?.find((e) => e.documentId === documentId);
      if (taken) expect(entry, name).toMatchObject({ revision, updatedAt: 50, summary: { sceneCount: 12 } });
    }
    const after = workspace.getState().manifest!;
    expect(after.documents[1]).toBe(before.documents[1]);
    expect(after.seasons).toBe(before.seasons);
    expect(host.commandsCalled()).toEqual(['project_open']);
  });

  it('counts comment focus requests and settles only the current one', () => {
    const { storage } = setup();
    const workspace = createWorkspaceStore(storage);
    workspace.getState().focusComment('c1');
    workspace.getState().focusComment('c2');
    workspace.getState().settleCommentFocus(1);
    expect(workspace.getState().commentFocus).toEqual({ id: 'c2', request: 2, settled: false });
    workspace.getState().settleCommentFocus(2);
    expect(workspace.getState()).toMatchObject({ inspectorTab: 'comments', commentFocus: { settled: true } });
  });
});
