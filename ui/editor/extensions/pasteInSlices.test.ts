// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import fc from 'fast-check';
import type { Node } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import { yUndoPluginKey, yXmlFragmentToProseMirrorRootNode } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { busy, drawSlices } from '../testing/slices';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { editorSchema } from '../schema/index';
import { elementAt, elementCount, forEachElement } from '../schema/elements';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { flatJSON } from '../testing/grouped';
import { clipboardEvent, dragAndDrop, pasteData } from '../testing/clipboard';
import { ids, press, testContext, testEditor, typeText, type Line } from '../testing/harness';
import { SharedCollaboration } from './childSync';
import { cutLongLine, longestPastedLine, pastedInSlicesFrom } from './pasteInSlices';

// jsdom has no clipboard events; the editor's paste of text makes one of its own.
globalThis.ClipboardEvent ??= class extends Event {
  readonly clipboardData = null;
} as unknown as typeof ClipboardEvent;

const scriptLength = 150;
const pastedLines = 300;
const script: ScriptElement[] = Array.from({ length: scriptLength }, (_, i): ScriptElement =>
  i % 40 === 0 ? { id: `h${i}`, type: 'scene_heading', content: [{ text: `INT. ROOM ${i} - DAY` }] } : { id: `a${i}`, type: 'action', content: [{ text: `Line ${i}.` }] },
);
const seed = (() => {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: script });
  return Y.encodeStateAsUpdate(doc);
})();

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) if (!editor.isDestroyed) editor.destroy();
  vi.useRealTimers();
});

/** An editor on its own copy of the script; `sliced` false leaves the paste and every shared change whole, as they were. */
function editorOn(sliced: boolean, grouped: boolean): { editor: Editor; doc: Y.Doc } {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, seed);
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: screenplayEditorExtensions({
      context: testContext(),
      ydoc: doc,
      grouped,
      ...(sliced ? {} : { extensionSlots: { collaboration: () => SharedCollaboration.configure({ document: doc, field: fragmentName, sliceRemoteFrom: Infinity, grouped }) } }),
    }),
  });
  editors.push(editor);
  return { editor, doc };
}

const text = (count: number) => Array.from({ length: count }, (_, i) => `Pasted ${i + 1}.`).join('\n');
const readBack = (doc: Y.Doc) => yXmlFragmentToProseMirrorRootNode(doc.getXmlFragment(fragmentName), editorSchema()).toJSON() as { content: { attrs: { id: string | null } }[] };
/** The document without the ids, which each editor gives the pasted elements anew. */
const withoutIds = (json: { content: { attrs: object }[] }) => json.content.map((node) => ({ ...node, attrs: { ...node.attrs, id: null } }));

function inside(editor: Editor, id: string, offset: number | 'end'): number {
  let found = -1;
  forEachElement(editor.state.doc, (node, pos) => {
    if (node.attrs.id === id) found = pos + 1 + (offset === 'end' ? node.content.size : offset);
  });
  expect(found).toBeGreaterThan(0);
  return found;
}

const select = (editor: Editor, from: number, to = from) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));


const shapes = [
  ['flat', false],
  ['grouped', true],
] as const;

/** Where the paste goes: the caret or the selection it replaces. */
const places: [string, (editor: Editor) => void][] = [
  ['inside a line', (editor) => select(editor, inside(editor, 'a101', 3))],
  ["at a line's start", (editor) => select(editor, inside(editor, 'a101', 0))],
  ['over a selection of several lines, across a group edge', (editor) => select(editor, inside(editor, 'a60', 2), inside(editor, 'a70', 3))],
  ["at the script's end", (editor) => select(editor, inside(editor, `a${scriptLength - 1}`, 'end'))],
];

