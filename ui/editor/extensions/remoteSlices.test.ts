// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { Plugin, TextSelection } from '@tiptap/pm/state';
import { yUndoPluginKey, ySyncPluginKey, yXmlFragmentToProseMirrorRootNode } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { busy, drawSlices } from '../testing/slices';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { editorSchema } from '../schema/index';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { elementAt, elementCount, forEachElement } from '../schema/elements';
import { groupedEditor } from '../schema/groups';
import { applySearch, emptySettings, replaceAll } from '../find/commands';
import { moveScene } from '../commands/sceneCommands';
import { flatJSON } from '../testing/grouped';
import { ids, press, testContext, typeText } from '../testing/harness';
import { SharedCollaboration } from './childSync';
import { isRemoteSlice, longestSliceWaitMs, remoteSliceCharacters, slicedFromElements, typingPauseMs } from './remoteSlices';

const scriptLength = 450;
const runLength = 900;
const script: ScriptElement[] = Array.from({ length: scriptLength }, (_, i): ScriptElement =>
  i % 40 === 0 ? { id: `h${i}`, type: 'scene_heading', content: [{ text: `INT. ROOM ${i} - DAY` }] } : { id: `a${i}`, type: 'action', content: [{ text: `Line ${i}.` }] },
);

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) if (!editor.isDestroyed) editor.destroy();
  vi.useRealTimers();
});

const seed = (() => {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: script });
  return Y.encodeStateAsUpdate(doc);
})();

/**
 * An editor on its own copy of the seeded script; `sliced` false keeps every change on the binding's
 * own path. In the product's shape unless `grouped` says otherwise.
 */
function editorOn(sliced: boolean, grouped = groupedEditor): { editor: Editor; doc: Y.Doc } {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, seed);
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: screenplayEditorExtensions({
      context: testContext(),
      ydoc: doc,
      grouped,
      ...(sliced ? {} : { extensionSlots: { collaboration: () => SharedCollaboration.configure({ document: doc, field: fragmentName, sliceRemoteFrom: Infinity }) } }),
    }),
  });
  editors.push(editor);
  return { editor, doc };
}

const action = (text: string) => {
  const element = new Y.XmlElement('action');
  element.insert(0, [new Y.XmlText(text)]);
  return element;
};

/** Elements of unknown types, of attributes of the wrong type and nested where no element goes, in turn. */
const malformed = (i: number) => {
  if (i % 3 === 0) {
    const element = new Y.XmlElement('storyCard');
    element.insert(0, [new Y.XmlText(`Card ${i}.`)]);
    return element;
  }
  if (i % 3 === 1) {
    const element = new Y.XmlElement('scene_heading');
    element.setAttribute('revised', 'x');
    element.setAttribute('id', 42 as unknown as string);
    element.insert(0, [new Y.XmlText(`INT. ODD ${i}`)]);
    return element;
  }
  const element = new Y.XmlElement('action');
  element.insert(0, [action(`Inner ${i}.`)]);
  return element;
};

/** A peer's update inserting `count` elements (actions unless told) at fragment index `at` of the seeded script. */
function peerInsert(count: number, at: number, make: (i: number) => Y.XmlElement = (i) => action(`Peer ${i}.`)): Uint8Array {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, seed);
  const before = Y.encodeStateVector(peer);
  peer.transact(() => peer.getXmlFragment(fragmentName).insert(at, Array.from({ length: count }, (_, i) => make(i))));
  return Y.encodeStateAsUpdate(peer, before);
}

/**
 * A peer's paste of `count` elements into the seeded element at fragment index `at - 1`, `offset`
 * characters into its text: the line keeps its head and the first pasted words, the run of new
 * elements after it ends with the line's tail, as the binding writes a paste.
 */
