// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { yUndoPluginKey, yXmlFragmentToProseMirrorRootNode } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { projectAccess } from '../access';
import { remoteCursorsKey } from './remoteCursors';
import { screenplayEditorExtensions } from '../assembly';
import { elementCount, forEachElement } from '../schema/elements';
import { groupedEditor } from '../schema/groups';
import { editorSchema } from '../schema/index';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { createEditorTools } from '../suggestions/editorTools';
import { clipboardEvent, pasteData } from '../testing/clipboard';
import { flatJSON, textEnd, textStart } from '../testing/grouped';
import { ids, lines, press, testContext, testEditor, typeText, type Line } from '../testing/harness';

const script: ScriptElement[] = [
  { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. FLAT - NIGHT' }] },
  { id: 'a1', type: 'action', content: [{ text: 'Rain on the window.' }] },
  { id: 'c1', type: 'character', content: [{ text: 'MARA' }] },
  { id: 'd1', type: 'dialogue', content: [{ text: 'Not again.' }] },
  { id: 'h2', type: 'scene_heading', content: [{ text: 'EXT. STREET - DAY' }] },
  { id: 'a2', type: 'action', content: [{ text: 'Cars pass.' }] },
  { id: 'p1', type: 'page_break' },
  { id: 'a3', type: 'action', content: [{ text: 'She waits at the corner.' }] },
  { id: 'h3', type: 'scene_heading', content: [{ text: 'INT. CAFE - DAY' }] },
];
const asLines: Line[] = script.map((element) =>
  element.type === 'page_break' || element.type === 'image' ? [element.type, '', { id: element.id }] : [element.type, element.content.map((run) => run.text).join(''), { id: element.id }],
);

// jsdom has no clipboard events; the editor's paste only reads the event's data, which is absent here.
globalThis.ClipboardEvent ??= class extends Event {
  readonly clipboardData = null;
} as unknown as typeof ClipboardEvent;

const editors: Editor[] = [];
const stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  for (const editor of editors.splice(0)) if (!editor.isDestroyed) editor.destroy();
});

/** An editor as the document view makes it: the shared document, line locks and suggestions attached. */
function sharedEditor(grouped = groupedEditor, elements = script, opened?: { clientID: number; stored: number }): { editor: Editor; doc: Y.Doc } {
  const doc = new Y.Doc();
  if (opened === undefined) seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
  else {
    // A script stored by another session: its content another client's than the edits'.
    const stored = new Y.Doc();
    stored.clientID = opened.stored;
    seedScreenplayDoc(stored, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
    doc.clientID = opened.clientID;
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(stored));
  }
  const comments = new Y.Doc();
  const tools = createEditorTools((key) => key, 'en');
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, grouped, ...tools.assembly }),
  });
  const attached = tools.attach(editor, {
    doc,
    comments,
    access: () => projectAccess('owner'),
    author: () => ({ id: 'u1', name: 'Mara' }),
    suggestingSwitch: () => false,
    onSwitchChange: () => () => undefined,
  });
  stops.push(attached.stop);
  editors.push(editor);
  return { editor, doc };
}

const localEditor = () => {
  const editor = testEditor(asLines);
  editors.push(editor);
  return editor;
};

/** The position `offset` characters into the element of `id`. */
function inside(editor: Editor, id: string, offset: number | 'end'): number {
  let found = -1;
  forEachElement(editor.state.doc, (node, pos) => {
    if (node.attrs.id === id) found = offset === 'end' ? pos + node.nodeSize - 1 : pos + 1 + offset;
  });
  expect(found).toBeGreaterThanOrEqual(0);
  return found;
}

type Selecting = (editor: Editor) => void;
const selections: [string, Selecting][] = [
  ['the whole script', (editor) => expect(press(editor, 'Mod-a')).toBe(true)],
  ['a scene', (editor) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, inside(editor, 'h1', 0), inside(editor, 'd1', 'end'))))],
  ['across a page break', (editor) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, inside(editor, 'a2', 4), inside(editor, 'a3', 3))))],
];

/** Pastes a copy of the first scene's elements, ids and all, as a copy from the same script carries them. */
function pasteFirstScene(editor: Editor): void {
  const { doc } = editor.state;
  const slice = doc.slice(inside(editor, 'h1', 0) - 1, inside(editor, 'a1', 'end') + 1);
  const { dom } = editor.view.serializeForClipboard(slice);
  expect(editor.view.pasteHTML(dom.innerHTML)).toBe(true);
}

