import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryYStorage } from '../documents/memoryYStorage';
import { currentFormatVersion, formatVersionMapName, screenplayFromYDoc, seedScreenplayDoc } from '../editor/sharedDoc';
import { createWorkspaceStore, type WorkspaceSession, type WorkspaceStorage } from '../documents/workspaceStore';
import { createContent, createElement, elementText, serializeContent } from '../screenplay/content';
import type { ScriptElement } from '../screenplay/contentSchema';
import { base64ToBytes } from '../shell/base64';
import type { CreateDraftInput, DocumentContent, DraftEntry, ProjectStructure } from '../shell/records';
import { documentEntry, documentSummary, projectStructure } from '../shell/testing/records';
import { draftActions, missingDraftText, noProjectText, notLeftText } from './draftActions';

const draft = (documentId: string, anchorId: string, name: string): DraftEntry => ({
  documentId,
  anchorId,
  name,
  title: 'Nachtzug',
  createdAt: 1,
  revision: 1,
  updatedAt: 1,
  summary: documentSummary,
});

function screenplay(heading: string) {
  const content = createContent('Nachtzug', 'de', 'screenplay-a4');
  content.elements = [createElement('scene_heading', heading) as ScriptElement];
  return content;
}

/** A film "m" in project "p", its storage answering the draft commands with `answer`. */
async function setup(structure: ProjectStructure = projectStructure('p', { documents: [documentEntry('m', { title: 'Nachtzug' })] })) {
  const ystorage = new MemoryYStorage();
  const stored: DocumentContent = {
    id: 'm',
    kind: 'screenplay',
    title: 'Nachtzug',
    revision: 1,
    contentJson: serializeContent(screenplay('INT. ABTEIL - NACHT')),
    contentVersion: 1,
    updatedAt: 1,
  };
  let answer: ProjectStructure = structure;
  const createDraft = vi.fn(async (_input: CreateDraftInput) => answer);
  const deleteDraft = vi.fn(async () => answer);
  const fail = () => Promise.reject(new Error('not used'));
  const storeStorage: WorkspaceStorage = {
    openProject: async () => structure,
    closeProject: async () => undefined,
    addEpisode: fail,
    addSeason: fail,
    rename: fail,
    trashEpisode: fail,
    restoreEpisode: fail,
    deleteEpisode: fail,
    moveEpisode: fail,
    createDraft,
    renameDraft: fail,
    promoteDraft: fail,
    deleteDraft,
  };
  const workspace = createWorkspaceStore(storeStorage);
  await workspace.getState().open('p');
  const navigate = vi.fn<(to: string) => void>();
  const storage = Object.assign(ystorage, { loadDocument: vi.fn(async () => stored) });
  const actions = draftActions({ storage, workspace, navigate, timeoutMs: 30 });
  return { ystorage, stored, workspace, navigate, actions, createDraft, deleteDraft, answerWith: (next: ProjectStructure) => (answer = next) };
}

const session = (documentId: string, flush: () => Promise<void> = async () => undefined, doc?: Y.Doc): WorkspaceSession => ({
  documentId,
  doc: doc ?? null,
  flush,
  hasUnsavedChanges: () => false,
});

afterEach(() => vi.useRealTimers());

