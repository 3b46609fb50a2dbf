// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { createDocumentSessionStore } from '../sessionStore';
import { testEditor, typeText, type Line } from '../testing/harness';
import { createIndexBuilder, sceneIndexOf } from './sceneIndex';
import { refreshSession, selectionName, typingPauseMs } from './storeBridge';
import { nextTask } from '../../shell/nextTask';
import { editPermission, firstSlice, openInSlices, opensInSlices, readingElement, setReadingElement, skipScrollKeepingWhileOpening, sliceCharacters, slicedFrom } from './viewPlugins';
import { Editor } from '@tiptap/core';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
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
    editor.commands.setTextSelection(2);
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
    editor.view.dispatch(editor.state.tr.insertText('x', 1).delete(1, 2));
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

    editor.commands.setTextSelection(3);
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
    editor.commands.setTextSelection(3);
    frame();
    expect([session.getState().current?.id, session.getState().activeSceneId]).toEqual(['A', 'A']);
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    frame();
    editor.commands.splitBlock();
    frame();
    expect(session.getState().current?.elementIndex).toBe(6);
    editor.destroy();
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
    editor.commands.setTextSelection(1);
    expect([editor.state.doc.textContent, editor.state.selection.from]).toEqual(['Eins', 1]);
    permission.set(true);
    typeText(editor, 'y');
    expect(editor.state.doc.textContent).toBe('yEins');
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