describe('a paste of many elements', () => {
  for (const [shape, grouped] of shapes) {
    it.each(places)(`${shape}: %s is written whole at once as one undo step and drawn in slices, as pasted whole`, async (_where, place) => {
      vi.useFakeTimers();
      const sliced = editorOn(true, grouped);
      const whole = editorOn(false, grouped);
      // Another writer's editor, which gets the paste as the shared document sends it.
      const peer = editorOn(true, grouped);
      sliced.doc.on('update', (update: Uint8Array, origin: unknown) => origin !== 'writer' && Y.applyUpdate(peer.doc, update, 'writer'));
      for (const { editor } of [sliced, whole]) place(editor);
      const before = flatJSON(sliced.editor.state.doc);
      for (const { editor } of [sliced, whole]) expect(editor.view.pasteText(text(pastedLines))).toBe(true);
      // The shared document holds the whole paste at once; the editor draws it in slices.
      expect(busy(sliced.editor)).toBe(true);
      expect(elementCount(sliced.editor.state.doc)).toBeLessThan(elementCount(whole.editor.state.doc) - pastedInSlicesFrom / 2);
      expect(withoutIds(readBack(sliced.doc))).toEqual(withoutIds(flatJSON(whole.editor.state.doc)));
      expect(await drawSlices(sliced.editor)).toBeGreaterThanOrEqual(2);
      await drawSlices(peer.editor);
      const pasted = flatJSON(sliced.editor.state.doc);
      expect(withoutIds(pasted)).toEqual(withoutIds(flatJSON(whole.editor.state.doc)));
      expect(readBack(sliced.doc)).toEqual(pasted);
      expect(flatJSON(peer.editor.state.doc)).toEqual(pasted);
      expect(new Set(ids(sliced.editor)).size).toBe(elementCount(sliced.editor.state.doc));
      // The caret behind the paste, as pasted whole.
      const caret = (editor: Editor) => [editor.state.selection.$head.parent.textContent, editor.state.selection.$head.parentOffset];
      expect(caret(sliced.editor)).toEqual(caret(whole.editor));
      // One undo takes it back whole, one redo brings it back.
      expect(press(sliced.editor, 'Mod-z')).toBe(true);
      expect([flatJSON(sliced.editor.state.doc), readBack(sliced.doc), flatJSON(peer.editor.state.doc)]).toEqual([before, before, before]);
      expect(press(sliced.editor, 'Mod-y')).toBe(true);
      expect(withoutIds(flatJSON(sliced.editor.state.doc))).toEqual(withoutIds(pasted));
      expect(withoutIds(readBack(sliced.doc))).toEqual(withoutIds(pasted));
    });

    it(`${shape}: keys typed while it is drawn land behind it in order, each word an undo step after the paste's own`, async () => {
      vi.useFakeTimers();
      const sliced = editorOn(true, grouped);
      const whole = editorOn(false, grouped);
      const undoManager = yUndoPluginKey.getState(sliced.editor.state)!.undoManager;
      // A step ends only where the writer pauses, here at each word's end.
      undoManager.captureTimeout = 60_000;
      for (const { editor } of [sliced, whole]) {
        select(editor, inside(editor, 'a101', 3));
        typeText(editor, 'X');
      }
      undoManager.stopCapturing();
      const before = flatJSON(sliced.editor.state.doc);
      sliced.editor.view.pasteText(text(pastedLines));
      expect(busy(sliced.editor)).toBe(true);
      const last = () => elementAt(sliced.editor.state.doc, elementCount(sliced.editor.state.doc) - (scriptLength - 101));
      typeText(sliced.editor, ' one');
      undoManager.stopCapturing();
      // Shown and shared at once, behind the paste.
      expect(last().textContent).toBe(`Pasted ${pastedLines}. onee 101.`);
      expect(readBack(sliced.doc).content.length).toBe(scriptLength + pastedLines - 1);
      await vi.advanceTimersByTimeAsync(50);
      await nextTask();
      typeText(sliced.editor, ' two');
      undoManager.stopCapturing();
      await drawSlices(sliced.editor);
      whole.editor.view.pasteText(text(pastedLines));
      typeText(whole.editor, ' one two');
      const typed = flatJSON(sliced.editor.state.doc);
      expect(withoutIds(typed)).toEqual(withoutIds(flatJSON(whole.editor.state.doc)));
      expect(readBack(sliced.doc)).toEqual(typed);
      press(sliced.editor, 'Mod-z');
      expect(last().textContent).toBe(`Pasted ${pastedLines}. onee 101.`);
      press(sliced.editor, 'Mod-z');
      expect(last().textContent).toBe(`Pasted ${pastedLines}.e 101.`);
      expect(elementCount(sliced.editor.state.doc)).toBe(scriptLength + pastedLines - 1);
      press(sliced.editor, 'Mod-z');
      expect([flatJSON(sliced.editor.state.doc), readBack(sliced.doc)]).toEqual([before, before]);
    });
  }

  it('leaves a paste of fewer elements whole', () => {
    const { editor, doc } = editorOn(true, true);
    select(editor, inside(editor, 'a101', 3));
    editor.view.pasteText(text(pastedInSlicesFrom - 1));
    expect([busy(editor), elementCount(editor.state.doc)]).toEqual([false, scriptLength + pastedInSlicesFrom - 2]);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
  });

  it.each(shapes)('%s: a line of hundreds of thousands of characters goes in as elements of its type, every character in order, drawn in slices and undone whole', async (_shape, grouped) => {
    vi.useFakeTimers();
    const { editor, doc } = editorOn(true, grouped);
    select(editor, inside(editor, 'a101', 3));
    const before = flatJSON(editor.state.doc);
    const line = Array.from({ length: 30_000 }, (_, i) => `w${i}`).join(' ');
    editor.view.pasteText(line);
    expect(busy(editor)).toBe(true);
    await drawSlices(editor);
    const texts: string[] = [];
    forEachElement(editor.state.doc, (node) => texts.push(node.textContent));
    const from = ids(editor).indexOf('a101');
    const pieces = texts.slice(from, from + texts.length - scriptLength + 1);
    expect(pieces.join('')).toBe(`Lin${line}e 101.`);
    expect(Math.max(...pieces.map((piece) => piece.length))).toBeLessThanOrEqual(longestPastedLine + 'e 101.'.length);
    expect(pieces.length).toBeGreaterThan(line.length / longestPastedLine);
    expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    expect(press(editor, 'Mod-z')).toBe(true);
    expect([flatJSON(editor.state.doc), readBack(doc)]).toEqual([before, before]);
  });
});

