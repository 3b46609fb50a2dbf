import { describe, expect, it } from 'vitest';
import { elementText } from '../../screenplay/content';
import { indexContent } from '../../screenplay/sceneIndex';
import { el, script } from '../../screenplay/testing/scripts';
import { chooseCharacter, collectSpeeches, frequentWords, matchesFilter, speakerAt, tunerCharacters, type Speech } from './speeches';
import { stopWords } from './stopWords';

const content = script(
  [
    el('scene_heading', 'INT. BÜRO – TAG', { id: 'h1' }),
    el('action', 'Regen.', { id: 'a1' }),
    el('character', 'DETECTIVE (V.O.)', { id: 'c1' }),
    el('parenthetical', '(leise)', { id: 'p1' }),
    el('dialogue', 'Ich weiß nicht, was der Weizen kostet.', { id: 'd1' }),
    el('character', 'ANNA', { id: 'c2' }),
    el('dialogue', 'Der Weizen? Weizen!', { id: 'd2' }),
    el('character', 'DETECTIVE ^', { id: 'c3', dual: true }),
    el('section', 'Zweiter Akt', { id: 's1' }),
    el('character', 'DETECTIVE', { id: 'c4' }),
    el('dialogue', 'Hat 2024 alles gekostet.', { id: 'd4' }),
    el('lyrics', 'Weizen, Weizen, wei.', { id: 'l4' }),
  ],
  { language: 'de' },
);
const elements = content.elements.map((element) => ({ id: element.id, type: element.type, text: elementText(element) }));
const index = indexContent(content);

describe('the tuner over a script', () => {
  it('lists characters by cues and collects only speeches with lines', () => {
    const characters = tunerCharacters(index, 'de-DE');
    expect(characters.map((character) => [character.name, character.speeches])).toEqual([
      ['DETECTIVE', 3],
      ['ANNA', 1],
    ]);
    const speeches = collectSpeeches(elements, 'DETECTIVE', index, 'de-DE');
    expect(speeches.map((speech) => [speech.cueId, speech.cue, speech.scene?.heading ?? null, speech.lines.map((line) => line.type)])).toEqual([
      ['c1', 'DETECTIVE (V.O.)', 'INT. BÜRO – TAG', ['parenthetical', 'dialogue']],
      ['c4', 'DETECTIVE', null, ['dialogue', 'lyrics']],
    ]);
    expect(speeches[0]!.scene?.number).toBe('1');
  });

  it.each<[string, string | null]>([
    ['p1', 'DETECTIVE'],
    ['d2', 'ANNA'],
    ['a1', null],
    ['c1', 'DETECTIVE'],
  ])('the cursor in %s opens on %s', (id, name) => {
    expect(speakerAt(elements, id, 'de-DE')).toBe(name);
  });

  it('falls back to the character with the most cues', () => {
    const characters = tunerCharacters(index, 'de-DE');
    expect(chooseCharacter(characters, null)).toBe('DETECTIVE');
    expect(chooseCharacter(characters, 'NOBODY')).toBe('DETECTIVE');
    expect(chooseCharacter(characters, 'ANNA')).toBe('ANNA');
    expect(chooseCharacter([], null)).toBeNull();
  });
});

const speech = (texts: string[], cue = 'X'): Speech => ({
  cueId: 'c',
  cue,
  scene: null,
  lines: texts.map((text, i) => ({ id: `l${i}`, type: text.startsWith('(') ? 'parenthetical' : 'dialogue', text })),
});

describe('frequentWords', () => {
  it('leaves out every German stop word, numbers and single letters', () => {
    const words = frequentWords([speech([[...stopWords.de].join(' '), 'Nicht 2024 a Weizen Weizen weizen', '(Weizen Kaffee)'])], 'de', 'de-DE');
    expect(words).toEqual([{ word: 'Weizen', count: 3 }]);
  });

  it('leaves out every English stop word and merges apostrophes', () => {
    const words = frequentWords([speech([[...stopWords.en].join(' '), 'The Mom’s mom\'s mom\'s dad x 42'])], 'en', 'en-US');
    expect(words).toEqual([
      { word: "mom's", count: 3 },
      { word: 'dad', count: 1 },
    ]);
  });

  it('keeps 20, by count and then by key, the first form winning a tie', () => {
    const text = Array.from({ length: 25 }, (_, i) => `wort${String.fromCharCode(97 + i)}`).join(' ');
    const words = frequentWords([speech([text, 'Zebra zebra', 'Beta beta'])], 'de', 'de-DE');
    expect(words).toHaveLength(20);
    expect(words.slice(0, 2)).toEqual([
      { word: 'Beta', count: 2 },
      { word: 'Zebra', count: 2 },
    ]);
    expect(words[2]!.word).toBe('worta');
  });
});

describe('matchesFilter', () => {
  const weiss = speech(['Ich weiß es.']);
  const weizen = speech(['Der Weizen hat Halme.']);
  it.each<[Speech, string, boolean]>([
    [weiss, 'wei', true],
    [weizen, 'wei', true],
    [weizen, 'wei ha', true],
    [weiss, 'wei ha', false],
    [weiss, '   ', true],
    [weizen, 'WEI', true],
    [speech(['x'], 'DETECTIVE'), 'detec', true],
  ])('%# matches %j: %s', (item, filter, matches) => {
    expect(matchesFilter(item, filter, 'de-DE')).toBe(matches);
  });
});
