// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { testEditor, typeText, type Line } from '../testing/harness';
import { EditorState, TextSelection, type Transaction } from '@tiptap/pm/state';
import { conventionsFor } from '../../screenplay/conventions';
import { elementAt, elementPos } from '../schema/elements';
import { scriptEnd, textEnd, textStart } from '../testing/grouped';
import { dictionaryKey, dictionaryWord, documentNames, sameNamesAfter, wordAt, wordsOf } from './dictionary';

describe('word rules', () => {
  it.each([
    ["Anna's Rock-'n'-Roll, x 2024 ’tis", ["Anna's", "Rock-'n'-Roll", '2024', 'tis']],
    ['a-', []],
    [`${'w'.repeat(65)} ok`, ['ok']],
  ])('wordsOf(%j)', (text, words) => {
    expect(wordsOf(text)).toEqual(words);
  });

  it.each([
    ['  Müller ', 'Müller'],
    ['zwei Wörter', undefined],
    ["O'Neil", "O'Neil"],
    ['-ab', undefined],
  ])('dictionaryWord(%j)', (text, word) => {
    expect(dictionaryWord(text)).toBe(word);
  });

  it.each([
    [0, 'Hallo'],
    [5, 'Hallo'],
    [6, 'Welt'],
    [11, undefined],
  ])('wordAt offset %i', (offset, word) => {
    expect(wordAt('Hallo Welt !', offset)).toBe(word);
  });
});

describe('spell-check exemptions', () => {
  const script: Line[] = [
    ['scene_heading', 'INT. KRANKENHAUS – NACHT'],
    ['character', 'ZOLTAN (V.O.)'],
    ['dialogue', 'Wo ist Zoltan? Zoltans Hut. Zoltan’s Krankenhaus|'],
    ['transition', 'SCHNITT:'],
  ];
  const exempted = (editor: ReturnType<typeof testEditor>) =>
    [...editor.view.dom.querySelectorAll('[spellcheck="false"]')].filter((node) => node !== editor.view.dom).map((node) => `${node.tagName}:${node.textContent}`);

  it.each([false, true])('exempts whole headings, cues and transitions, and names with their possessive in other text (grouped: %s)', (grouped) => {
    const editor = testEditor(script, { language: 'de', grouped });
    expect(exempted(editor)).toEqual([
      'P:INT. KRANKENHAUS – NACHT',
      'P:ZOLTAN (V.O.)',
      'SPAN:Zoltan',
      'SPAN:Zoltan’s',
      'SPAN:Krankenhaus',
      'P:SCHNITT:',
    ]);
    editor.destroy();
  });

  it('exempts an element whose type changes to a cue, and checks it again when it changes back', () => {
    const editor = testEditor([['action', 'Zoltan geht|']], { language: 'de' });
    const retype = (type: string) => editor.view.dispatch(editor.state.tr.setNodeMarkup(elementPos(editor.state.doc, 0), editor.schema.nodes[type]));
    retype('character');
    expect(exempted(editor)).toEqual(['P:Zoltan geht']);
    retype('action');
    expect(exempted(editor)).toEqual([]);
    editor.destroy();
  });

  it('follows typing and host words without a reload, and switches spell checking', () => {
    const editor = testEditor(script, { language: 'de' });
    typeText(editor, ' Zoltan');
    expect(exempted(editor).filter((text) => text === 'SPAN:Zoltan')).toHaveLength(2);
    editor.view.dispatch(editor.state.tr.setMeta(dictionaryKey, { words: ['hut'] }));
    expect(exempted(editor)).toContain('SPAN:Hut');
    expect(editor.view.dom.getAttribute('spellcheck')).toBe('true');
    editor.view.dispatch(editor.state.tr.setMeta(dictionaryKey, { enabled: false }));
    expect(editor.view.dom.getAttribute('spellcheck')).toBe('false');
    editor.destroy();
  });
});

describe('exemptions kept up to date key by key', () => {
  it.each([false, true])('holds after each edit the exemptions built afresh for the document (grouped: %s)', (grouped) => {
    const editor = testEditor(
      [
        ['character', 'BERTA'],
        ['dialogue', "Berta'x und Zoltan|"],
        ['character', 'ZOLTAN'],
        ['action', 'Zolan wartet.'],
      ],
      { language: 'de', grouped },
    );
    const ranges = (state: EditorState) => {
      const found = dictionaryKey.getState(state)!.decorations.find();
      return found.map((decoration) => [decoration.from, decoration.to]).sort((a, b) => a[0]! - b[0]! || a[1]! - b[1]!);
    };
    const caret = (pos: number) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos)));
    const start = textStart(editor.state.doc, 1);
    const endOf = (child: number) => textEnd(editor.state.doc, child);
    const edits: [string, () => void][] = [
      ['a word typed after a name', () => typeText(editor, ' Hut')],
      ['a character typed inside a name', () => (caret(start + 15), typeText(editor, 'x'))],
      ['that character deleted', () => editor.view.dispatch(editor.state.tr.delete(start + 15, start + 16))],
      ['a possessive ending a name', () => (editor.view.dispatch(editor.state.tr.delete(start + 6, start + 7)), caret(start + 6), typeText(editor, 's'))],
      ['a name completed in another element', () => (caret(scriptEnd(editor.state.doc) - 10), typeText(editor, 't'))],
      ['a name typed before a name', () => (caret(start), typeText(editor, 'Zoltan '))],
      ['a name split by a blank', () => (caret(start + 3), typeText(editor, ' '))],
      ['a cue renamed by a typed letter', () => (caret(endOf(2)), typeText(editor, 'I'))],
      ['that letter deleted', () => editor.view.dispatch(editor.state.tr.delete(endOf(2) - 1, endOf(2)))],
      ['text deleted across elements', () => editor.view.dispatch(editor.state.tr.delete(start + 26, scriptEnd(editor.state.doc) - 7))],
    ];
    for (const [name, edit] of edits) {
      edit();
      const rebuilt = EditorState.create({ doc: editor.state.doc, plugins: editor.state.plugins });
      expect([name, ranges(editor.state)]).toEqual([name, ranges(rebuilt)]);
    }
    editor.destroy();
  });
});