const edits: [string, (editor: Editor) => void][] = [
  ['typing', (editor) => typeText(editor, 'x')],
  ['Backspace', (editor) => expect(press(editor, 'Backspace')).toBe(true)],
  ['Delete', (editor) => expect(press(editor, 'Delete')).toBe(true)],
  ['pasting', pasteFirstScene],
];

const readBack = (doc: Y.Doc) => yXmlFragmentToProseMirrorRootNode(doc.getXmlFragment(fragmentName), editorSchema()).toJSON();
const textOf = (editor: Editor) => lines(editor).map(([type, text]) => [type, text.replace(/[|[\]]/g, '')]);

describe('replacing a selection is one undoable step', () => {
  for (const [where, select] of selections) {
    for (const [how, edit] of edits) {
      it(`${how} over ${where}: undone and redone in the shared undo manager and the document`, () => {
        const { editor, doc } = sharedEditor();
        const before = { text: textOf(editor), ids: ids(editor), shared: readBack(doc) };
        // An earlier edit, closed off: the replace is its own step after it.
        editor.view.dispatch(editor.state.tr.insertText('!', inside(editor, 'h3', 'end')));
        yUndoPluginKey.getState(editor.state)!.undoManager.stopCapturing();
        const typed = { text: textOf(editor), ids: ids(editor), shared: readBack(doc) };
        select(editor);
        edit(editor);
        const replaced = { text: textOf(editor), shared: readBack(doc) };
        expect(replaced.text).not.toEqual(typed.text);
        expect(replaced.shared).toEqual(flatJSON(editor.state.doc));

        expect(press(editor, 'Mod-z')).toBe(true);
        expect({ text: textOf(editor), ids: ids(editor), shared: readBack(doc) }).toEqual(typed);
        expect(press(editor, 'Mod-z')).toBe(true);
        expect({ text: textOf(editor), ids: ids(editor), shared: readBack(doc) }).toEqual(before);

        expect(press(editor, 'Mod-y')).toBe(true);
        expect(press(editor, 'Mod-y')).toBe(true);
        expect({ text: textOf(editor), shared: readBack(doc) }).toEqual(replaced);
        expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
      });

      it(`${how} over ${where}: undone and redone in the local history`, () => {
        const editor = localEditor();
        const before = { text: textOf(editor), ids: ids(editor) };
        select(editor);
        edit(editor);
        const replaced = textOf(editor);
        expect(replaced).not.toEqual(before.text);
        expect(press(editor, 'Mod-z')).toBe(true);
        expect({ text: textOf(editor), ids: ids(editor) }).toEqual(before);
        expect(press(editor, 'Mod-y')).toBe(true);
        expect(textOf(editor)).toEqual(replaced);
      });
    }
  }
});

describe('ids the guard gives to what a peer wrote', () => {
  it('are written into the shared document, stay out of the local undo, and the local edits before them stay undoable', async () => {
    const { editor, doc } = sharedEditor();
    editor.view.dispatch(editor.state.tr.insertText('!', inside(editor, 'h3', 'end')));
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    const element = new Y.XmlElement('action');
    const text = new Y.XmlText();
    text.insert(0, 'From a peer.');
    element.insert(0, [text]);
    peer.getXmlFragment(fragmentName).insert(0, [element]);
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(doc)));
    const given = ids(editor)[0];
    expect(typeof given).toBe('string');
    await Promise.resolve();
    expect((doc.getXmlFragment(fragmentName).get(0) as Y.XmlElement).getAttribute('id')).toBe(given);

    expect(press(editor, 'Mod-z')).toBe(true);
    expect(textOf(editor)[0]).toEqual(['action', 'From a peer.']);
    expect(ids(editor)[0]).toBe(given);
    expect(textOf(editor).at(-1)).toEqual(['scene_heading', 'INT. CAFE - DAY']);
  });
});