function peerPaste(count: number, at: number, offset: number): Uint8Array {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, seed);
  const before = Y.encodeStateVector(peer);
  const fragment = peer.getXmlFragment(fragmentName);
  const text = (fragment.get(at - 1) as Y.XmlElement).get(0) as Y.XmlText;
  const tail = text.toString().slice(offset);
  peer.transact(() => {
    text.delete(offset, text.length - offset);
    text.insert(offset, 'Peer 0.');
    fragment.insert(at, Array.from({ length: count }, (_, i) => action(i === count - 1 ? `Peer ${i + 1}.${tail}` : `Peer ${i + 1}.`)));
  });
  return Y.encodeStateAsUpdate(peer, before);
}

const shared = (doc: Y.Doc) => doc.getXmlFragment(fragmentName).toArray() as Y.XmlElement[];
const readBack = (doc: Y.Doc) => yXmlFragmentToProseMirrorRootNode(doc.getXmlFragment(fragmentName), editorSchema()).toJSON() as { content: { attrs: { id: string | null } }[] };
/** The document without the ids, which each editor gives the peer's elements anew. */
const withoutIds = (json: { content: { attrs: object }[] }) => json.content.map((node) => ({ ...node, attrs: { ...node.attrs, id: null } }));


/** Runs until the next slice stands (after the page's next frame and what was queued meanwhile). */
async function nextSlice(editor: Editor): Promise<void> {
  const count = elementCount(editor.state.doc);
  for (let round = 0; round < 20 && elementCount(editor.state.doc) === count; round += 1) {
    await vi.advanceTimersByTimeAsync(20);
    await nextTask();
  }
  expect(elementCount(editor.state.doc)).toBeGreaterThan(count);
}

/** Waits until every shared element holds the id the editor shows. */
async function idsWritten(editor: Editor, doc: Y.Doc): Promise<void> {
  for (let task = 0; task < 200 && shared(doc).some((element, i) => element.getAttribute('id') !== elementAt(editor.state.doc, i).attrs.id); task += 1) await nextTask();
}

/** The position in the editor `offset` characters into the element of `id`. */
function inside(editor: Editor, id: string, offset: number): number {
  let found = -1;
  forEachElement(editor.state.doc, (node, pos) => {
    if (node.attrs.id === id) found = pos + 1 + offset;
  });
  expect(found).toBeGreaterThan(0);
  return found;
}

function caretAt(editor: Editor, pos: number): void {
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos)));
}

