import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { createContent, serializeContent } from '../../screenplay/content';
import type { ScreenplayContent, ScriptElement } from '../../screenplay/contentSchema';
import { storedJsonTextMissing, storedTextMissing } from './storedText';

const base = createContent('Nacht', 'de', 'screenplay-a4');
const script = (texts: string[], caption?: string): ScreenplayContent => ({
  ...base,
  elements: [
    ...texts.map((text, i): ScriptElement => ({ id: `a${i}`, type: 'action', content: text === '' ? [] : [{ text }] })),
    ...(caption === undefined ? [] : [{ id: 'img', type: 'image', asset: 'x', pixelWidth: 10, pixelHeight: 10, width: 50, caption } satisfies ScriptElement]),
  ],
});
const now = async () => undefined;
const missing = (stored: ScreenplayContent, shared: ScreenplayContent) => storedJsonTextMissing(serializeContent(stored), serializeContent(shared), { between: now });

describe('words of a stored JSON its shared document lacks, read off the JSON text', () => {
  // Quotes, backslashes and the keys themselves inside a text must not be taken for the JSON's own.
  const unit = fc.constantFrom('a', 'b', 'ä', ' ', '\n', '"', '\\', ':', '"text":"', 'text', '😀', '\u2028');
  const text = fc.string({ unit, maxLength: 12 });
  const texts = fc.array(text, { maxLength: 4 });

  it('answers what the parsed contents answer, for texts of any characters', async () => {
    await fc.assert(
      fc.asyncProperty(texts, texts, async (stored, shared) => {
        expect(await missing(script(stored), script(shared))).toBe(storedTextMissing(script(stored), script(shared)));
      }),
      { seed: 96, numRuns: 300 },
    );
  });

  const long = 'Regen schlägt an die Scheiben. '.repeat(8000);
  it.each([
    ['a word of a caption the shared document lacks', script(['Stille.'], 'Der Hof bei Nacht'), script(['Stille.'], 'Der Hof'), true],
    ['a word in the middle of a text longer than one piece', script([`${long}Mitte ${long}`]), script([`${long} ${long}`]), true],
    ['a text longer than one piece, the same in both', script([long]), script(['Vorher.', long]), false],
    ['element ids and types the shared document lacks', script(['Stille.', 'Stille.']), script(['Stille. Stille.']), false],
  ])('with %s: %s', async (_name, stored, shared, answer) => {
    expect(await missing(stored, shared)).toBe(answer);
  });

  it('reads a stored JSON written with other spacing as the same words', async () => {
    const stored = JSON.stringify(script(['Stille. Nichts.'], 'Der Hof'), null, 2);
    expect(await storedJsonTextMissing(stored, serializeContent(script(['Stille.'], 'Der Hof')), { between: now })).toBe(true);
    expect(await storedJsonTextMissing(stored, serializeContent(script(['Stille. Nichts.'], 'Der Hof')), { between: now })).toBe(false);
  });

  it('ends with null once cancelled, between two tasks', async () => {
    const stored = serializeContent(script(Array.from({ length: 200 }, () => long.slice(0, 4000))));
    let tasks = 0;
    const answer = await storedJsonTextMissing(stored, stored, { taskMs: 0, between: async () => void (tasks += 1), cancelled: () => tasks >= 2 });
    expect([answer, tasks]).toEqual([null, 2]);
  });
});