describe('exemptions elsewhere in the script as names come and go', () => {
  it('match afresh in every element that holds a name a change added or removed', () => {
    const editor = testEditor(
      [
        ['character', 'JEAN'],
        ['dialogue', 'Jean-Luc und Jean sehen Hut.'],
        ['action', 'Hut und Jean-Luc’s Hut im HUT.'],
        ['character', 'ANNA|'],
        ['dialogue', 'Mit Jean.'],
      ],
      { language: 'de' },
    );
    const state = (of: EditorState) => {
      const plugin = dictionaryKey.getState(of)!;
      const ranges = plugin.decorations.find().map((decoration) => [decoration.from, decoration.to]);
      return { names: plugin.names, ranges: ranges.sort((a, b) => a[0]! - b[0]! || a[1]! - b[1]!) };
    };
    const posOf = (child: number) => elementPos(editor.state.doc, child);
    const cue = (text: string) => editor.schema.nodes.character!.create(null, editor.schema.text(text));
    const edits: [string, () => void][] = [
      ['a cue typed that names a word of other elements', () => (editor.commands.setTextSelection(posOf(4) - 1), typeText(editor, ' HUT'))],
      ['a longer name that holds a shorter one', () => editor.view.dispatch(editor.state.tr.insert(posOf(5), cue('JEAN-LUC')))],
      ['the shorter name removed', () => editor.view.dispatch(editor.state.tr.delete(posOf(0), posOf(1)))],
      ['a name the host keeps as a word', () => editor.view.dispatch(editor.state.tr.setMeta(dictionaryKey, { words: ['anna', 'jean'] }))],
      ['a cue that leaves a host word', () => editor.view.dispatch(editor.state.tr.insertText('X', posOf(3) - 1))],
      ['a cue made a speech', () => editor.view.dispatch(editor.state.tr.setNodeMarkup(posOf(2), editor.schema.nodes.dialogue))],
    ];
    for (const [name, edit] of edits) {
      edit();
      const rebuilt = EditorState.create({ doc: editor.state.doc, plugins: editor.state.plugins });
      const words = dictionaryKey.getState(editor.state)!.words;
      const fresh = words.length === 0 ? rebuilt : rebuilt.apply(rebuilt.tr.setMeta(dictionaryKey, { words }));
      expect([name, state(editor.state)]).toEqual([name, state(fresh)]);
    }
    editor.destroy();
  });
});

describe('names kept across a change', () => {
  const script: Line[] = [
    ['scene_heading', 'INT. KRANKENHAUS – NACHT'],
    ['character', 'ZOLTAN'],
    ['dialogue', 'Wo ist Berta?'],
    ['character', 'BERTA'],
    ['dialogue', 'Hier.|'],
    ['character', 'ZOLTAN'],
  ];
  const conventions = conventionsFor('de');
  const posOf = (tr: Transaction, child: number) => elementPos(tr.doc, child);
  const cases: [label: string, change: (tr: Transaction) => Transaction, same: boolean][] = [
    ['typing in a speech', (tr) => tr.insertText(' Ja.', posOf(tr, 3) - 1), true],
    ['a new element after a speech', (tr) => tr.split(posOf(tr, 3) - 2), true],
    ['two cues swapped', (tr) => tr.replaceWith(posOf(tr, 1), posOf(tr, 4), [elementAt(tr.doc, 3), elementAt(tr.doc, 2), elementAt(tr.doc, 1)]), true],
    ['a cue renamed', (tr) => tr.insertText('A', posOf(tr, 4) - 1), false],
    ['a location renamed', (tr) => tr.insertText('STATION', posOf(tr, 0) + 6, posOf(tr, 0) + 18), false],
    // The name stays in the script through the other cue, but one of its two cues is gone.
    ['one of two cues of a name deleted', (tr) => tr.delete(posOf(tr, 5), posOf(tr, 6)), false],
    ['a cue typed into a speech', (tr) => tr.setNodeMarkup(posOf(tr, 2), tr.doc.type.schema.nodes.character), false],
  ];
  it.each(cases)('%s', (_label, change, same) => {
    const editor = testEditor(script, { language: 'de' });
    const before = editor.state.doc;
    const after = change(editor.state.tr).doc;
    expect(sameNamesAfter(before, after, conventions)).toBe(same);
    // Kept names always mean an unchanged list of names.
    if (same) expect(documentNames(after, conventions)).toBe(documentNames(before, conventions));
    editor.destroy();
  });

  it('exempts a name in the text once a cue takes it', () => {
    const editor = testEditor(script, { language: 'de' });
    const exempted = () => [...editor.view.dom.querySelectorAll('span[spellcheck="false"]')].map((node) => node.textContent);
    expect(exempted()).toEqual(['Berta']);
    const pos = elementPos(editor.state.doc, 3);
    editor.view.dispatch(editor.state.tr.insertText('WO', pos + 1, pos + 1 + 'BERTA'.length));
    expect(exempted()).toEqual(['Wo']);
    editor.destroy();
  });
});
