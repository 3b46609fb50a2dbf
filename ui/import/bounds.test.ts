import { describe, expect, it } from 'vitest';
import { runsText } from '../screenplay/content';
import type { ScriptElement, TextRun } from '../screenplay/contentSchema';
import { maxElementCharacters, maxElementRuns, maxEmphasisChanges, maxScriptCharacters, mergeRuns, splitRuns } from './bounds';
import { readFountain } from './fountain';
import { checkImportResult, optionsFor } from './frame';

const run = (text: string, ...marks: TextRun['marks'] & string[]): TextRun => (marks.length === 0 ? { text } : { text, marks });
const textOf = (element: ScriptElement) => ('content' in element ? runsText(element.content) : '');
const readChecked = (text: string) => checkImportResult(readFountain(text, optionsFor('en', 'x')));

describe('merging runs', () => {
  it.each<[string, TextRun[], TextRun[]]>([
    ['equal marks in any order are one run', [run('a', 'italic', 'bold'), run('b', 'bold', 'italic')], [run('ab', 'bold', 'italic')]],
    ['a bold blank between plain words is plain', [run('a'), run(' ', 'bold'), run('b')], [run('a b')]],
    ['an italic blank inside bold takes bold', [run('a', 'bold'), run('  ', 'italic'), run('b', 'bold')], [run('a  b', 'bold')]],
    ['a leading bold blank takes the italic after it', [run(' ', 'bold'), run('a', 'italic')], [run(' a', 'italic')]],
    ['an underlined blank is drawn and stays', [run('a'), run(' ', 'underline'), run('b')], [run('a'), run(' ', 'underline'), run('b')]],
    ['a bold word stays bold', [run('a '), run('b', 'bold'), run(' c')], [run('a '), run('b', 'bold'), run(' c')]],
    ['empty runs go', [run('a'), run('', 'bold'), run('b')], [run('ab')]],
    ['other revisions stay apart', [{ text: 'a', revision: 1 }, { text: 'b' }], [{ text: 'a', revision: 1 }, { text: 'b' }]],
  ])('%s', (_name, runs, merged) => {
    expect(mergeRuns(runs)).toEqual(merged);
  });
});

describe('splitting runs', () => {
  const line = 'word '.repeat(30);
  // The cut pieces joined by `joint` give the text back.
  it.each<[string, TextRun[], number, number, number, string]>([
    ['within the limits: one piece', [run('short', 'bold'), run(' text')], 100, 10, 1, ''],
    ['at line breaks, the break being the cut', [run(`${'a'.repeat(60)}\n${'b'.repeat(60)}\n${'c'.repeat(60)}`)], 130, 10, 2, '\n'],
    ['after blanks when no line break is near', [run(line.repeat(4))], 200, 10, 3, ''],
    ['between characters when there is no blank', [run('x'.repeat(250))], 100, 10, 3, ''],
    ['between runs past the run limit', Array.from({ length: 25 }, (_, i) => run('x', ...(i % 2 === 0 ? ['bold' as const] : []))), 1000, 10, 3, ''],
  ])('%s', (_name, runs, chars, maxRuns, count, joint) => {
    const pieces = splitRuns(runs, chars, maxRuns);
    expect(pieces).toHaveLength(count);
    for (const piece of pieces) {
      expect(runsText(piece).length).toBeLessThanOrEqual(chars);
      expect(piece.length).toBeLessThanOrEqual(maxRuns);
    }
    expect(pieces.map(runsText).join(joint)).toBe(runsText(runs));
    // Marks go with their characters.
    expect(pieces.flat().filter((piece) => piece.marks !== undefined).reduce((sum, piece) => sum + piece.text.length, 0)).toBe(
      runs.filter((piece) => piece.marks !== undefined).reduce((sum, piece) => sum + piece.text.length, 0),
    );
  });

  it('keeps a character outside the basic plane whole at a hard cut', () => {
    const pieces = splitRuns([run(`${'x'.repeat(9)}😀${'y'.repeat(9)}`)], 10, 10);
    expect(pieces.map(runsText)).toEqual(['x'.repeat(9), `😀${'y'.repeat(8)}`, 'y']);
  });
});

describe('what an import hands the editor', () => {
  it.each<[string, string, string]>([
    ['mixed emphasis', `INT. ROOM - DAY\n\n${'**_*a'.repeat(200_000)}\n`, 'too_marked'],
    ['stars and underscores', `INT. ROOM - DAY\n\n${'*_'.repeat(200_000)}\n`, 'too_marked'],
    ['triple stars', `INT. ROOM - DAY\n\n${'***x'.repeat(65_536)}\n`, 'too_marked'],
    ['one line longer than any script', `INT. ROOM - DAY\n\n${'rain '.repeat(maxScriptCharacters / 5 + 1)}\n`, 'too_long'],
  ])('refuses %s', (_name, text, reason) => {
    expect(() => readChecked(text)).toThrow(expect.objectContaining({ name: 'ImportFormatError', reason }) as Error);
  });

  it('takes emphasis up to the limit, merged and split into elements of bounded runs', () => {
    const changes = maxEmphasisChanges / 2 - 2;
    const { document } = readChecked(`INT. ROOM - DAY\n\n${'*a* b '.repeat(changes / 2)}\n`);
    const action = document.elements.slice(1);
    expect(action.every((element) => element.type === 'action' && element.content.length <= maxElementRuns)).toBe(true);
    expect(action.map(textOf).join('')).toBe('a b '.repeat(changes / 2).trim());
  });

  it('splits a long line at blanks and a long heading into a heading and action, losing nothing', () => {
    const words = 'rain '.repeat(maxElementCharacters / 2).trim();
    const { document } = readChecked(`INT. ${words}\n\n${words}\n`);
    const [heading, ...rest] = document.elements;
    expect(heading!.type).toBe('scene_heading');
    expect(rest.length).toBeGreaterThanOrEqual(3);
    expect(rest.every((element) => element.type === 'action' && textOf(element).length <= maxElementCharacters)).toBe(true);
    expect(document.elements.map(textOf).join('')).toBe(`INT. ${words}${words}`);
    expect(new Set(document.elements.map((element) => element.id)).size).toBe(document.elements.length);
  });
});
