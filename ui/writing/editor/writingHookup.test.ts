// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalizeSettings } from '../../app/settings';
import { createWorkspaceStore, type WorkspaceStorage } from '../../documents/workspaceStore';
import { createSettingsStore } from '../../shell/settingsStore';
import { dictionaryKey } from '../../editor/extensions/dictionary';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { openYDoc } from '../../documents/documentRegistry';
import { at } from '../../editor/testing/grouped';
import { testEditor } from '../../editor/testing/harness';
import { emptyIndex } from '../../screenplay/sceneIndex';
import { standbyEngine } from '../readThrough/speechEngine';
import { addDictionaryWord } from '../spelling/dictionary';
import { findOrCreateElement, updateElement } from '../../production/breakdown/catalog';
import { addRoleProfile, removeRoleProfile, setRoleField } from '../../material/roles';
import { attachWritingAids, type WritingSession } from './writingHookup';
import { Awareness } from 'y-protocols/awareness';
import { createAccountStore } from '../../account/accountStore';
import type { AccountAdapter } from '../../account/accountAdapter';
import { registerAwareness } from '../../cloud/presence';
import { readThroughKey } from '../readThrough/readControl';
import { fakeEngine } from '../tableRead/testing/room';

afterEach(() => vi.useRealTimers());

function setUp(text: string) {
  const editor = testEditor([
    ['scene_heading', 'INT. FLUR – TAG'],
    ['action', text],
    ['character', 'ANNA'],
    ['dialogue', 'Hallo du.'],
  ]);
  const settings = createSettingsStore({ setSetting: () => Promise.resolve() }, normalizeSettings({}, 1440), { warn: () => undefined });
  const workspace = createWorkspaceStore({} as WorkspaceStorage);
  const storage = new MemoryYStorage();
  const session = {} as WritingSession;
  const detach = attachWritingAids({
    editor,
    session,
    projectId: 'p1',
    documentId: 'd1',
    language: () => 'de',
    index: () => emptyIndex(),
    settings,
    workspace,
    storage,
    engine: standbyEngine(),
  });
  return { editor, settings, workspace, storage, session, detach };
}

