// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { yUndoPluginKey } from '@tiptap/y-tiptap';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { accessOfRole } from '../access';
import { screenplayEditorExtensions } from '../assembly';
import { seedScreenplayDoc } from '../sharedDoc';
import { suggestionBridge } from '../suggestions/bridge';
import { startSuggestionConnector } from '../suggestions/connector';
import { createSuggestionListStore } from '../suggestions/listStore';
import { listSuggestions } from '../suggestions/records';
import { lines, press, testContext, testEditor, typeText, type Line, type TestEditorOptions } from '../testing/harness';
import { completionKey } from './completion';
import { typedCharacter } from './textInput';

interface Chord {
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
  isComposing?: boolean;
  /** The key-down's own key and code, where an input method or a dead key reports other ones. */
  down?: { key: string; keyCode: number } | null;
}

/**
 * One key as the browser sends it: key-down, then key-press with the character code. Returns
 * whether the press was taken (its default prevented), i.e. the browser would not insert anything.
 */
function key(editor: Editor, char: string, chord: Chord = {}): boolean {
  const dom = editor.view.dom;
  const mods = { ctrlKey: chord.ctrlKey ?? false, altKey: chord.altKey ?? false, metaKey: chord.metaKey ?? false, isComposing: chord.isComposing ?? false };
  const charCode = char.charCodeAt(0);
  // Letters and digits have their own key codes; other characters get none, so that none reads as an arrow key.
  const down = chord.down === undefined ? { key: char, keyCode: /^[a-z0-9]$/i.test(char) ? char.toUpperCase().charCodeAt(0) : 0 } : chord.down;
  if (down !== null) dom.dispatchEvent(new KeyboardEvent('keydown', { ...down, ...mods, bubbles: true, cancelable: true }));
  const event = new KeyboardEvent('keypress', { key: char, charCode, keyCode: charCode, ...mods, bubbles: true, cancelable: true });
  dom.dispatchEvent(event);
  return event.defaultPrevented;
}

const typeKeys = (editor: Editor, text: string) => [...text].map((char) => key(editor, char));

/** The document with its marks, and the selection. */
const snapshot = (editor: Editor) => ({ doc: editor.state.doc.toJSON() as unknown, selection: editor.state.selection.toJSON() as unknown, stored: editor.state.storedMarks });

type Setup = (editor: Editor) => void;
const mark = (name: string, from: number, to: number, attrs?: Record<string, unknown>): Setup => (editor) =>
  editor.view.dispatch(editor.state.tr.addMark(from, to, editor.schema.marks[name]!.create(attrs)));
const caret = (pos: number): Setup => (editor) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos)));