describe("a peer's change of many elements, drawn in slices", () => {
  it('leaves the local edit before it the one undone, and keeps the peer\'s elements', async () => {
    const { editor, doc } = sharedEditor();
    editor.view.dispatch(editor.state.tr.insertText('!', inside(editor, 'h3', 'end')));
    yUndoPluginKey.getState(editor.state)!.undoManager.stopCapturing();
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    const count = 300;
    peer.getXmlFragment(fragmentName).insert(
      2,
      Array.from({ length: count }, (_, i) => {
        const element = new Y.XmlElement('action');
        element.insert(0, [new Y.XmlText(`From a peer ${i}.`)]);
        return element;
      }),
    );
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(doc)), 'peer');
    expect(editor.view.dom.getAttribute('aria-busy')).toBe('true');
    for (let task = 0; task < 1000 && (editor.view.dom.hasAttribute('aria-busy') || readBack(doc).content.some((node: { attrs: { id: unknown } }) => node.attrs.id === null)); task += 1) {
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    expect(elementCount(editor.state.doc)).toBe(script.length + count);
    expect(textOf(editor).at(-1)).toEqual(['scene_heading', 'INT. CAFE - DAY!']);

    expect(press(editor, 'Mod-z')).toBe(true);
    expect(textOf(editor).at(-1)).toEqual(['scene_heading', 'INT. CAFE - DAY']);
    expect(elementCount(editor.state.doc)).toBe(script.length + count);
    expect(textOf(editor)[2]).toEqual(['action', 'From a peer 0.']);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
  });
});

describe('undo takes back what the writer did, whole, in either shape', () => {
  const shapes = [['flat', false], ['grouped', true]] as const;
  const undoManager = (editor: Editor) => yUndoPluginKey.getState(editor.state)!.undoManager;
  const caret = (editor: Editor, pos: number) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos)));

  it.each(shapes)("%s: a word typed while a peer's paste of 2,000 elements is drawn is undone whole, and the word before it stays", async (_shape, grouped) => {
    vi.useFakeTimers();
    try {
      const { editor, doc } = sharedEditor(grouped);
      caret(editor, inside(editor, 'a1', 4));
      // The undo manager times its steps by the real clock: only its own ends of a step split them here.
      undoManager(editor).captureTimeout = 60_000;
      typeText(editor, ' W1');
      undoManager(editor).stopCapturing();
      const peer = new Y.Doc();
      Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
      const vector = Y.encodeStateVector(peer);
      peer.getXmlFragment(fragmentName).insert(
        5,
        Array.from({ length: 2000 }, (_, i) => {
          const element = new Y.XmlElement('action');
          element.insert(0, [new Y.XmlText(`Pasted ${i}.`)]);
          return element;
        }),
      );
      Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, vector), 'peer');
      expect(editor.view.dom.getAttribute('aria-busy')).toBe('true');
      // Each key between two slices, as a writer's keys fall between the frames.
      let slicesBetween = 0;
      for (const char of ' U3a U3b') {
        const count = elementCount(editor.state.doc);
        typeText(editor, char);
        await vi.advanceTimersByTimeAsync(20);
        if (elementCount(editor.state.doc) !== count) slicesBetween += 1;
      }
      for (let round = 0; round < 200 && editor.view.dom.hasAttribute('aria-busy'); round += 1) await vi.advanceTimersByTimeAsync(50);
      expect(slicesBetween).toBeGreaterThan(1);
      expect(textOf(editor)[1]).toEqual(['action', 'Rain W1 U3a U3b on the window.']);
      expect(press(editor, 'Mod-z')).toBe(true);
      expect(textOf(editor)[1]).toEqual(['action', 'Rain W1 on the window.']);
      expect(elementCount(editor.state.doc)).toBe(script.length + 2000);
      expect(press(editor, 'Mod-z')).toBe(true);
      expect(textOf(editor)[1]).toEqual(['action', 'Rain on the window.']);
      expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    } finally {
      vi.useRealTimers();
    }
  });

  // What the editor's plugins dispatch on their own while the writer types: no change of the
  // document, only state of their own.
  const besideTheText: [string, (editor: Editor) => void][] = [
    ["a peer's cursor drawn", (editor) => editor.view.dispatch(editor.state.tr.setMeta(remoteCursorsKey, true).setMeta('addToHistory', false))],
    ['a refresh kept out of the history', (editor) => editor.view.dispatch(editor.state.tr.setMeta('addToHistory', false))],
  ];
  it.each(besideTheText)("%s after a peer's key, between two of the writer's, leaves the word being typed one undo step, in both shapes", (_what, dispatch) => {
    for (const [, grouped] of shapes) {
      const { editor, doc } = sharedEditor(grouped);
      const peer = new Y.Doc();
      Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
      caret(editor, inside(editor, 'a1', 4));
      undoManager(editor).captureTimeout = 60_000;
      typeText(editor, ' W1');
      undoManager(editor).stopCapturing();
      for (const [at, char] of [...' U3a'].entries()) {
        typeText(editor, char);
        // The other writer types at the end of its own line, and its cursor follows.
        Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc, Y.encodeStateVector(peer)));
        const vector = Y.encodeStateVector(peer);
        const cars = (peer.getXmlFragment(fragmentName).toArray() as Y.XmlElement[]).find((element) => element.getAttribute('id') === 'a2')!.get(0) as Y.XmlText;
        cars.insert(cars.length, String(at));
        Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, vector), 'peer');
        dispatch(editor);
      }
      expect(textOf(editor)[1]).toEqual(['action', 'Rain W1 U3a on the window.']);
      expect(textOf(editor)[5]).toEqual(['action', 'Cars pass.0123']);
      expect(press(editor, 'Mod-z')).toBe(true);
      expect(textOf(editor)[1]).toEqual(['action', 'Rain W1 on the window.']);
      expect(press(editor, 'Mod-z')).toBe(true);
      expect(textOf(editor)[1]).toEqual(['action', 'Rain on the window.']);
      expect(textOf(editor)[5]).toEqual(['action', 'Cars pass.0123']);
      expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    }
  });

  it.each([
    ['in the middle of a line', 'a1', 4],
    ['at the start of a line', 'a1', 0],
    ['at the end of a line', 'a1', 'end'],
  ] as const)('undoing an Enter %s puts the caret back where Enter was pressed, in both shapes', (_where, id, offset) => {
    for (const [, grouped] of shapes) {
      const { editor } = sharedEditor(grouped);
      caret(editor, inside(editor, id, offset));
      const before = lines(editor);
      undoManager(editor).stopCapturing();
      expect(press(editor, 'Enter')).toBe(true);
      expect(lines(editor)).not.toEqual(before);
      expect(press(editor, 'Mod-z')).toBe(true);
      expect(lines(editor)).toEqual(before);
    }
  });
});