describe('creating a draft', () => {
  it('sends the source as it is in its shared document and answers the new draft', async () => {
    const { workspace, actions, createDraft, answerWith, ystorage } = await setup();
    // The shared document differs from the stored projection: it wins.
    const shared = new Y.Doc();
    seedScreenplayDoc(shared, screenplay('EXT. BAHNSTEIG - TAG'));
    ystorage.stored('p', 'document:m').state = Y.encodeStateAsUpdate(shared);
    const before = workspace.getState().manifest!;
    answerWith({ ...before, drafts: [draft('m', 'm', 'Entwurf 1'), draft('n', 'm', 'Neu')] });

    await expect(actions.create('m', 'Neu', 'Entwurf 1')).resolves.toBe('n');
    const input = createDraft.mock.calls[0]![0];
    expect(input).toMatchObject({ sourceDocumentId: 'm', name: 'Neu', sourceName: 'Entwurf 1', document: { title: 'Nachtzug' } });
    expect(JSON.parse(input.document.contentJson).elements[0].content[0].text).toBe('EXT. BAHNSTEIG - TAG');
    const sent = new Y.Doc();
    Y.applyUpdate(sent, base64ToBytes(input.state));
    const read = screenplayFromYDoc(sent, screenplay('').meta);
    expect(read.ok && elementText(read.content.elements[0]!)).toBe('EXT. BAHNSTEIG - TAG');
  });

  it('takes the live document of the editor when the source is open', async () => {
    const { workspace, actions, createDraft, answerWith } = await setup();
    const live = new Y.Doc();
    seedScreenplayDoc(live, screenplay('INT. LIVE - NACHT'));
    workspace.getState().registerSession(session('m', undefined, live));
    answerWith({ ...workspace.getState().manifest!, drafts: [draft('m', 'm', 'Entwurf 1'), draft('n', 'm', 'Neu')] });
    await actions.create('m', 'Neu', 'Entwurf 1');
    expect(JSON.parse(createDraft.mock.calls[0]![0].document.contentJson).elements[0].content[0].text).toBe('INT. LIVE - NACHT');
  });

  it('seeds a shared document that has no stored state from the content', async () => {
    const { actions, answerWith, workspace, createDraft } = await setup();
    answerWith({ ...workspace.getState().manifest!, drafts: [draft('m', 'm', 'Entwurf 1'), draft('n', 'm', 'Neu')] });
    await actions.create('m', 'Neu', 'Entwurf 1');
    const sent = new Y.Doc();
    Y.applyUpdate(sent, base64ToBytes(createDraft.mock.calls[0]![0].state));
    const read = screenplayFromYDoc(sent, screenplay('').meta);
    expect(read.ok && elementText(read.content.elements[0]!)).toBe('INT. ABTEIL - NACHT');
  });

  it.each([
    ['an answer without a new entry', (s: ProjectStructure) => ({ ...s, drafts: [draft('m', 'm', 'Entwurf 1')] }), missingDraftText],
    ['an answer whose only other entry was known', (s: ProjectStructure) => s, missingDraftText],
  ])('fails on %s', async (_case, answer, message) => {
    const known = projectStructure('p', { documents: [documentEntry('m')], drafts: [draft('m', 'm', 'Entwurf 1'), draft('old', 'm', 'Alt')] });
    const { actions, answerWith } = await setup(known);
    answerWith(answer(known));
    await expect(actions.create('m', 'Neu', 'Entwurf 1')).rejects.toThrow(message);
  });

  it('refuses a shared document of a newer format and sends nothing', async () => {
    const { actions, createDraft, ystorage } = await setup();
    const shared = new Y.Doc();
    seedScreenplayDoc(shared, screenplay('INT. ZUKUNFT - TAG'));
    shared.getMap(formatVersionMapName).set('version', currentFormatVersion + 1);
    ystorage.stored('p', 'document:m').state = Y.encodeStateAsUpdate(shared);
    await expect(actions.create('m', 'Neu', 'Entwurf 1')).rejects.toThrow('Screenplay m cannot be read (unsupported_version).');
    expect(createDraft).not.toHaveBeenCalled();
  });

  it('fails without an open project', async () => {
    const { workspace, actions } = await setup();
    await workspace.getState().close();
    await expect(actions.create('m', 'Neu', 'Entwurf 1')).rejects.toThrow(noProjectText);
  });
});

describe('opening and removing drafts', () => {
  const grouped = () => projectStructure('p', { documents: [documentEntry('m')], drafts: [draft('m', 'm', 'Entwurf 1'), draft('s', 'm', 'Seite')] });

  it('saves the pending changes before switching; a failed save stays and a discard switches', async () => {
    const { workspace, actions, navigate } = await setup(grouped());
    const flush = vi.fn().mockRejectedValueOnce(new Error('Platte voll')).mockResolvedValue(undefined);
    workspace.getState().registerSession(session('m', flush));
    await expect(actions.open('s')).rejects.toThrow('Platte voll');
    expect(navigate).not.toHaveBeenCalled();
    await actions.open('s', { discard: true });
    expect(flush).toHaveBeenCalledTimes(1);
    expect(navigate).toHaveBeenCalledWith('/project/p/s');
  });

  it('moves the editor to the main draft before deleting the one it shows', async () => {
    const { workspace, actions, navigate, deleteDraft } = await setup(grouped());
    const unregister = workspace.getState().registerSession(session('s'));
    navigate.mockImplementation(() => {
      unregister();
      workspace.getState().registerSession(session('m'));
    });
    await actions.remove('s', false);
    expect(navigate).toHaveBeenCalledWith('/project/p/m');
    expect(deleteDraft).toHaveBeenCalledTimes(1);
  });

  it('deletes nothing when the editor does not leave the draft in time', async () => {
    const { workspace, actions, navigate, deleteDraft } = await setup(grouped());
    workspace.getState().registerSession(session('s'));
    await expect(actions.remove('s', true)).rejects.toThrow(notLeftText);
    expect(navigate).toHaveBeenCalledWith('/project/p/m');
    expect(deleteDraft).not.toHaveBeenCalled();
  });

  it('deletes nothing when the pending changes cannot be saved first', async () => {
    const { workspace, actions, deleteDraft } = await setup(grouped());
    workspace.getState().registerSession(session('s', () => Promise.reject(new Error('Platte voll'))));
    await expect(actions.remove('s', true)).rejects.toThrow('Platte voll');
    expect(deleteDraft).not.toHaveBeenCalled();
  });

  it('deletes a draft the editor does not show at once, without moving the editor', async () => {
    const { workspace, actions, navigate, deleteDraft } = await setup(grouped());
    workspace.getState().registerSession(session('m'));
    await actions.remove('s', false);
    expect(navigate).not.toHaveBeenCalled();
    expect(deleteDraft).toHaveBeenCalledTimes(1);
  });

  it('goes to the folder when the group has no main draft to move to', async () => {
    const orphaned = projectStructure('p', { documents: [], primaryDocumentId: null, drafts: [draft('s', 'gone', 'A'), draft('t', 'gone', 'B')] });
    const { workspace, actions, navigate, deleteDraft } = await setup(orphaned);
    const unregister = workspace.getState().registerSession(session('s'));
    navigate.mockImplementation(() => unregister());
    await actions.remove('s', true);
    expect(navigate).toHaveBeenCalledWith('/project/p');
    expect(deleteDraft).toHaveBeenCalledTimes(1);
  });
});
