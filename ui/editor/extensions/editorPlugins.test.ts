// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { createDocumentViewStore as createDocumentSessionStore } from '../documentViewStore';
import { at, scriptEnd, textStart } from '../testing/grouped';
import { testEditor, typeText, type Line } from '../testing/harness';
import { createIndexBuilder, sceneIndexOf } from './sceneIndex';
import { refreshSession, selectionName, typingPauseMs } from './storeBridge';
import { editPermission } from './readOnlyGuard';
import { createStore } from 'zustand/vanilla';
import { accessNow } from '../../cloud/useProjectAccess';
import { readingElement, setReadingElement } from './readThrough';
import { skipScrollKeepingWhileOpening } from './scrollKeeping';
import { flowHints } from '../flow/commands';
import { conventionsFor } from '../../screenplay/conventions';
import { testContext } from '../testing/harness';

const script: Line[] = [
  ['scene_heading', 'INT. A – TAG', { id: 'A' }],
  ['action', 'Eins zwei drei.', { id: 'a1' }],
  ['page_break', '', { id: 'pb' }],
  ['scene_heading', 'INT. B – NACHT', { id: 'B' }],
  ['character', 'ANNA', { id: 'c' }],
  ['dialogue', 'Ja|.', { id: 'd' }],
];

describe('the element index of the editor', () => {
  it('re-measures only the edited element and keeps the state when only the selection moves', () => {
    const editor = testEditor(script);
    const { build, stats } = createIndexBuilder(testContext());
    build(editor.state.doc);
    expect(stats.measured).toBe(6);
    typeText(editor, 'x');
    build(editor.state.doc);
    expect(stats.measured).toBe(7);
    const before = sceneIndexOf(editor.state);
    editor.commands.setTextSelection(at(editor.state.doc, 2));
    expect(sceneIndexOf(editor.state)).toBe(before);
    expect([...before!.knownNames]).toEqual(['ANNA']);
    expect(before!.index.scenes.map((scene) => scene.id)).toEqual(['A', 'B']);
    editor.destroy();
  });

  it('has no scenes and no names for a document of one empty action', () => {
    const editor = testEditor([['action', '|']]);
    const state = sceneIndexOf(editor.state)!;
    expect([state.index.scenes.length, state.knownNames.size]).toEqual([0, 0]);
    editor.destroy();
  });
});

