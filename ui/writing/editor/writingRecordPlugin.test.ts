// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { undo } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import { screenplayEditorExtensions } from '../../editor/assembly';
import { seedScreenplayDoc } from '../../editor/sharedDoc';
import { at } from '../../editor/testing/grouped';
import { testContext, typeText } from '../../editor/testing/harness';
import type { EditorCounts } from '../writingRecord';
import { rangeText, textDifference, writingRecordPlugin } from './writingRecordPlugin';

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));
const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
  vi.unstubAllGlobals();
});
// The view's own paste path builds a clipboard event, which jsdom lacks.
const paste = (editor: Editor, text: string) => {
  vi.stubGlobal(
    'ClipboardEvent',
    class extends Event {
      clipboardData = { getData: () => '', types: [], files: [], items: [] };
    },
  );
  editor.view.pasteText(text);
};
const hardBreak = (editor: Editor) => editor.view.dispatch(editor.state.tr.replaceSelectionWith(editor.schema.nodes.hardBreak!.create()));

/** The real editor over a shared document holding one action line, and what its plugin counted. */
async function sharedEditor(text: string, active = true) {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: [{ id: 'a', type: 'action', content: [{ text }] }] });
  const counted: EditorCounts[] = [];
  const sink = { active, add: (counts: EditorCounts) => counted.push(counts) };
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('en'), ydoc: doc, writingRecord: writingRecordPlugin(sink) }) });
  editors.push(editor);
  await tick();
  // Positions as the one line's flat document counts them.
  const pos = (flat: number) => at(editor.state.doc, flat);
  const select = (from: number, to = from) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos(from), pos(to))));
  return { doc, editor, counted, select, pos };
}

describe('the writing record plugin', () => {
  it('counts typing and deleting, and nothing for undo', async () => {
    const { editor, counted, select, pos } = await sharedEditor('Tag');
    select(4);
    typeText(editor, 'e');
    expect(counted).toEqual([{ typed: 1, deleted: 0 }]);
    undo(editor.state);
    await tick();
    expect(editor.getText()).not.toContain('Tage');
    expect(counted).toHaveLength(1);
    select(4);
    editor.view.dispatch(editor.state.tr.delete(pos(3), pos(4)));
    expect(editor.getText()).toContain('Ta');
    expect(counted).toEqual([{ typed: 1, deleted: 0 }, { typed: 0, deleted: 1 }]);
  });

  it('counts pastes with their number and largest piece; pasting the selected text over itself adds nothing', async () => {
    const { editor, counted, select } = await sharedEditor('Start');
    select(6);
    paste(editor, 'x'.repeat(300));
    select(1);
    paste(editor, 'y'.repeat(50));
    expect(counted).toEqual([
      { pasted: 300, pastes: 1, largest: 300, deleted: 0 },
      { pasted: 50, pastes: 1, largest: 50, deleted: 0 },
    ]);
    select(1, 51);
    paste(editor, 'y'.repeat(50));
    expect(counted).toHaveLength(2);
  });

  it('replacing a selected word by one letter counts one typed and five deleted', async () => {
    const { editor, counted, select } = await sharedEditor('ein Regen fällt');
    select(5, 10);
    typeText(editor, 'x');
    expect(counted).toEqual([{ typed: 1, deleted: 5 }]);
  });

  it('a bold mark counts nothing, a hard break one typed character', async () => {
    const { editor, counted, select, pos } = await sharedEditor('fett hier');
    select(1, 5);
    editor.view.dispatch(editor.state.tr.addMark(pos(1), pos(5), editor.schema.marks.bold!.create()));
    expect(counted).toEqual([]);
    select(5);
    hardBreak(editor);
    expect(counted).toEqual([{ typed: 1, deleted: 0 }]);
  });

  it('counts nothing for a peer’s update through the shared document', async () => {
    const { doc, editor, counted } = await sharedEditor('Start');
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    peer.on('update', (update: Uint8Array) => Y.applyUpdate(doc, update, 'peer'));
    ((peer.getXmlFragment('screenplay').get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(5, ' und mehr');
    await tick();
    expect(editor.getText()).toContain('und mehr');
    expect(counted).toEqual([]);
  });

  it('counts nothing while measuring is off', async () => {
    const { editor, counted, select } = await sharedEditor('Tag', false);
    select(4);
    typeText(editor, 'es');
    expect(counted).toEqual([]);
  });
});

describe('rangeText and textDifference', () => {
  it('reads a hard break as a line break and nothing between blocks', async () => {
    const { editor, select, pos } = await sharedEditor('ab');
    select(2);
    hardBreak(editor);
    expect(rangeText(editor.state.doc, 0, editor.state.doc.content.size)).toBe('a\nb');
    expect(rangeText(editor.state.doc, pos(3), pos(2))).toBe('');
  });

  it.each([
    ['a letter inside a word', 'Regen', 'Regxen', '', 'x'],
    ['the same text', 'gleich', 'gleich', '', ''],
    ['an emoji swapped for another keeps its pair whole', 'a😀b', 'a😃b', '😀', '😃'],
    ['a repeated letter', 'aa', 'aaa', '', 'a'],
  ])('%s', (_name, before, after, removed, added) => {
    expect(textDifference(before, after)).toEqual({ removed, added });
  });
});
