// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { testEditor, typeText, type Line } from '../testing/harness';
import { dictionaryKey, dictionaryWord, wordAt, wordsOf } from './dictionary';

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

  it('exempts whole headings, cues and transitions, and names with their possessive in other text', () => {
    const editor = testEditor(script, { language: 'de' });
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
    const retype = (type: string) => editor.view.dispatch(editor.state.tr.setNodeMarkup(0, editor.schema.nodes[type]));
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