describe("a peer's change of many new elements, drawn in slices", () => {
  /** What the change is, the caret's offset into a201, and the peer's update. */
  const places: [string, number, () => Uint8Array][] = [
    ['at the start of the script', 2, () => peerInsert(runLength, 0)],
    ['by the caret, inside the drawn part of the page', 2, () => peerInsert(runLength, 200)],
    ['at the end, far from the caret', 2, () => peerInsert(runLength, scriptLength)],
    ['of malformed elements, repaired as read', 2, () => peerInsert(runLength, 300, malformed)],
    ["pasted into the caret's line after the caret, which it splits", 2, () => peerPaste(runLength, 202, 5)],
    ["pasted into the caret's line before the caret, whose words go to the run's last element", 7, () => peerPaste(runLength, 202, 3)],
    ['pasted into a line far before the caret', 2, () => peerPaste(runLength, 41, 4)],
  ];
  const caretOf = (editor: Editor) => [editor.state.selection.$head.parent.attrs.id, editor.state.selection.$head.parentOffset];
  it.each(places)('%s reaches the document the binding reads whole, in several slices, busy meanwhile, out of the undo', async (what, offset, change) => {
    vi.useFakeTimers();
    const sliced = editorOn(true);
    const whole = editorOn(false);
    for (const { editor } of [sliced, whole]) caretAt(editor, inside(editor, 'a201', offset));
    const kept = elementAt(sliced.editor.state.doc, scriptLength - 1);
    const update = change();
    const atEnd = what.startsWith('at the end');
    Y.applyUpdate(sliced.doc, update, 'peer');
    Y.applyUpdate(whole.doc, update, 'peer');
    // Nothing of the run drawn in the task that brought the change, the whole of it on the binding's own path.
    expect([elementCount(sliced.editor.state.doc), busy(sliced.editor)]).toEqual([scriptLength, true]);
    expect(elementCount(whole.editor.state.doc)).toBe(scriptLength + runLength);
    // A line the change split shows as the peer left it at once, the caret where the binding puts it.
    expect(caretOf(sliced.editor)).toEqual(caretOf(whole.editor));
    expect(await drawSlices(sliced.editor)).toBeGreaterThanOrEqual(3);
    await idsWritten(sliced.editor, sliced.doc);
    await idsWritten(whole.editor, whole.doc);
    expect(withoutIds(flatJSON(sliced.editor.state.doc))).toEqual(withoutIds(flatJSON(whole.editor.state.doc)));
    expect(new Set(ids(sliced.editor)).size).toBe(scriptLength + runLength);
    // What was repaired is not written back; everything else is, ids and all.
    if (!what.includes('malformed')) expect(readBack(sliced.doc)).toEqual(flatJSON(sliced.editor.state.doc));
    else expect(shared(sliced.doc).filter((element) => element.nodeName === 'storyCard').length).toBe(runLength / 3);
    // The elements shown before are kept as they were, not read again.
    expect(elementAt(sliced.editor.state.doc, scriptLength - 1 + (atEnd ? 0 : runLength))).toBe(kept);
    // The caret stays where the binding reading the change whole puts it.
    expect(caretOf(sliced.editor)).toEqual(caretOf(whole.editor));
    expect(yUndoPluginKey.getState(sliced.editor.state)!.undoManager.undoStack.length).toBe(0);
  });

  it('writes each id it gives the drawn elements once, after the last slice stands', async () => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    const written = new Map<object, number>();
    let whileBusy = 0;
    doc.on('afterTransaction', (tr: Y.Transaction) => {
      for (const [type, keys] of tr.changed) {
        if (!keys.has('id')) continue;
        written.set(type, (written.get(type) ?? 0) + 1);
        if (busy(editor)) whileBusy += 1;
      }
    });
    Y.applyUpdate(doc, peerInsert(runLength, 100), 'peer');
    await drawSlices(editor);
    await idsWritten(editor, doc);
    const peers = shared(doc).slice(100, 100 + runLength);
    expect([whileBusy, peers.filter((element) => written.get(element) === 1).length, written.size]).toEqual([0, runLength, runLength]);
  });

  it('draws a run of long elements a few at a time, by their characters', async () => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    const long = 'word '.repeat(400);
    const count = slicedFromElements + 50;
    Y.applyUpdate(doc, peerInsert(count, 100, (i) => action(`${long}${i}.`)), 'peer');
    const sizes: number[] = [];
    editor.on('transaction', ({ transaction }) => isRemoteSlice(transaction) && sizes.push(elementCount(transaction.doc) - elementCount(transaction.before)));
    await drawSlices(editor);
    expect(elementCount(editor.state.doc)).toBe(scriptLength + count);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(Math.ceil(remoteSliceCharacters / long.length));
  });

  it('leaves a change of fewer elements to the binding', () => {
    const { editor, doc } = editorOn(true);
    Y.applyUpdate(doc, peerInsert(slicedFromElements - 1, 10), 'peer');
    expect([elementCount(editor.state.doc), busy(editor)]).toEqual([scriptLength + slicedFromElements - 1, false]);
  });
});