describe('opening a long script in slices', () => {
  const count = slicedFrom * 3 + 7;
  const seeded = () => {
    const elements: ScriptElement[] = Array.from({ length: count }, (_, i): ScriptElement =>
      i % 50 === 0
        ? { id: `h${i}`, type: 'scene_heading', content: [{ text: `INT. ROOM ${i} - DAY` }] }
        : { id: `a${i}`, type: 'action', content: [{ text: `Line ${i} ` }, { text: 'with emphasis', marks: ['bold'] }, { text: '.' }] },
    );
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
    return doc;
  };
  const opened: Editor[] = [];
  afterEach(() => {
    for (const editor of opened.splice(0)) editor.destroy();
  });
  const editorFor = (doc: Y.Doc, sliced: boolean) => {
    const editor = new Editor({
      element: document.createElement('div'),
      extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, ...(sliced ? { sharedMapping: new Map() } : {}) }),
    });
    opened.push(editor);
    return editor;
  };
  /** Opens `doc` in slices; `between` runs after the first slice, before the others. */
  async function openSliced(doc: Y.Doc, between: (editor: Editor) => void = () => undefined) {
    vi.useFakeTimers();
    try {
      const editor = editorFor(doc, true);
      const done = vi.fn();
      let firstDrawn = -1;
      openInSlices(editor.view, done, () => (firstDrawn = editor.state.doc.childCount));
      // The first slice comes in the task after the one that made the editor.
      expect(firstDrawn).toBe(-1);
      await nextTask();
      const first = editor.state.doc.childCount;
      expect(firstDrawn).toBe(first);
      const busy = editor.view.dom.getAttribute('aria-busy');
      between(editor);
      await vi.runAllTimersAsync();
      return { editor, done, first, busy };
    } finally {
      vi.useRealTimers();
    }
  }

  it('draws the first slice at once and the rest in later tasks into the document the binding draws whole, writing nothing back', async () => {
    const doc = seeded();
    const before = Y.encodeStateVector(doc);
    const whole = editorFor(seeded(), false).state.doc.toJSON();
    const { editor, done, first, busy } = await openSliced(doc, (editor) => {
      // A selection change between slices reaches the binding while the editor holds part of the script.
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 3)));
    });
    expect([first, busy]).toEqual([firstSlice, 'true']);
    expect(done).toHaveBeenCalledTimes(1);
    expect(editor.view.dom.hasAttribute('aria-busy')).toBe(false);
    expect(editor.state.doc.toJSON()).toEqual(whole);
    expect(Y.encodeStateVector(doc)).toEqual(before);
    expect(editor.state.doc.childCount).toBe(count);
    // Once open, an edit reaches the shared document.
    editor.view.dispatch(editor.state.tr.insertText('X', editor.state.doc.content.size - 2));
    const last = doc.getXmlFragment(fragmentName).get(count - 1) as Y.XmlElement;
    expect(last.toString()).toContain('X');
  });

  it('takes the whole fragment when a peer changes it while the slices are drawn', async () => {
    const doc = seeded();
    const { editor, done } = await openSliced(doc, () => {
      const element = new Y.XmlElement('action');
      element.setAttribute('id', 'peer');
      element.insert(0, [new Y.XmlText('From afar.')]);
      doc.getXmlFragment(fragmentName).insert(0, [element]);
    });
    expect(done).toHaveBeenCalledTimes(1);
    expect(editor.state.doc.childCount).toBe(count + 1);
    expect(editor.state.doc.child(0).textContent).toBe('From afar.');
    expect(editor.state.doc.child(count).textContent).toBe(`Line ${count - 1} with emphasis.`);
  });

  it('opens few long elements in slices of bounded characters', async () => {
    const doc = new Y.Doc();
    const long = 'rain '.repeat(400);
    const elements: ScriptElement[] = Array.from({ length: 40 }, (_, i) => ({ id: `l${i}`, type: 'action', content: [{ text: `${i} ${long}` }] }));
    seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
    expect(opensInSlices(doc.getXmlFragment(fragmentName))).toBe(true);
    const { editor, done, first } = await openSliced(doc);
    expect(first * long.length).toBeLessThanOrEqual(sliceCharacters + 2 * long.length);
    expect(done).toHaveBeenCalledTimes(1);
    expect(editor.state.doc.childCount).toBe(40);
    expect(opensInSlices(seeded().getXmlFragment(fragmentName))).toBe(true);
    const short = new Y.Doc();
    seedScreenplayDoc(short, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: elements.slice(0, 5) });
    expect(opensInSlices(short.getXmlFragment(fragmentName))).toBe(false);
  });

  it('draws the rest at once when a key comes while the slices are drawn, so the key acts on the whole script', async () => {
    const doc = seeded();
    let doneAt = -1;
    const { editor } = await openSliced(doc, (editor) => {
      editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
      doneAt = editor.state.doc.childCount;
    });
    expect(doneAt).toBe(count);
    expect(editor.view.dom.hasAttribute('aria-busy')).toBe(false);
    editor.view.dispatch(editor.state.tr.insertText('X', 3));
    expect((doc.getXmlFragment(fragmentName).get(0) as Y.XmlElement).toString()).toContain('X');
    expect(doc.getXmlFragment(fragmentName).length).toBe(count);
  });

  it('keeps the caret the page placed where the writer put it while the slices land, before the view has read it', async () => {
    const doc = seeded();
    const host = document.createElement('div');
    document.body.append(host);
    try {
      let placed = -1;
      const { editor } = await openSliced(doc, (editor) => {
        host.append(editor.view.dom);
        editor.view.dom.focus();
        // The end of the 52nd line, as a click there leaves the page's selection: the view reads
        // it with the selection change event, a task after the next slice is due.
        let pos = 0;
        for (let i = 0; i < 52; i += 1) pos += editor.state.doc.child(i).nodeSize;
        placed = pos - 1;
        const { node, offset } = editor.view.domAtPos(placed);
        getSelection()!.collapse(node, offset);
      });
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(editor.state.doc.childCount).toBe(count);
      expect(editor.state.selection.head).toBe(placed);
      const line = getSelection()!.anchorNode!;
      expect((line.nodeType === 3 ? line.parentElement! : (line as Element)).closest('[data-element]')?.textContent).toBe('Line 51 with emphasis.');
    } finally {
      host.remove();
    }
  });

  it('keeps its own caret when focus arrives with the caret the browser put at the start of the script', async () => {
    const editor = editorFor(seeded(), false);
    // The test page lays nothing out: the view's scrolling to its caret is left out.
    editor.view.setProps({ handleScrollToSelection: () => true });
    const host = document.createElement('div');
    document.body.append(host);
    try {
      host.append(editor.view.dom);
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 40)));
      const { node, offset } = editor.view.domAtPos(1);
      getSelection()!.collapse(node, offset);
      editor.view.dom.focus();
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(editor.state.selection.head).toBe(40);
    } finally {
      host.remove();
    }
  });

  it('draws the next slice in a task after the next frame, or without one in a page that draws no frames', async () => {
    vi.useFakeTimers();
    try {
      const editor = editorFor(seeded(), true);
      openInSlices(editor.view, () => undefined);
      await nextTask();
      expect(editor.state.doc.childCount).toBe(firstSlice);
      // A frame: the slice follows in the next task, long before a page without frames would wait.
      vi.advanceTimersByTime(16);
      expect(editor.state.doc.childCount).toBe(firstSlice);
      await nextTask();
      const second = editor.state.doc.childCount;
      expect(second).toBeGreaterThan(firstSlice);
      // Without the frame's callback the slice comes all the same.
      vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
      vi.advanceTimersByTime(100);
      expect(editor.state.doc.childCount).toBeGreaterThan(second);
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });

  it('stops drawing when the editor goes away before the last slice', async () => {
    vi.useFakeTimers();
    try {
      const editor = editorFor(seeded(), true);
      const done = vi.fn();
      const stop = openInSlices(editor.view, done);
      await nextTask();
      stop();
      vi.runAllTimers();
      expect(done).not.toHaveBeenCalled();
      expect(editor.state.doc.childCount).toBe(firstSlice);
    } finally {
      vi.useRealTimers();
    }
  });
});
