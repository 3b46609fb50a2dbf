// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { undo } from '@tiptap/y-tiptap';
import fc from 'fast-check';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import { screenplayEditorExtensions } from '../assembly';
import { notARevision } from '../extensions/revisionTracking';
import { seedScreenplayDoc } from '../sharedDoc';
import { countWords } from '../../screenplay/conventions';
import { elementCount, elementList, elementPos } from '../schema/elements';
import { elementTexts, scriptEnd, textEnd, textStart } from '../testing/grouped';
import { testContext, testEditor, typeText } from '../testing/harness';

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));
const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

function sinks(running = false) {
  const words: number[] = [];
  const sprint: [number, number][] = [];
  return { words, sprint, counters: { words: (n: number) => words.push(n), sprintRunning: () => running, sprint: (w: number, e: number) => sprint.push([w, e]) } };
}

describe('writing counters', () => {
  it('typing two words adds 2, deleting one later adds −1; a change marked as no revision adds nothing', () => {
    const { words, counters } = sinks();
    const editor = testEditor([['action', '|']], { counters });
    typeText(editor, 'Two words');
    expect(words.reduce((a, b) => a + b, 0)).toBe(2);
    words.length = 0;
    editor.view.dispatch(editor.state.tr.delete(4, 10));
    expect(words).toEqual([-1]);
    editor.view.dispatch(editor.state.tr.insertText(' more words', 4).setMeta(notARevision, true));
    expect(words).toEqual([-1]);
  });

  // Edits across a script of several groups, each held against the counts of the whole script.
  it.each<[string, (editor: Editor) => void]>([
    ['types a word into a middle element', (editor) => editor.commands.insertContentAt(textEnd(editor.state.doc, 100), ' more')],
    ['splits an element between two words', (editor) => editor.view.dispatch(editor.state.tr.split(textStart(editor.state.doc, 70) + 4))],
    ['deletes from one group into the next', (editor) => editor.view.dispatch(editor.state.tr.delete(textStart(editor.state.doc, 60), textStart(editor.state.doc, 130) + 3))],
    ['inserts a run of elements', (editor) => editor.view.dispatch(editor.state.tr.insert(elementPos(editor.state.doc, 150), elementList(editor.state.doc).slice(10, 90)))],
    ['replaces one word in every element', (editor) => {
      const tr = editor.state.tr;
      for (let i = elementCount(tr.doc) - 1; i >= 0; i -= 1) tr.insertText('many words', textStart(tr.doc, i), textStart(tr.doc, i) + 4);
      editor.view.dispatch(tr);
    }],
    ['empties the script but one element', (editor) => editor.view.dispatch(editor.state.tr.delete(textEnd(editor.state.doc, 0), scriptEnd(editor.state.doc)))],
  ])('%s: adds what the whole script gained', (_name, edit) => {
    const { words, counters } = sinks();
    const editor = testEditor(Array.from({ length: 200 }, (_, i) => ['action', `Line ${i} has ${i % 3 === 0 ? 'a few words' : 'words'}`] as const), { counters });
    const total = () => elementTexts(editor.state.doc).reduce((sum, text) => sum + countWords(text), 0);
    const before = total();
    expect(editor.state.doc.childCount).toBeGreaterThan(2);
    edit(editor);
    expect(words.reduce((a, b) => a + b, 0)).toBe(total() - before);
  });

  it('keys typed and deleted inside random lines add what the whole script gained', () => {
    const { words, counters } = sinks();
    const editor = testEditor(Array.from({ length: 120 }, (_, i) => [i % 4 === 1 ? 'character' : 'action', i % 4 === 1 ? 'ANNA' : `Line ${i} has words`] as const), { counters });
    editors.push(editor);
    const total = () => elementTexts(editor.state.doc).reduce((sum, text) => sum + countWords(text), 0);
    // Letters join or split words, blanks and dashes part them, a deletion may take a line's whole text.
    const pieces = ['a', ' ', '-', 'x y', 'Wort', '’s'];
    fc.assert(
      fc.property(fc.array(fc.record({ element: fc.nat(119), offset: fc.nat(30), piece: fc.nat(pieces.length - 1), remove: fc.nat(6) }), { minLength: 1, maxLength: 15 }), (keys) => {
        for (const { element, offset, piece, remove } of keys) {
          const before = total();
          words.length = 0;
          const start = textStart(editor.state.doc, element);
          const at = Math.min(start + offset, textEnd(editor.state.doc, element));
          const tr = remove > 0 && at - remove >= start ? editor.state.tr.delete(at - remove, at) : editor.state.tr.insertText(pieces[piece]!, at);
          editor.view.dispatch(tr);
          expect(words.reduce((a, b) => a + b, 0)).toBe(total() - before);
        }
      }),
      { seed: 9012, numRuns: 40 },
    );
  });

  it('a collaborator’s typing adds nothing here; the user’s undo of their own typing subtracts', async () => {
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: [{ id: 'a', type: 'action', content: [{ text: 'Start' }] }] });
    const { words, counters } = sinks();
    const element = document.createElement('div');
    document.body.append(element);
    const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('en'), ydoc: doc, counters }) });
    editors.push(editor);
    await tick();
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    peer.on('update', (update: Uint8Array) => Y.applyUpdate(doc, update, 'peer'));
    const text = (peer.getXmlFragment('screenplay').get(0) as Y.XmlElement).get(0) as Y.XmlText;
    text.insert(5, ' and three more words');
    await tick();
    expect(editor.getText()).toContain('three more words');
    expect(words).toEqual([]);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 1)).insertText('Mine now ', 1));
    expect(words).toEqual([2]);
    undo(editor.state);
    await tick();
    expect(words).toEqual([2, -2]);
  });

  it('a running sprint gets the words and the growth in eighths; without one it gets nothing', () => {
    const running = sinks(true);
    const editor = testEditor([['action', '|']], { counters: running.counters });
    editor.view.dispatch(editor.state.tr.insertText('word '.repeat(400)));
    const [words, eighths] = running.sprint.reduce(([w, e], [dw, de]) => [w + dw, e + de], [0, 0]);
    expect(words).toBe(400);
    expect(eighths).toBeGreaterThan(0);
    const idle = sinks(false);
    const other = testEditor([['action', '|']], { counters: idle.counters });
    other.view.dispatch(other.state.tr.insertText('word '.repeat(400)));
    expect(idle.sprint).toEqual([]);
    expect(idle.words).toEqual([400]);
  });
});