describe('local changes while a peer\'s change is drawn', () => {
  it('lands a typed word where it is typed, written through its element at once, and the slices go on', async () => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    caretAt(editor, inside(editor, 'a201', 4));
    Y.applyUpdate(doc, peerInsert(runLength, 0), 'peer');
    await nextSlice(editor);
    const drawn = elementCount(editor.state.doc);
    expect(drawn).toBeGreaterThan(scriptLength);
    editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'X', bubbles: true, cancelable: true }));
    typeText(editor, 'X');
    expect([elementCount(editor.state.doc), busy(editor)]).toEqual([drawn, true]);
    expect(shared(doc)[runLength + 201]!.toString()).toContain('LineX 201.');
    await drawSlices(editor);
    await idsWritten(editor, doc);
    expect(editor.state.selection.$head.parent.textContent).toBe('LineX 201.');
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    expect(elementCount(editor.state.doc)).toBe(scriptLength + runLength);
  });

  const drawingFirst: [string, (editor: Editor) => void][] = [
    ['Enter', (editor) => editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))],
    ['a shortcut', (editor) => editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true }))],
    ['a paste', (editor) => editor.view.dom.dispatchEvent(new Event('paste', { bubbles: true, cancelable: true }))],
  ];
  it.each(drawingFirst)('%s draws the rest at once before it acts', async (_what, input) => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    caretAt(editor, inside(editor, 'a201', 4));
    Y.applyUpdate(doc, peerInsert(runLength, 0), 'peer');
    await nextSlice(editor);
    expect(elementCount(editor.state.doc)).toBeLessThan(scriptLength + runLength);
    input(editor);
    expect([elementCount(editor.state.doc), busy(editor)]).toEqual([scriptLength + runLength + (_what === 'Enter' ? 1 : 0), false]);
    await idsWritten(editor, doc);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
  });

  it('writes a change of more than one element made from elsewhere than input once the rest is drawn, right after it', async () => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    Y.applyUpdate(doc, peerInsert(runLength, scriptLength), 'peer');
    await nextSlice(editor);
    // Two elements removed at once, as a command would.
    const from = inside(editor, 'a1', 0) - 1;
    editor.view.dispatch(editor.state.tr.delete(from, inside(editor, 'a3', 0) - 1));
    await Promise.resolve();
    expect(busy(editor)).toBe(false);
    await idsWritten(editor, doc);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    expect(elementCount(editor.state.doc)).toBe(scriptLength + runLength - 2);
  });

  it("undoes a word typed while the slices were drawn, and only that, after the peer's change stands", async () => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    caretAt(editor, inside(editor, 'a201', 4));
    Y.applyUpdate(doc, peerInsert(runLength, 300), 'peer');
    await nextSlice(editor);
    typeText(editor, 'YZ');
    expect(busy(editor)).toBe(true);
    await drawSlices(editor);
    await idsWritten(editor, doc);
    const shown = flatJSON(editor.state.doc);
    expect(press(editor, 'Mod-z')).toBe(true);
    expect(elementCount(editor.state.doc)).toBe(scriptLength + runLength);
    expect(inside(editor, 'a201', 0)).toBeGreaterThan(0);
    expect(editor.state.doc.textBetween(inside(editor, 'a201', 0), inside(editor, 'a201', 9))).toBe('Line 201.');
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    expect(press(editor, 'Mod-y')).toBe(true);
    expect(flatJSON(editor.state.doc)).toEqual(shown);
  });

  it('ends in the document the binding reads whole when a second change comes from a peer while the slices are drawn', async () => {
    vi.useFakeTimers();
    const sliced = editorOn(true);
    const whole = editorOn(false);
    const first = peerInsert(runLength, 100);
    // The second peer removes a seeded element and adds one after the first peer's run.
    const peer = new Y.Doc();
    Y.applyUpdate(peer, seed);
    Y.applyUpdate(peer, first);
    const before = Y.encodeStateVector(peer);
    peer.transact(() => {
      const fragment = peer.getXmlFragment(fragmentName);
      fragment.delete(5, 1);
      const element = new Y.XmlElement('action');
      element.insert(0, [new Y.XmlText('Second.')]);
      fragment.insert(100 + runLength, [element]);
    });
    const second = Y.encodeStateAsUpdate(peer, before);
    for (const { doc } of [sliced, whole]) Y.applyUpdate(doc, first, 'peer');
    await nextSlice(sliced.editor);
    expect(busy(sliced.editor)).toBe(true);
    for (const { doc } of [sliced, whole]) Y.applyUpdate(doc, second, 'peer');
    expect(busy(sliced.editor)).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    await idsWritten(sliced.editor, sliced.doc);
    await idsWritten(whole.editor, whole.doc);
    expect(withoutIds(flatJSON(sliced.editor.state.doc))).toEqual(withoutIds(flatJSON(whole.editor.state.doc)));
    expect(readBack(sliced.doc)).toEqual(flatJSON(sliced.editor.state.doc));
    expect(new Set(readBack(sliced.doc).content.map((node) => node.attrs.id)).size).toBe(scriptLength + runLength);
    // The shared binding's transactions after it write nothing more into the elements.
    const writes: number[] = [];
    sliced.doc.on('afterTransaction', (tr: Y.Transaction) => tr.origin === ySyncPluginKey && writes.push(tr.changed.size));
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toEqual([]);
  });

  it('ends when a version is shown meanwhile, and the whole script is there once it is closed', async () => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    Y.applyUpdate(doc, peerInsert(runLength, 100), 'peer');
    await nextSlice(editor);
    editor.view.dispatch(editor.state.tr.setMeta(ySyncPluginKey, { snapshot: Y.snapshot(doc), prevSnapshot: Y.snapshot(doc) }));
    await drawSlices(editor);
    // The version shows the script as the peer left it, and no slice lands in it.
    expect([busy(editor), elementCount(editor.state.doc)]).toEqual([false, scriptLength + runLength]);
    ySyncPluginKey.getState(editor.state)!.binding.unrenderSnapshot();
    expect(elementCount(editor.state.doc)).toBe(scriptLength + runLength);
    // The ids given on closing go in with the next local write, as after any version shown.
    expect(withoutIds(readBack(doc))).toEqual(withoutIds(flatJSON(editor.state.doc)));
  });
});

