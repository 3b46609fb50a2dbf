// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalizeSettings } from '../../app/settings';
import { createWorkspaceStore, type WorkspaceStorage } from '../../library/workspaceStore';
import { createSettingsStore } from '../../shell/settingsStore';
import { dictionaryKey } from '../../editor/extensions/dictionary';
import { notARevision } from '../../editor/extensions/revisionTracking';
import { MemoryYStorage } from '../../editor/persistence/memoryYStorage';
import { openYDoc } from '../../editor/persistence/documentRegistry';
import { lines, testEditor, typeText } from '../../editor/testing/harness';
import { emptyIndex } from '../../screenplay/sceneIndex';
import { standbyEngine } from '../readThrough/speechEngine';
import { addDictionaryWord } from '../spelling/dictionary';
import { createSprint } from '../sprints/sprints';
import { wordsOnDay } from '../goals/writingLogOps';
import { localDay } from '../dates';
import { attachWritingAids, type WritingSession } from './writingHookup';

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
  it('logs the own words of each change, not those marked as no revision', () => {
    vi.useFakeTimers({ now: new Date(2024, 4, 1, 10).getTime() });
    const { editor, settings, detach } = setUp('Es regnet|.');
    typeText(editor, ' heute sehr');
    editor.view.dispatch(editor.state.tr.insertText(' nicht gezählt', 1).setMeta(notARevision, true));
    vi.advanceTimersByTime(1000);
    expect(wordsOnDay(settings.getState().settings['goals.log'], 'p1/d1', localDay(Date.now()))).toBe(2);
    const select = editor.state.doc.content.size;
    editor.view.dispatch(editor.state.tr.delete(select - 10, select - 1));
    detach();
    expect(wordsOnDay(settings.getState().settings['goals.log'], 'p1/d1', localDay(Date.now()))).toBe(0);
  });

  it('counts into a running sprint until its end', () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const { editor, workspace, detach } = setUp('Es regnet|.');
    workspace.getState().setSprint(createSprint(Date.now(), 5));
    typeText(editor, ' und regnet');
    expect(workspace.getState().sprint).toMatchObject({ words: 2 });
    vi.setSystemTime(1_000_000 + 5 * 60_000);
    typeText(editor, ' weiter');
    expect(workspace.getState().sprint).toMatchObject({ words: 2 });
    detach();
  });

  it('offers the word at the cursor, the elements with the selection and the dialogue lines', () => {
    const { editor, session, detach } = setUp('Die Stea|dicam fährt.');
    expect(session.wordAtCursor()).toBe('Steadicam');
    const { elements, selection } = session.editorElements();
    expect(elements.map((element) => element.type)).toEqual(['scene_heading', 'action', 'character', 'dialogue']);
    expect(selection).toMatchObject({ from: { index: 1, offset: 8 }, empty: true });
    session.dialogue!.setElementText('e3', 'Tschüss\nbis bald.');
    expect(lines(editor)[3]).toEqual(['dialogue', 'Tschüss\nbis bald.']);
    expect(session.readThrough.getState().supported).toBe(false);
    detach();
  });

  it('sends the project dictionary to the spell-check exemptions and follows its changes', async () => {
    const { editor, storage, detach } = setUp('Die Steadicam fährt.');
    const handle = await openYDoc(storage, 'p1', 'project');
    await vi.waitFor(() => expect(dictionaryKey.getState(editor.state)?.words).toEqual([]));
    addDictionaryWord(handle.doc, 'Steadicam');
    expect(dictionaryKey.getState(editor.state)?.words).toEqual(['steadicam']);
    handle.release();
    detach();
  });
});
