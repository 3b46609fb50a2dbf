import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { addDictionaryWord, dictionaryWords, maxDictionaryKeys, normalizeDictionaryWord, observeDictionary, removeDictionaryWord } from './dictionary';

describe('normalizeDictionaryWord', () => {
  it.each<[string, string | null]>([
    ['Drehbuch-Autor', 'Drehbuch-Autor'],
    ['Kinder’s', 'Kinder’s'],
    ['3D', '3D'],
    ['  Steadicam ', 'Steadicam'],
    ['x', 'x'],
    ['7', '7'],
    ['zwei Wörter', null],
    ['-Anfang', null],
    ['Ende.', null],
    ['Ende-', null],
    ["O'", null],
    ['', null],
    ['a'.repeat(64), 'a'.repeat(64)],
    ['a'.repeat(65), null],
  ])('%j is %j', (text, word) => {
    expect(normalizeDictionaryWord(text)).toBe(word);
  });
});

describe('the project dictionary', () => {
  it('refuses a word present in another case and removes every case', () => {
    const doc = new Y.Doc();
    expect(addDictionaryWord(doc, 'STEADICAM')).toBe(true);
    expect(addDictionaryWord(doc, 'Steadicam')).toBe(false);
    doc.getMap('dictionary').set('SteadiCam', true);
    removeDictionaryWord(doc, 'steadicam');
    expect(dictionaryWords(doc)).toEqual([]);
  });

  it('lists valid true keys in German order ignoring case and accents', () => {
    const doc = new Y.Doc();
    for (const word of ['Zeppelin', 'äpfel', 'Apfelbaum', 'ober']) addDictionaryWord(doc, word);
    doc.getMap('dictionary').set('Other', 'yes');
    doc.getMap('dictionary').set('two words', true);
    expect(dictionaryWords(doc)).toEqual(['äpfel', 'Apfelbaum', 'ober', 'Zeppelin']);
  });

  it('counts every key towards the limit', () => {
    const doc = new Y.Doc();
    const map = doc.getMap('dictionary');
    doc.transact(() => {
      for (let i = 0; i < maxDictionaryKeys - 1; i += 1) map.set(`w${i}`, i % 2 === 0 ? true : 1);
    });
    expect(addDictionaryWord(doc, 'last')).toBe(true);
    expect(addDictionaryWord(doc, 'more')).toBe(false);
    expect(map.size).toBe(maxDictionaryKeys);
  });

  it('tells observers of every change', () => {
    const doc = new Y.Doc();
    const listener = vi.fn();
    const stop = observeDictionary(doc, listener);
    addDictionaryWord(doc, 'Wort');
    removeDictionaryWord(doc, 'wort');
    stop();
    addDictionaryWord(doc, 'Noch');
    expect(listener).toHaveBeenCalledTimes(2);
  });
});