describe("words typed while a peer's paste is drawn", () => {
  /** The text of the element of `id` in the editor and in the shared document. */
  const lineOf = (editor: Editor, doc: Y.Doc, id: string) => {
    const node = elementAt(editor.state.doc, ids(editor).indexOf(id));
    const element = shared(doc).find((candidate) => candidate.getAttribute('id') === id);
    return [node.textContent, (element?.get(0) as Y.XmlText | undefined)?.toString()];
  };
  it.each([
    ['flat', false],
    ['grouped', true],
  ])('%s: reach the editor and the shared document at once, in order, and each undo takes back the last word alone', async (_shape, grouped) => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true, grouped);
    const undoManager = yUndoPluginKey.getState(editor.state)!.undoManager;
    // A step ends only where the writer pauses between words, here at each word's end.
    undoManager.captureTimeout = 60_000;
    const pause = () => undoManager.stopCapturing();
    caretAt(editor, inside(editor, 'a300', 'Line 300.'.length));
    const words: string[] = [];
    const typed = (word: string) => {
      words.push(word);
      const text = `Line 300.${words.join('')}`;
      expect(lineOf(editor, doc, 'a300')).toEqual([text, text]);
    };
    for (const word of [' one', ' two']) {
      typeText(editor, word);
      typed(word);
      pause();
    }
    Y.applyUpdate(doc, peerPaste(runLength, 101, 3), 'peer');
    expect(busy(editor)).toBe(true);
    // At once, before the first slice.
    typeText(editor, ' three');
    typed(' three');
    pause();
    await nextSlice(editor);
    // One word across a slice.
    typeText(editor, ' fo');
    await nextSlice(editor);
    typeText(editor, 'ur');
    typed(' four');
    pause();
    await drawSlices(editor);
    // Right after the last slice, while the ids given to the peer's elements are written back.
    typeText(editor, ' five');
    typed(' five');
    await idsWritten(editor, doc);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    pause();
    while (words.length > 0) {
      words.pop();
      expect(press(editor, 'Mod-z')).toBe(true);
      const text = `Line 300.${words.join('')}`;
      expect(lineOf(editor, doc, 'a300')).toEqual([text, text]);
      expect(elementCount(editor.state.doc)).toBe(scriptLength + runLength);
    }
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
  });
});