describe("the editor's own copy of many elements, and a drop of them", () => {
  const copied: Line[] = Array.from({ length: pastedLines }, (_, i): Line => ['action', `Copied ${i}.`, { id: `c${i}` }]);
  for (const [shape, grouped] of shapes) {
    it.each([
      ["at a line's start", 0],
      ['inside a line', 3],
    ])(`${shape}: pasted %s, goes in with the ids it was copied with, as pasted whole`, async (_where, offset) => {
      vi.useFakeTimers();
      const source = testEditor(copied, { grouped });
      editors.push(source);
      source.view.dispatch(source.state.tr.setSelection(TextSelection.create(source.state.doc, inside(source, 'c0', 0), inside(source, `c${pastedLines - 1}`, 'end'))));
      const data = clipboardEvent(source, 'copy');
      const sliced = editorOn(true, grouped);
      const whole = editorOn(false, grouped);
      for (const { editor } of [sliced, whole]) {
        select(editor, inside(editor, 'a101', offset));
        expect(pasteData(editor, data)).toBe(true);
      }
      expect(busy(sliced.editor)).toBe(true);
      await drawSlices(sliced.editor);
      expect(flatJSON(sliced.editor.state.doc)).toEqual(flatJSON(whole.editor.state.doc));
      expect(readBack(sliced.doc)).toEqual(flatJSON(sliced.editor.state.doc));
      expect(ids(sliced.editor)).toContain(`c${pastedLines / 2}`);
    });

    it(`${shape}: dropped, moves whole, never cut`, async () => {
      vi.useFakeTimers();
      const sliced = editorOn(true, grouped);
      const whole = editorOn(false, grouped);
      for (const { editor } of [sliced, whole]) {
        select(editor, inside(editor, 'a101', 3));
        editor.view.pasteText(text(pastedLines));
      }
      await drawSlices(sliced.editor);
      for (const { editor } of [sliced, whole]) {
        // The pasted lines from the second to the one before the last, moved to the script's start.
        const texts: string[] = [];
        forEachElement(editor.state.doc, (node) => texts.push(node.textContent));
        const first = texts.indexOf('Pasted 2.');
        const last = texts.indexOf(`Pasted ${pastedLines - 1}.`);
        const pos = (index: number, end: boolean) => {
          let found = -1;
          forEachElement(editor.state.doc, (node, at, i) => {
            if (i === index) found = at + 1 + (end ? node.content.size : 0);
          });
          return found;
        };
        select(editor, pos(first, false), pos(last, true));
        dragAndDrop(editor, pos(0, false));
        expect(busy(editor)).toBe(false);
        expect(elementAt(editor.state.doc, 0).textContent).toBe('Pasted 2.');
      }
      expect(withoutIds(flatJSON(sliced.editor.state.doc))).toEqual(withoutIds(flatJSON(whole.editor.state.doc)));
      expect(elementCount(sliced.editor.state.doc)).toBe(scriptLength + pastedLines - 1);
      expect(readBack(sliced.doc)).toEqual(flatJSON(sliced.editor.state.doc));
    });
  }
});

describe('cutLongLine', () => {
  const schema = editorSchema();
  const bold = schema.marks.bold!;
  /** Runs of words and blanks, some bold, some hard breaks between. */
  const runs = fc.array(
    fc.oneof(
      fc.record({ text: fc.stringMatching(/^[a-z ]{1,30}$/), bold: fc.boolean() }),
      fc.constant({ text: null, bold: false }),
    ),
    { minLength: 1, maxLength: 12 },
  );
  it('cuts a line into pieces of the most at most, keeping every character, mark and break in order', () => {
    fc.assert(
      fc.property(runs, fc.integer({ min: 4, max: 40 }), (parts, most) => {
        const content = parts.map(({ text, bold: strong }) => (text === null ? schema.nodes.hardBreak!.create() : schema.text(text, strong ? [bold.create()] : [])));
        const line = schema.nodes.action!.create({ id: 'kept' }, content);
        const pieces: Node[] = cutLongLine(line, most);
        const joined = schema.nodes.action!.create({ id: 'kept' }, pieces.flatMap((piece) => piece.content.content));
        expect(joined.eq(line)).toBe(true);
        for (const piece of pieces) expect(piece.content.size).toBeLessThanOrEqual(most);
        expect(pieces.length === 1 ? pieces[0] : pieces.map((piece) => [piece.type.name, piece.attrs.id])).toEqual(
          pieces.length === 1 ? line : pieces.map((_, i) => ['action', i === 0 ? 'kept' : null]),
        );
      }),
      { seed: 941, numRuns: 300 },
    );
  });
});
