import { describe, expect, it } from 'vitest';
import { createContent } from './content';
import type { ScriptElement } from './contentSchema';
import { countCharacters, countTextStats } from './contentCounts';

const asset = 'c'.repeat(64);

function contentOf(elements: ScriptElement[]) {
  return { ...createContent('Nachtzug', 'de', 'screenplay-a4'), elements };
}
const action = (id: string, ...texts: string[]): ScriptElement =>
  ({ id, type: 'action', content: texts.map((text) => ({ text })) }) as ScriptElement;

describe('countCharacters', () => {
  it.each<[string, string, number]>([
    ['a letter, an emoji and a letter', 'a😀b', 3],
    ['a lone high surrogate before a letter', '\ud83dx', 2],
    ['a lone low surrogate', '\ude00', 1],
    ['umlauts', 'Grüße', 5],
    ['the empty text', '', 0],
  ])('%s', (_name, text, count) => {
    expect(countCharacters(text)).toBe(count);
  });
});

describe('countTextStats', () => {
  it.each<[string, ScriptElement[], { words: number; characters: number }]>([
    [
      'only a page break and an image',
      [{ id: 'pb', type: 'page_break' } as ScriptElement, { id: 'im', type: 'image', asset, pixelWidth: 8, pixelHeight: 6, width: 50 } as ScriptElement],
      { words: 0, characters: 0 },
    ],
    ['a contraction and a compound are one word each', [action('a', "don't", ' well-known')], { words: 2, characters: 16 }],
    ['a hyphen standing alone leaves two words', [action('a', 'Tag - Nacht')], { words: 2, characters: 11 }],
    ['runs joined without separator, no word across elements', [action('a', 'Nach', 'tzug'), action('b', 'fährt')], { words: 2, characters: 13 }],
    ['an emoji counts once', [action('a', 'Ja 😀')], { words: 1, characters: 4 }],
  ])('%s', (_name, elements, stats) => {
    expect(countTextStats(contentOf(elements))).toEqual(stats);
  });
});
