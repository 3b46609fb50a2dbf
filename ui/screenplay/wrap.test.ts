import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { eighthsOfPage, formatEighths, runtimeEstimate } from './pageMeasures';
import { countWrappedLines, lineStartOffsets, runsWidth, wrapRuns, wrapText } from './wrap';

describe('wrapText', () => {
  it.each<[string, number, string[]]>([
    ['two  words', 10, ['two words']],
    ['', 10, ['']],
    ['a\n\nb', 10, ['a', '', 'b']],
    ['  lead and trail  ', 20, ['lead and trail']],
    ['x'.repeat(130), 60, ['x'.repeat(60), 'x'.repeat(60), 'x'.repeat(10)]],
    ['x'.repeat(120), 60, ['x'.repeat(60), 'x'.repeat(60)]],
    ['Ost-West', 6, ['Ost-', 'West']],
    ['Ost-West', 8, ['Ost-West']],
    ['a - b', 3, ['a -', 'b']],
    ['-abc', 3, ['-ab', 'c']],
    ['1–2—3', 2, ['1–', '2—', '3']],
    ['the quick brown fox', 9, ['the quick', 'brown fox']],
    ['the quick brown fox', 8, ['the', 'quick', 'brown', 'fox']],
    ['ab cdefgh', 4, ['ab', 'cdef', 'gh']],
    ['ab\n', 4, ['ab', '']],
    ['abc', 0.5, ['a', 'b', 'c']],
    ['abcd efgh', 4.9, ['abcd', 'efgh']],
  ])('%j at width %d', (text, width, lines) => {
    expect(wrapText(text, width)).toEqual(lines);
    expect(countWrappedLines(text, width)).toBe(lines.length);
  });

  it('never makes a line wider than the width', () => {
    const text = 'Ein Satz mit Ost-West-Verbindung, sehr-sehr langen Wörtern und\nAbsätzen, die umbrechen müssen.';
    for (let width = 1; width <= 40; width++) {
      for (const line of wrapText(text, width)) expect(line.length).toBeLessThanOrEqual(width);
    }
  });

  it('reports where each line begins in the text', () => {
    const text = 'ab  cd\n\n  efgh';
    expect(wrapText(text, 2)).toEqual(['ab', 'cd', '', 'ef', 'gh']);
    expect(lineStartOffsets(text, 2)).toEqual([0, 4, 7, 10, 12]);
    expect(lineStartOffsets('', 5)).toEqual([0]);
  });
});

describe('wrapping properties', () => {
  it('agrees with itself across its views of random texts', () => {
    let state = 12345;
    const next = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
    const alphabet = ['a', 'b', 'Ö', '1', ' ', ' ', '-', '–', '\n', 'x'];
    for (let round = 0; round < 300; round++) {
      const text = Array.from({ length: Math.floor(next() * 120) }, () => alphabet[Math.floor(next() * alphabet.length)]).join('');
      const width = 1 + Math.floor(next() * 30);
      const lines = wrapText(text, width);
      const starts = lineStartOffsets(text, width);
      expect(starts).toHaveLength(lines.length);
      expect(countWrappedLines(text, width)).toBe(lines.length);
      lines.forEach((line, i) => {
        expect(line.length).toBeLessThanOrEqual(width);
        if (line !== '') expect(text.startsWith(line.split(' ')[0]!, starts[i])).toBe(true);
        if (i > 0) expect(starts[i]!).toBeGreaterThanOrEqual(starts[i - 1]!);
      });
      // nothing but blanks and line breaks is lost
      expect(lines.join('').replace(/ /g, '')).toBe(text.replace(/[ \n]/g, ''));
      const runLines = wrapRuns([{ text, marks: ['bold'] }], width);
      expect(runLines.map((runs) => runs.map((run) => run.text).join(''))).toEqual(lines);
    }
  });
});

describe('the line count without the lines', () => {
  it('counts the lines the wrapper makes, of texts with dashes between words, long words, blanks and breaks', () => {
    // Dashes next to letters, digits, blanks and other dashes, where the word is cut or not.
    const piece = fc.constantFrom('a', 'Ö', '7', ' ', '  ', '-', '–', '—', '\n', 'x'.repeat(9), 'Ost-West', '😀', '--');
    fc.assert(
      fc.property(fc.array(piece, { maxLength: 40 }), fc.oneof(fc.integer({ min: 1, max: 30 }), fc.double({ min: 0, max: 12, noNaN: true })), (pieces, width) => {
        const text = pieces.join('');
        expect(countWrappedLines(text, width)).toBe(wrapText(text, width).length);
      }),
      { seed: 6101, numRuns: 2000 },
    );
  });
});

describe('wrapRuns', () => {
  it('keeps marks per character and joins equal neighbours', () => {
    const lines = wrapRuns(
      [{ text: 'Hello ', marks: ['italic', 'bold'] }, { text: 'bold', marks: ['bold', 'italic'] }, { text: ' world', revision: 2, tags: ['t'] }],
      10,
    );
    expect(lines).toEqual([[{ text: 'Hello bold', marks: ['bold', 'italic'] }], [{ text: 'world' }]]);
  });

  it('gives a collapsed blank the marks of the first blank after the word', () => {
    const lines = wrapRuns([{ text: 'a' }, { text: ' ', marks: ['underline'] }, { text: '  b' }], 10);
    expect(lines).toEqual([[{ text: 'a' }, { text: ' ', marks: ['underline'] }, { text: 'b' }]]);
  });

  it('keeps revisions only when asked', () => {
    const runs = [{ text: 'old ' }, { text: 'new', revision: 3 }];
    expect(wrapRuns(runs, 20)).toEqual([[{ text: 'old new' }]]);
    expect(wrapRuns(runs, 20, true)).toEqual([[{ text: 'old ' }, { text: 'new', revision: 3 }]]);
  });

  it('gives empty lines no runs and measures run widths', () => {
    expect(wrapRuns([{ text: 'a\n\nb', marks: ['bold'] }], 5)).toEqual([[{ text: 'a', marks: ['bold'] }], [], [{ text: 'b', marks: ['bold'] }]]);
    expect(wrapRuns([], 5)).toEqual([[]]);
    expect(runsWidth([{ text: 'ab' }, { text: 'ç😀' }])).toBe(5);
  });
});

describe('page measures', () => {
  it.each([
    [0, 55, 0],
    [-3, 55, 0],
    [1, 55, 1],
    [55, 55, 8],
    [62, 55, 9],
    [110, 55, 16],
  ])('%i lines of %i are %i eighths', (lines, perPage, eighths) => {
    expect(eighthsOfPage(lines, perPage)).toBe(eighths);
  });

  it.each([
    [11, '1 3/8'],
    [8, '1'],
    [3, '3/8'],
    [0, '0'],
    [20, '2 4/8'],
  ])('%i eighths are written %s', (eighths, text) => {
    expect(formatEighths(eighths)).toBe(text);
  });

  it.each([
    [0, 0, 0],
    [-1, 0, 0],
    [10, 8, 12],
    [0.125, 0, 1],
    [120, 102, 138],
  ])('%d pages run %i to %i minutes', (pages, minMinutes, maxMinutes) => {
    expect(runtimeEstimate(pages)).toEqual({ minMinutes, maxMinutes });
  });
});
