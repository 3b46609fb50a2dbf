// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { Editor } from '@tiptap/core';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { firstSlice, openInSlices, opensInSlices, sliceCharacters, slicedFrom } from './openInSlices';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { elementAt, elementCount } from '../schema/elements';
import { scriptEnd, textEnd, textStart } from '../testing/grouped';
import { testContext } from '../testing/harness';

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
      openInSlices(editor.view, done, () => (firstDrawn = elementCount(editor.state.doc)));
      // The first slice comes in the task after the one that made the editor.
      expect(firstDrawn).toBe(-1);
      await nextTask();
      const first = elementCount(editor.state.doc);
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
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, textStart(editor.state.doc, 0) + 2)));
    });
    expect([first, busy]).toEqual([firstSlice, 'true']);
    expect(done).toHaveBeenCalledTimes(1);
    expect(editor.view.dom.hasAttribute('aria-busy')).toBe(false);
    expect(editor.state.doc.toJSON()).toEqual(whole);
    expect(Y.encodeStateVector(doc)).toEqual(before);
    expect(elementCount(editor.state.doc)).toBe(count);
    // Once open, an edit reaches the shared document.
    editor.view.dispatch(editor.state.tr.insertText('X', scriptEnd(editor.state.doc) - 1));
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
    expect(elementCount(editor.state.doc)).toBe(count + 1);
    expect(elementAt(editor.state.doc, 0).textContent).toBe('From afar.');
    expect(elementAt(editor.state.doc, count).textContent).toBe(`Line ${count - 1} with emphasis.`);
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
    expect(elementCount(editor.state.doc)).toBe(40);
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
      doneAt = elementCount(editor.state.doc);
    });
    expect(doneAt).toBe(count);
    expect(editor.view.dom.hasAttribute('aria-busy')).toBe(false);
    editor.view.dispatch(editor.state.tr.insertText('X', 3));
    expect((doc.getXmlFragment(fragmentName).get(0) as Y.XmlElement).toString()).toContain('X');
    expect(doc.getXmlFragment(fragmentName).length).toBe(count);
  });

  it('takes a key typed after the last slice while what follows waits for its task, with edits kept out until then', async () => {
    vi.useFakeTimers();
    const host = document.createElement('div');
    document.body.append(host);
    try {
      // As the document view keeps edits out: until `done` runs.
      let opening = true;
      const doc = seeded();
      const editor = new Editor({
        element: host,
        extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, sharedMapping: new Map(), canEdit: () => !opening }),
        // The test page lays nothing out: the view's scrolling to its caret is left out.
        editorProps: { handleScrollToSelection: () => true },
      });
      opened.push(editor);
      const done = vi.fn(() => (opening = false));
      openInSlices(editor.view, done);
      while (editor.view.dom.hasAttribute('aria-busy')) await vi.advanceTimersToNextTimerAsync();
      expect([elementCount(editor.state.doc), done.mock.calls.length]).toEqual([count, 0]);
      // The page's own typing: the key, then the browser's change of the line's text, which the
      // view reads with its mutation observer.
      editor.view.dom.focus();
      const line = textEnd(editor.state.doc, 51);
      const { node } = editor.view.domAtPos(line);
      const text = node.nodeType === 3 ? node : node.lastChild!;
      getSelection()!.collapse(text, text.textContent!.length);
      editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true }));
      (text as Text).appendData(' ');
      getSelection()!.collapse(text, text.textContent!.length);
      await Promise.resolve();
      expect([elementAt(editor.state.doc, 51).textContent, editor.view.nodeDOM(line - 'Line 51 with emphasis.'.length - 1)?.textContent]).toEqual(['Line 51 with emphasis. ', 'Line 51 with emphasis. ']);
      expect((doc.getXmlFragment(fragmentName).get(51) as Y.XmlElement).toString()).toContain('. </');
      expect(done).toHaveBeenCalledTimes(1);
      await vi.runAllTimersAsync();
      expect(done).toHaveBeenCalledTimes(1);
    } finally {
      host.remove();
      vi.useRealTimers();
    }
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
        placed = textEnd(editor.state.doc, 51);
        const { node, offset } = editor.view.domAtPos(placed);
        getSelection()!.collapse(node, offset);
      });
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(elementCount(editor.state.doc)).toBe(count);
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
      expect(elementCount(editor.state.doc)).toBe(firstSlice);
      // A frame: the slice follows in the next task, long before a page without frames would wait.
      vi.advanceTimersByTime(16);
      expect(elementCount(editor.state.doc)).toBe(firstSlice);
      await nextTask();
      const second = elementCount(editor.state.doc);
      expect(second).toBeGreaterThan(firstSlice);
      // Without the frame's callback the slice comes all the same.
      vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
      vi.advanceTimersByTime(100);
      expect(elementCount(editor.state.doc)).toBeGreaterThan(second);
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
      expect(elementCount(editor.state.doc)).toBe(firstSlice);
    } finally {
      vi.useRealTimers();
    }
  });
});