describe('typing by transaction', () => {
  // Each case against the read-back of the same characters, which is what typing into the page gives.
  const taken: [string, Line[], Setup[], string][] = [
    ['in the middle of a word', [['action', 'Regen am |Fenster.']], [], 'kalten '],
    ['at the end of an element', [['action', 'Sie wartet|']], [], ' lange.'],
    ['at the start of an element', [['dialogue', '|nein.']], [], 'Ja, '],
    ['a blank after a blank', [['action', 'Zwei  |Worte']], [], '  '],
    ['a repeated letter', [['action', 'aa|a']], [], 'aa'],
    ['umlauts and other printable characters', [['action', 'x|']], [], 'äöü ß – “€” ½'],
    ['inside a bold run', [['action', 'ein |Wort']], [mark('bold', 1, 9), caret(5)], 'zz'],
    ['at the end of a bold run that ends the element', [['action', 'laut|']], [mark('bold', 1, 5)], '!'],
    ['at the end of a revised run that ends the element', [['action', 'neu|']], [mark('revision', 1, 4, { round: 2 }), caret(4)], 'er'],
    ['at the end of a commented run that ends the element', [['action', 'hier|']], [mark('comment', 1, 5, { id: 'c1' }), caret(5)], ' da'],
    ['with stored bold marks', [['action', 'ein Wort|']], [(editor) => editor.view.dispatch(editor.state.tr.addStoredMark(editor.schema.marks.bold!.create()))], ' mehr'],
    ['after a hard break, inside the next line', [['action', 'eins\nzw|ei']], [], 'x'],
  ];

  it.each(taken)('%s lands as the read-back would put it', (_name, start, setups, text) => {
    const byKeys = testEditor(start);
    const readBack = testEditor(start);
    for (const setup of setups) {
      setup(byKeys);
      setup(readBack);
    }
    expect(typeKeys(byKeys, text)).toEqual([...text].map(() => true));
    typeText(readBack, text);
    expect(snapshot(byKeys)).toEqual(snapshot(readBack));
  });

  // Where the browser might insert differently, the press is left alone: nothing is prevented and nothing dispatched.
  const native: [string, Line[], Setup[], string, Chord][] = [
    ['an empty element', [['action', '|']], [], 'a', {}],
    ['a caret right after a hard break', [['action', 'eins\n|zwei']], [], 'a', {}],
    ['a caret right before a hard break', [['action', 'eins|\nzwei']], [], 'a', {}],
    ['a caret between bold and plain text', [['action', 'laut leise']], [mark('bold', 1, 5), caret(5)], 'a', {}],
    ['a caret between two revision rounds', [['action', 'alt neu']], [mark('revision', 1, 4, { round: 1 }), mark('revision', 4, 8, { round: 2 }), caret(4)], 'a', {}],
    ['a control chord', [['action', 'Text|']], [], 'ß', { ctrlKey: true }],
    ['an Alt chord', [['action', 'Text|']], [], 'a', { altKey: true }],
    ['a Meta chord', [['action', 'Text|']], [], 'a', { metaKey: true }],
    ['a key an input method processes', [['action', 'Text|']], [], 'a', { down: { key: 'Process', keyCode: 229 } }],
    ['a character a dead key composed', [['action', 'Text|']], [], 'é', { down: { key: 'e', keyCode: 69 } }],
    ['a press without its key-down', [['action', 'Text|']], [], 'a', { down: null }],
  ];

  it.each(native)('leaves %s to the browser', (_name, start, setups, char, chord) => {
    const editor = testEditor(start);
    for (const setup of setups) setup(editor);
    const before = snapshot(editor);
    expect(key(editor, char, chord)).toBe(false);
    expect(snapshot(editor)).toEqual(before);
  });

  it('leaves a composition to the input method', () => {
    const editor = testEditor([['action', 'Text|']]);
    editor.view.dom.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
    expect(editor.view.composing).toBe(true);
    expect(key(editor, 'a', { isComposing: true })).toBe(false);
    expect(lines(editor)).toEqual([['action', 'Text|']]);
  });

  it.each<[string, string, Partial<KeyboardEventInit>]>([
    ['Enter', 'Enter', { charCode: 13 }],
    ['a line feed', '\n', {}],
    ['a tab', '\t', {}],
    ['delete', '\x7f', {}],
    ['a C1 control character', '\x85', {}],
    ['a lone surrogate', '\ud83d', {}],
    ['a character the key does not report', 'a', { charCode: 98 }],
  ])('types no %s', (_name, char, init) => {
    const event = new KeyboardEvent('keypress', { key: char, charCode: char.charCodeAt(0), ...init });
    expect(typedCharacter(event, { key: char, keyCode: 0 })).toBeNull();
  });

  it('takes the next plain press after a chord again', () => {
    const editor = testEditor([['action', 'Text|']]);
    expect(key(editor, 'ß', { ctrlKey: true })).toBe(false);
    expect(key(editor, 'a')).toBe(true);
    expect(lines(editor)).toEqual([['action', 'Texta|']]);
  });
});