describe('undo after a line was taken out and brought back', () => {
  const shapes = [['flat', false], ['grouped', true]] as const;
  const select = (editor: Editor, from: number, to = from) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));

  // The undo of the cut restores the heading as a copy, and the undo of the typing over "T725I"
  // copies those characters into it, one run: the undo of the first typing took the "I" with it.
  it.each(shapes)('%s: typing, a typing over it, Enter, a cut of the lines and a paste, undone one by one, each gives back what was there', (_shape, grouped) => {
    const { editor, doc } = sharedEditor(grouped, [{ id: 'h1', type: 'scene_heading', content: [{ text: 'INT. ROOM - DAY' }] }], { clientID: 7, stored: 1 });
    const undoManager = yUndoPluginKey.getState(editor.state)!.undoManager;
    const states: ReturnType<typeof textOf>[] = [];
    const step = (edit: () => void) => {
      undoManager.stopCapturing();
      states.push(textOf(editor));
      edit();
      expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    };
    step(() => {
      select(editor, textStart(editor.state.doc, 0));
      typeText(editor, 'T725');
    });
    step(() => {
      select(editor, textStart(editor.state.doc, 0), textStart(editor.state.doc, 0) + 5);
      typeText(editor, 'S726');
    });
    step(() => {
      select(editor, textStart(editor.state.doc, 0));
      expect(press(editor, 'Enter')).toBe(true);
    });
    expect(textOf(editor)).toEqual([['action', ''], ['scene_heading', 'S726NT. ROOM - DAY']]);
    let cut: Record<string, string> = {};
    step(() => {
      select(editor, textStart(editor.state.doc, 0), textEnd(editor.state.doc, 1));
      cut = clipboardEvent(editor, 'cut');
    });
    step(() => {
      select(editor, textStart(editor.state.doc, elementCount(editor.state.doc) - 1));
      expect(pasteData(editor, cut)).toBe(true);
    });
    while (states.length > 0) {
      const before = states.pop()!;
      expect(press(editor, 'Mod-z')).toBe(true);
      expect([states.length, textOf(editor)]).toEqual([states.length, before]);
      expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    }
    expect(undoManager.undoStack).toHaveLength(0);
  });
});