describe('the writing hook-up of the editor', () => {
  it('offers the word at the cursor and the elements with the selection', () => {
    const { editor, session, detach } = setUp('Die Stea|dicam fährt.');
    expect(session.wordAtCursor()).toBe('Steadicam');
    const { elements, selection } = session.editorElements();
    expect(elements.map((element) => element.type)).toEqual(['scene_heading', 'action', 'character', 'dialogue']);
    expect(selection).toMatchObject({ from: { index: 1, offset: 8 }, empty: true });
    editor.commands.setTextSelection({ from: at(editor.state.doc, 18), to: at(editor.state.doc, 21) });
    expect(session.editorElements().selection).toMatchObject({ from: { index: 1, offset: 0 }, to: { index: 1, offset: 3 }, empty: false });
    expect(session.wordAtCursor()).toBe('Die');
    expect(session.readThrough.getState().supported).toBe(false);
    detach();
  });

  it('sends the project dictionary and the element names to the spell-check exemptions and follows their changes', async () => {
    const { editor, storage, detach } = setUp('Die Steadicam fährt.');
    const handle = await openYDoc(storage, 'p1', 'project');
    await vi.waitFor(() => expect(dictionaryKey.getState(editor.state)?.words).toEqual([]));
    addDictionaryWord(handle.doc, 'Steadicam');
    expect(dictionaryKey.getState(editor.state)?.words).toEqual(['steadicam']);
    // The words of the breakdown elements' names join them, each once, and follow a rename.
    const hut = findOrCreateElement(handle.doc, 'wardrobe', 'Zylinderhut von Onkel Ömer')!;
    findOrCreateElement(handle.doc, 'props', 'steadicam');
    expect(dictionaryKey.getState(editor.state)?.words).toEqual(['onkel', 'steadicam', 'von', 'zylinderhut', 'ömer']);
    updateElement(handle.doc, hut, { name: 'Melone' });
    expect(dictionaryKey.getState(editor.state)?.words).toEqual(['melone', 'steadicam']);
    handle.release();
    detach();
  });

  it('exempts the names of the profiled roles, also those without a cue in this script, and follows their removal', async () => {
    const { editor, storage, detach } = setUp('Frau Brückner sieht Kommissar Ölschläger.');
    const handle = await openYDoc(storage, 'p1', 'project');
    const exempted = () =>
      dictionaryKey
        .getState(editor.state)!
        .decorations.find()
        .map((decoration) => editor.state.doc.textBetween(decoration.from, decoration.to))
        .sort();
    await vi.waitFor(() => expect(dictionaryKey.getState(editor.state)?.words).toEqual([]));
    expect(exempted()).toEqual([]);
    addRoleProfile(handle.doc, 'KOMMISSAR ÖLSCHLÄGER');
    addRoleProfile(handle.doc, 'FRAU BRÜCKNER');
    expect(dictionaryKey.getState(editor.state)?.words).toEqual(['brückner', 'frau', 'kommissar', 'ölschläger']);
    expect(exempted()).toEqual(['Brückner', 'Frau', 'Kommissar', 'Ölschläger']);
    // Writing into a profile leaves the names as they are; removing a profile takes its words out.
    setRoleField(handle.doc, 'FRAU BRÜCKNER', 'notes', 'Zeugin');
    expect(dictionaryKey.getState(editor.state)?.words).toEqual(['brückner', 'frau', 'kommissar', 'ölschläger']);
    removeRoleProfile(handle.doc, 'KOMMISSAR ÖLSCHLÄGER');
    expect(exempted()).toEqual(['Brückner', 'Frau']);
    handle.release();
    detach();
  });

  it('hangs a table read on the team project that shares the engine and stops the read-through on joining', async () => {
    const editor = testEditor([
      ['scene_heading', 'INT. FLUR – TAG'],
      ['character', 'ANNA'],
      ['dialogue', 'Hallo du.'],
    ]);
    const settings = createSettingsStore({ setSetting: () => Promise.resolve() }, normalizeSettings({}, 1440), { warn: () => undefined });
    const workspace = createWorkspaceStore({} as WorkspaceStorage);
    workspace.getState().setCloudTeam('team-1');
    workspace.getState().setCloudRole('read');
    const account = createAccountStore({} as AccountAdapter, { user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false });
    const storage = new MemoryYStorage();
    const { engine, texts } = fakeEngine();
    const session = {} as WritingSession;
    const detach = attachWritingAids({ editor, session, projectId: 'p1', documentId: 'd1', language: () => 'de', index: () => emptyIndex(), settings, workspace, storage, account, engine });
    const structure = await openYDoc(storage, 'p1', 'structure');
    const awareness = new Awareness(structure.doc);
    registerAwareness('p1', 'structure', awareness);
    const table = session.tableRead;
    await vi.waitFor(() => expect(table.getState()).toMatchObject({ connected: true, team: true, canLead: false, me: { id: 'u1', name: 'Ada' } }));
    expect(table.getState().start('start', new Map())).toBe(false);
    workspace.getState().setCloudRole('write');
    expect(table.getState().canLead).toBe(true);

    session.readThrough.getState().start('cursor');
    expect(session.readThrough.getState().status).toBe('playing');
    expect(table.getState().start('start', new Map())).toBe(true);
    expect(session.readThrough.getState().status).toBe('idle');
    expect((structure.doc.getMap('tableReads').get('d1') as { host: { name: string } }).host.name).toBe('Ada');
    expect(texts()).toEqual(['Innen. Flur. Tag.', 'Innen. Flur. Tag.']);

    readThroughKey(workspace, session);
    expect(table.getState().reading?.paused).toBe(true);
    readThroughKey(workspace, session);
    expect(table.getState().reading?.paused).toBe(false);
    expect(session.readThrough.getState().status).toBe('idle');

    workspace.getState().setCloudTeam(null);
    expect(table.getState()).toMatchObject({ team: false, connected: false, reading: null, ended: true });
    registerAwareness('p1', 'structure', null);
    structure.release();
    detach();
  });
});