describe('keys typed while a peer\'s change is drawn', () => {
  const key = (editor: Editor, char: string) => {
    editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: char, bubbles: true, cancelable: true }));
    typeText(editor, char);
  };
  it('hold the next slice back until the writer pauses, and at most for a while', async () => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true);
    caretAt(editor, inside(editor, 'a201', 4));
    Y.applyUpdate(doc, peerInsert(runLength, 0), 'peer');
    await nextSlice(editor);
    const drawn = elementCount(editor.state.doc);
    // Keys closer together than the pause: no slice between them.
    for (let elapsed = 0; elapsed < longestSliceWaitMs / 2; elapsed += typingPauseMs / 3) {
      key(editor, 'x');
      await vi.advanceTimersByTimeAsync(typingPauseMs / 3);
      await nextTask();
    }
    expect(elementCount(editor.state.doc)).toBe(drawn);
    // A pause lets the slices go on.
    await nextSlice(editor);
    // Typing on and on holds them back for a while at most.
    const held = elementCount(editor.state.doc);
    for (let elapsed = 0; elapsed < longestSliceWaitMs * 2 && elementCount(editor.state.doc) === held; elapsed += typingPauseMs / 3) {
      key(editor, 'y');
      await vi.advanceTimersByTimeAsync(typingPauseMs / 3);
      await nextTask();
    }
    expect(elementCount(editor.state.doc)).toBeGreaterThan(held);
    await drawSlices(editor);
    await idsWritten(editor, doc);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    expect(editor.state.selection.$head.parent.textContent).toMatch(/^Linex+y+ 201\.$/);
  });
});

describe("what the writer does while a peer's change is drawn, in either shape", () => {
  const shapes = [['flat', false], ['grouped', true]] as const;
  /** A peer's small change after the run, which the binding reads whole: a later writer's change must survive it. */
  function peerTouch(doc: Y.Doc): void {
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    const vector = Y.encodeStateVector(peer);
    const fragment = peer.getXmlFragment(fragmentName);
    ((fragment.get(fragment.length - 1) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'Later ');
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, vector), 'peer');
  }
  const edits: [string, (editor: Editor) => void, (editor: Editor) => void][] = [
    [
      'replace all',
      (editor) => {
        applySearch(editor.state, editor.view.dispatch, { ...emptySettings, text: 'Line 1', replace: 'Row 1' }, false);
        expect(replaceAll(editor.state, editor.view.dispatch).replaced).toBeGreaterThan(10);
      },
      (editor) => expect(editor.state.doc.textContent).not.toContain('Line 1'),
    ],
    [
      'a scene moved',
      (editor) => expect(moveScene('h40', 'h280', 'after')(editor.state, editor.view.dispatch)).toBe(true),
      (editor) => expect(ids(editor).indexOf('h40')).toBeGreaterThan(ids(editor).indexOf('h280')),
    ],
    [
      'words typed into two lines in one change',
      (editor) => editor.view.dispatch(editor.state.tr.insertText('Two ', inside(editor, 'a321', 0)).insertText('One ', inside(editor, 'a201', 0))),
      (editor) => expect(elementAt(editor.state.doc, ids(editor).indexOf('a321')).textContent).toBe('Two Line 321.'),
    ],
  ];
  for (const [shape, grouped] of shapes) {
    it.each(edits)(`${shape}: %s reaches the shared document and stays after the next peer change`, async (_what, edit, shows) => {
      vi.useFakeTimers();
      const { editor, doc } = editorOn(true, grouped);
      Y.applyUpdate(doc, peerInsert(runLength, 100), 'peer');
      await nextSlice(editor);
      expect(busy(editor)).toBe(true);
      edit(editor);
      shows(editor);
      await drawSlices(editor);
      await idsWritten(editor, doc);
      expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
      peerTouch(doc);
      await vi.advanceTimersByTimeAsync(100);
      shows(editor);
      expect(elementCount(editor.state.doc)).toBe(scriptLength + runLength);
      expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    });

    it(`${shape}: ids given to a peer's elements without one are written back also when the last slice's own elements have theirs`, async () => {
      vi.useFakeTimers();
      const { editor, doc } = editorOn(true, grouped);
      const withIds = runLength / 2;
      Y.applyUpdate(
        doc,
        peerInsert(runLength, 100, (i) => {
          const element = action(`Peer ${i}.`);
          if (i >= withIds) element.setAttribute('id', `p${i}`);
          return element;
        }),
        'peer',
      );
      expect(await drawSlices(editor)).toBeGreaterThanOrEqual(2);
      await idsWritten(editor, doc);
      const written = readBack(doc).content.map((node) => node.attrs.id);
      expect(written).toEqual(ids(editor));
      expect(new Set(written).size).toBe(scriptLength + runLength);
      // Another reader of the shared document sees the same ids.
      const other = editorOn(false, grouped);
      Y.applyUpdate(other.doc, Y.encodeStateAsUpdate(doc));
      expect(ids(other.editor)).toEqual(ids(editor));
    });
  }
});