describe('what sees a typed character', () => {
  it.each<[string, TestEditorOptions['language'], string]>([
    ['English', 'en', 'int. '],
    ['German', 'de', 'INNEN '],
  ])('the heading rule in %s', (_name, language, text) => {
    const editor = testEditor([['action', '|'], ['action', 'Danach.']], { language });
    // The first character goes into the empty element natively, i.e. through the read-back.
    typeText(editor, text[0]!);
    expect(typeKeys(editor, text.slice(1))).toEqual([...text.slice(1)].map(() => true));
    expect(lines(editor)).toEqual([
      ['scene_heading', `${text}|`],
      ['action', 'Danach.'],
    ]);
    expect(editor.state.doc.child(0).attrs.id).toBe('e0');
  });

  it('the parenthetical rule of a bracket at the start of a dialogue with text', () => {
    const editor = testEditor([['dialogue', '|leise']]);
    expect(key(editor, '(')).toBe(true);
    expect(lines(editor)).toEqual([['parenthetical', '(|)leise']]);
  });

  it('the completion of a cue', () => {
    const editor = testEditor([['character', 'ANNA'], ['dialogue', 'Hallo.'], ['character', 'A|']]);
    typeKeys(editor, 'N');
    const state = completionKey.getState(editor.state)!;
    expect([state.active, state.kind, state.items]).toEqual([true, 'character', ['ANNA']]);
  });

  it('the read-only guard: nothing goes in, nor into the page', () => {
    const editor = testEditor([['action', 'Text|']], { canEdit: () => false });
    expect(typeKeys(editor, 'ab')).toEqual([true, true]);
    expect(lines(editor)).toEqual([['action', 'Text|']]);
  });

  it('revision marking', () => {
    const editor = testEditor([['action', 'Eins.'], ['dialogue', 'Vier|']], { revisionRound: () => 2 });
    typeKeys(editor, ' fünf');
    const marked: string[] = [];
    editor.state.doc.child(1).forEach((child) => {
      if (child.marks.some((m) => m.type.name === 'revision' && m.attrs.round === 2)) marked.push(child.text!);
    });
    expect([marked, editor.state.doc.child(0).attrs.revised, editor.state.doc.child(1).attrs.revised]).toEqual([[' fünf'], null, 2]);
  });

  it('undo takes back a typed word as one step, as after typing into the page', () => {
    const results = [true, false].map((keys) => {
      const editor = testEditor([['action', 'Sie |geht.']]);
      if (keys) typeKeys(editor, 'schnell ');
      else typeText(editor, 'schnell ');
      press(editor, 'Mod-z');
      return lines(editor);
    });
    expect(results).toEqual([[['action', 'Sie |geht.']], [['action', 'Sie |geht.']]]);
  });
});

describe('typing by transaction into the shared document', () => {
  const elements: ScriptElement[] = [
    { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. HAUS - TAG' }] },
    { id: 'a1', type: 'action', content: [{ text: 'Anna geht nach Hause.' }] },
  ];
  const tick = (ms = 20) => new Promise((resolve) => setTimeout(resolve, ms));

  async function sharedEditor(suggesting: boolean) {
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, { ...createContent('T', 'de', 'screenplay-a4'), elements });
    const comments = new Y.Doc();
    const bridge = suggestionBridge();
    bridge.setActive(suggesting);
    const element = document.createElement('div');
    document.body.append(element);
    const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('de'), ydoc: doc, suggestionBridge: bridge }) });
    await tick();
    let clock = 1000;
    const connector = startSuggestionConnector({
      comments,
      bridge,
      view: () => editor.view,
      access: () => accessOfRole(null),
      author: () => ({ name: 'Kim', id: '' }),
      list: createSuggestionListStore(),
      refuseLock: () => undefined,
      now: () => (clock += 1),
    });
    const a1 = editor.state.doc.child(0).nodeSize + 1;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, a1 + 4)));
    const stop = () => {
      connector.stop();
      editor.destroy();
    };
    return { editor, comments, stop };
  }

  const texts = (editor: Editor) => {
    const out: string[] = [];
    editor.state.doc.forEach((node) => out.push(node.textContent));
    return out;
  };

  it('undo takes back a word typed in one go', async () => {
    const { editor, stop } = await sharedEditor(false);
    yUndoPluginKey.getState(editor.state)!.undoManager.stopCapturing();
    typeKeys(editor, ' bald');
    expect(texts(editor)[1]).toBe('Anna bald geht nach Hause.');
    press(editor, 'Mod-z');
    expect(texts(editor)[1]).toBe('Anna geht nach Hause.');
    stop();
  });

  it('suggesting mode turns the typed characters into one insertion and leaves the script alone', async () => {
    const { editor, comments, stop } = await sharedEditor(true);
    expect(typeKeys(editor, ' bald')).toEqual([true, true, true, true, true]);
    expect(texts(editor)[1]).toBe('Anna geht nach Hause.');
    expect(listSuggestions(comments).map((r) => [r.status, r.deleted, r.inserted])).toEqual([['open', '', ' bald']]);
    stop();
  });
});