describe('the store bridge', () => {
  const hints = (state: Parameters<typeof flowHints>[0], open: boolean) => flowHints(state, { options: { dialogueEnter: 'action' }, conventions: conventionsFor('de') }, open);

  it('writes only what changed and keeps unchanged scenes and breaks', () => {
    const editor = testEditor(script);
    const store = createDocumentSessionStore({ titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' });
    refreshSession(editor.view, store, hints);
    const first = store.getState();
    expect([first.current?.id, first.current?.type, first.activeSceneId, first.currentPage]).toEqual(['d', 'dialogue', 'B', 2]);
    expect(first.flowHints).toEqual({ enter: { kind: 'split' }, tab: null });

    editor.commands.setTextSelection(editor.state.selection.from + 1);
    refreshSession(editor.view, store, hints);
    const moved = store.getState();
    expect(moved.current).toBe(first.current);
    // The selection alone leaves the editor's index as it was: nothing of it is written again.
    expect(moved.index).toBe(first.index);
    expect(moved.flowHints).toEqual({ enter: { kind: 'element', type: 'action' }, tab: { kind: 'element', type: 'parenthetical' } });
    const heard = vi.fn();
    const stop = store.subscribe(heard);
    refreshSession(editor.view, store, hints);
    expect(heard).not.toHaveBeenCalled();
    stop();

    // A new index of the editor with the same scenes and breaks keeps those lists.
    const start = textStart(editor.state.doc, 0);
    editor.view.dispatch(editor.state.tr.insertText('x', start).delete(start, start + 1));
    refreshSession(editor.view, store, hints);
    const rebuilt = store.getState();
    expect(rebuilt.index).not.toBe(first.index);
    expect(rebuilt.index.scenes).toBe(first.index.scenes);
    expect(rebuilt.index.pagination.breaks).toBe(first.index.pagination.breaks);

    typeText(editor, ' Gut.');
    refreshSession(editor.view, store, hints);
    const typed = store.getState();
    expect(typed.index.scenes[0]).toBe(first.index.scenes[0]);
    expect(typed.index.scenes[1]).not.toBe(first.index.scenes[1]);

    editor.commands.setTextSelection(at(editor.state.doc, 3));
    refreshSession(editor.view, store, hints);
    expect([store.getState().activeSceneId, store.getState().currentPage]).toEqual(['A', 1]);
    editor.destroy();
  });
});

describe('the store bridge while typing', () => {
  const meta = { titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de' as const, formatProfile: 'screenplay-a4' as const };
  const frame = () => vi.advanceTimersByTime(20);
  const open = () => {
    const session = createDocumentSessionStore(meta);
    const editor = testEditor(script, { session });
    frame();
    return { editor, session };
  };
  const wordsOf = (session: ReturnType<typeof createDocumentSessionStore>) => session.getState().index.scenes.map((scene) => scene.wordCount);

  afterEach(() => vi.useRealTimers());

  it('publishes text typed into the current element once typing pauses, and everything else at the frame', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const { editor, session } = open();
    expect(session.getState().current?.id).toBe('d');
    const before = wordsOf(session);
    const heard = vi.fn();
    session.subscribe(heard);
    for (const char of ' noch mehr') {
      typeText(editor, char);
      frame();
      vi.advanceTimersByTime(100);
    }
    // Keys 120 ms apart: nothing is published while they come.
    expect(heard).not.toHaveBeenCalled();
    vi.advanceTimersByTime(typingPauseMs);
    expect(wordsOf(session)).toEqual([before[0], before[1]! + 2]);
    expect(heard).toHaveBeenCalledTimes(1);

    // A move of the caret and a new element are published at the next frame.
    editor.commands.setTextSelection(at(editor.state.doc, 3));
    frame();
    expect([session.getState().current?.id, session.getState().activeSceneId]).toEqual(['A', 'A']);
    editor.commands.setTextSelection(scriptEnd(editor.state.doc));
    frame();
    editor.commands.splitBlock();
    frame();
    expect(session.getState().current?.elementIndex).toBe(6);
    editor.destroy();
  });
});

describe('the store bridge after a move of the caret', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  // Read in the frame, before it lays the page out, the element's place would lay the script out
  // after the view's writes; read in the task after it, the frame has laid it out.
  it('reads the current element’s place in the task after the frame, not in the frame', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    const session = createDocumentSessionStore({ titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' });
    const editor = testEditor(script, { session });
    const flush = () => {
      while (frames.length > 0) frames.shift()!(0);
      vi.runOnlyPendingTimers();
    };
    flush();
    const reads = vi.spyOn(HTMLElement.prototype, 'offsetTop', 'get');
    editor.commands.setTextSelection(at(editor.state.doc, 3));
    expect(frames).toHaveLength(1);
    frames.shift()!(0);
    expect(reads).not.toHaveBeenCalled();
    expect(session.getState().current?.id).toBe('d');
    vi.runOnlyPendingTimers();
    expect(reads).toHaveBeenCalled();
    expect(session.getState().current?.id).toBe('A');
    // Nothing is left to run once it is published, and nothing after the editor is gone.
    expect([frames.length, vi.getTimerCount()]).toEqual([0, 0]);
    editor.commands.setTextSelection(scriptEnd(editor.state.doc));
    editor.destroy();
    flush();
    expect(session.getState().current?.id).toBe('A');
  });
});

describe('the selection as a name', () => {
  const long = 'Koffer '.repeat(30);
  it.each([
    ['no selection', [['action', 'Eins| zwei']], ''],
    ['blanks and hard breaks made one', [['action', 'A [  Kaffee\t\n Tasse'], ['action', 'zwei] B']], 'Kaffee Tasse zwei'],
    ['across elements with a blank between', [['character', '[ANNA'], ['dialogue', 'Ja]']], 'ANNA Ja'],
    ['cut to 120 characters without a trailing blank', [['action', `[${long}]`]], 'Koffer '.repeat(17).trimEnd() + ' K'],
  ] as [string, Line[], string][])('%s', (_name, lines, expected) => {
    const editor = testEditor(lines);
    expect(selectionName(editor.state)).toBe(expected);
    const store = createDocumentSessionStore({ titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' });
    refreshSession(editor.view, store, () => ({ enter: null, tab: null }));
    expect(store.getState().selectionName).toBe(expected);
    editor.destroy();
  });
});

describe('the edit guard and the read-through highlight', () => {
  it('drops document changes while editing is not allowed and lets selection changes pass', () => {
    const permission = editPermission();
    const editor = testEditor([['action', 'Eins|']], { canEdit: permission.allowed });
    permission.set(false);
    typeText(editor, 'x');
    const start = textStart(editor.state.doc, 0);
    editor.commands.setTextSelection(start);
    expect([editor.state.doc.textContent, editor.state.selection.from]).toEqual(['Eins', start]);
    permission.set(true);
    typeText(editor, 'y');
    expect(editor.state.doc.textContent).toBe('yEins');
    editor.destroy();
  });

  it('takes no key from the store update that lowers the role on, the one that draws the banner', () => {
    const workspace = createStore<{ cloudRole: string | null }>(() => ({ cloudRole: 'write' }));
    const editor = testEditor([['action', 'Eins|']], { canEdit: () => accessNow(workspace).canEdit });
    const seen: string[] = [];
    // What the banner's render would see: the keys typed right at the update.
    workspace.subscribe(({ cloudRole }) => {
      typeText(editor, 'x');
      seen.push(`${cloudRole}:${editor.state.doc.textContent}`);
    });
    workspace.setState({ cloudRole: 'read' });
    workspace.setState({ cloudRole: 'comment' });
    workspace.setState({ cloudRole: 'write' });
    expect(seen).toEqual(['read:Eins', 'comment:Eins', 'write:Einsx']);
    editor.destroy();
  });

  it('marks the element read aloud and follows it through edits', () => {
    const editor = testEditor(script);
    setReadingElement(editor.view, 'c');
    expect(readingElement(editor.state)).toBe('c');
    expect(editor.view.dom.querySelector('[data-reading]')?.getAttribute('data-id')).toBe('c');
    typeText(editor, 'x');
    expect(editor.view.dom.querySelector('[data-reading]')?.getAttribute('data-id')).toBe('c');
    setReadingElement(editor.view, 'none');
    expect(editor.view.dom.querySelector('[data-reading]')).toBeNull();
    editor.destroy();
  });
});

describe('the scroll keeping while a script opens', () => {
  afterEach(() => vi.useRealTimers());

  // ProseMirror keeps the scroll position across an update by reading the editor's place before it,
  // where the style has no `overflowAnchor`, as in the desktop's web view.
  const opened = () => {
    let reads: { mock: { calls: unknown[] } } | null = null;
    let release = () => {};
    const editor = testEditor(script, {
      element: (dom) => {
        Object.defineProperty(dom.style, 'overflowAnchor', { value: undefined, writable: true });
        reads = vi.spyOn(dom, 'getBoundingClientRect');
        release = skipScrollKeepingWhileOpening(dom);
      },
    });
    const readsAfterCaretMove = (pos: number) => {
      const before = reads!.mock.calls.length;
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos)));
      return reads!.mock.calls.length - before;
    };
    return { editor, release, readsAfterCaretMove };
  };

  it('reads no layout for the updates before the first frame, and keeps the scroll again after it or once let go', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    const framed = opened();
    expect(framed.readsAfterCaretMove(3)).toBe(0);
    vi.advanceTimersByTime(20);
    expect(framed.readsAfterCaretMove(5)).toBe(0);
    vi.advanceTimersByTime(20);
    expect(framed.readsAfterCaretMove(3)).toBeGreaterThan(0);
    framed.editor.destroy();

    const released = opened();
    expect(released.readsAfterCaretMove(3)).toBe(0);
    released.release();
    expect(released.readsAfterCaretMove(5)).toBeGreaterThan(0);
    released.editor.destroy();
  });

  it('leaves a browser that anchors by itself alone', () => {
    const dom = document.createElement('div');
    Object.defineProperty(dom.style, 'overflowAnchor', { value: 'auto', writable: true, configurable: true });
    skipScrollKeepingWhileOpening(dom)();
    expect((dom.style as unknown as { overflowAnchor: string }).overflowAnchor).toBe('auto');
  });
});