describe('a plugin that throws while a peer\'s change is drawn', () => {
  /** A plugin whose state throws on the next `times` changes from the shared document. */
  function throwing(times: { left: number }): Plugin {
    return new Plugin({
      state: {
        init: () => 0,
        apply(tr, value) {
          const sync = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
          if (sync?.isChangeOrigin === true && tr.docChanged && times.left > 0) {
            times.left -= 1;
            throw new Error('A plugin failed.');
          }
          return value + 1;
        },
      },
    });
  }
  const peerLine = (doc: Y.Doc) => {
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    const vector = Y.encodeStateVector(peer);
    peer.getXmlFragment(fragmentName).insert(3, [action('From the peer.')]);
    return Y.encodeStateAsUpdate(peer, vector);
  };
  it.each([
    ['once', 1],
    ['also on the redraw', 2],
  ])('%s: the next local key never writes the stale view back, and the editor shows the shared document', async (_when, times) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    for (const grouped of [false, true]) {
      const { editor, doc } = editorOn(true, grouped);
      const left = { left: 0 };
      editor.registerPlugin(throwing(left));
      caretAt(editor, inside(editor, 'a201', 4));
      left.left = times;
      Y.applyUpdate(doc, peerLine(doc), 'peer');
      expect(shared(doc)[3]!.toString()).toContain('From the peer.');
      typeText(editor, 'K');
      await Promise.resolve();
      // The peer's line stays for everyone.
      expect(shared(doc)[3]!.toString()).toContain('From the peer.');
      expect(shared(doc).length).toBe(scriptLength + 1);
      typeText(editor, 'L');
      await Promise.resolve();
      expect(left.left).toBe(0);
      expect(elementAt(editor.state.doc, 3).textContent).toBe('From the peer.');
      expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
      expect(shared(doc)[3]!.toString()).toContain('From the peer.');
    }
    expect(errors).toHaveBeenCalled();
  });

  it('in a slice: the slicing ends, the editor shows the whole run, and a key typed after it writes no stale view', async () => {
    vi.useFakeTimers();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { editor, doc } = editorOn(true);
    const left = { left: 0 };
    editor.registerPlugin(throwing(left));
    caretAt(editor, inside(editor, 'a201', 4));
    Y.applyUpdate(doc, peerInsert(runLength, 100), 'peer');
    await nextSlice(editor);
    left.left = 1;
    await drawSlices(editor);
    expect([left.left, busy(editor)]).toEqual([0, false]);
    expect(errors).toHaveBeenCalled();
    typeText(editor, 'K');
    await idsWritten(editor, doc);
    expect(elementCount(editor.state.doc)).toBe(scriptLength + runLength);
    expect(shared(doc).length).toBe(scriptLength + runLength);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
  });
});
