import { describe, expect, it } from 'vitest';
import type { ElementType } from './contentSchema';
import { letterSuffix, paginate, paginateLocked, type DualBlock, type LockedStart, type PaginationItem } from './pagination';
import { pageProfiles } from './profiles';

const letter = pageProfiles['screenplay-us-letter']; // 55 lines per page

function items(...specs: [ElementType, number][]): PaginationItem[] {
  return specs.map(([type, lines]) => ({ type, lines }));
}

describe('letterSuffix', () => {
  it.each([
    [0, 'A'],
    [1, 'B'],
    [25, 'Z'],
    [26, 'AA'],
    [27, 'AB'],
    [701, 'ZZ'],
    [702, 'AAA'],
  ])('%i is %s', (n, letters) => {
    expect(letterSuffix(n)).toBe(letters);
  });
});

describe('paginate', () => {
  it('gives nothing for a script that prints nothing', () => {
    const result = paginate(items(['page_break', 0], ['note', 0], ['section', 0]), letter);
    expect(result).toEqual({ pageCount: 0, breaks: [], elementPages: [1, 1, 1], pages: 0, lastPageUsed: 0 });
  });

  it.each<[string, PaginationItem[], number[], number[]]>([
    ['a page break before anything printed', items(['page_break', 0], ['action', 3]), [], [1, 1]],
    ['two page breaks in a row', items(['action', 3], ['page_break', 0], ['page_break', 0], ['action', 3]), [3], [1, 1, 1, 2]],
    ['a page break after a full page', items(['action', 55], ['page_break', 0], ['action', 1]), [2], [1, 1, 2]],
    ['a page break at the end', items(['action', 3], ['page_break', 0]), [], [1, 1]],
    ['a page break across a non-printing note', items(['action', 3], ['page_break', 0], ['note', 0], ['action', 1]), [3], [1, 1, 1, 2]],
  ])('%s', (_, list, breakAt, pages) => {
    const result = paginate(list, letter);
    expect(result.breaks.map((b) => b.elementIndex)).toEqual(breakAt);
    expect(result.breaks.every((b) => b.lineOffset === 0 && !b.continuesSpeech)).toBe(true);
    expect(result.elementPages).toEqual(pages);
  });

  it.each([
    [49, 1],
    [50, 2],
  ])('a scene heading after %i used lines begins on page %i', (used, page) => {
    // heading: space 2 + 1 line, kept with the space and first two lines of the action after it
    const result = paginate(items(['action', used], ['scene_heading', 1], ['action', 5]), letter);
    expect(result.elementPages[1]).toBe(page);
    expect(result.elementPages[2]).toBe(page);
  });

  it('moves a heading after a manual page break to the new page', () => {
    const result = paginate(items(['action', 50], ['page_break', 0], ['scene_heading', 1], ['action', 5]), letter);
    expect(result.elementPages).toEqual([1, 1, 2, 2]);
    expect(result.breaks).toEqual([{ page: 2, elementIndex: 2, lineOffset: 0, continuesSpeech: false, usedBefore: 50 }]);
    expect(result.lastPageUsed).toBe(1 + 1 + 5);
  });

  it('splits a speech with room for the more-label and repeats the cue', () => {
    const result = paginate(items(['action', 48], ['character', 1], ['dialogue', 10]), letter);
    expect(result.breaks).toEqual([{ page: 2, elementIndex: 2, lineOffset: 4, continuesSpeech: true, usedBefore: 54 }]);
    expect(result.elementPages).toEqual([1, 1, 1]);
    expect(result.lastPageUsed).toBe(1 + 6);
    expect(result.pageCount).toBe(2);
    expect(result.pages).toBeCloseTo(1 + 7 / 55, 12);
  });

  it.each<[string, number, number, number | undefined]>([
    ['3 lines never split', 52, 3, undefined],
    ['4 lines split 2 and 2', 52, 4, 2],
    ['4 lines with one line of room move', 53, 4, undefined],
    ['10 lines keep at least 2 for the next page', 45, 10, 8],
  ])('action: %s', (_, used, lines, splitAt) => {
    const result = paginate(items(['action', used], ['action', lines]), letter);
    expect(result.breaks).toHaveLength(1);
    const [pageBreak] = result.breaks;
    expect(pageBreak).toMatchObject({ elementIndex: 1, lineOffset: splitAt ?? 0, continuesSpeech: false });
    expect(result.elementPages[1]).toBe(splitAt === undefined ? 2 : 1);
  });

  it('cuts an element taller than a page into page-sized pieces', () => {
    const result = paginate(items(['action', 120]), letter);
    expect(result.breaks.map((b) => [b.lineOffset, b.usedBefore])).toEqual([
      [55, 55],
      [110, 55],
    ]);
    expect(result.lastPageUsed).toBe(10);
  });

  it('carries a speech that is not split across the break as continued', () => {
    const result = paginate(items(['action', 50], ['character', 1], ['dialogue', 1], ['parenthetical', 2], ['dialogue', 2]), letter);
    expect(result.breaks).toEqual([{ page: 2, elementIndex: 3, lineOffset: 0, continuesSpeech: true, usedBefore: 53 }]);
    expect(result.lastPageUsed).toBe(1 + 2 + 2);
  });

  it('keeps a cue with the parenthetical and first lines that follow it', () => {
    const result = paginate(items(['action', 52], ['character', 1], ['parenthetical', 1], ['dialogue', 6]), letter);
    expect(result.elementPages).toEqual([1, 2, 2, 2]);
    expect(result.breaks[0]).toMatchObject({ elementIndex: 1, continuesSpeech: false });
  });

  it('moves a dual block that does not fit whole to the next page', () => {
    const blocks: DualBlock[] = [{ start: 1, end: 5, height: 12 }];
    const list = items(['action', 45], ['character', 1], ['dialogue', 5], ['character', 1], ['dialogue', 9], ['action', 1]);
    const result = paginate(list, letter, blocks);
    expect(result.elementPages).toEqual([1, 2, 2, 2, 2, 2]);
    expect(result.breaks).toEqual([{ page: 2, elementIndex: 1, lineOffset: 0, continuesSpeech: false, usedBefore: 45 }]);
    expect(result.lastPageUsed).toBe(12 + 1 + 1);
  });

  it('places a dual block that fits with its space before', () => {
    const result = paginate(items(['action', 40], ['character', 1], ['dialogue', 5], ['character', 1], ['dialogue', 9]), letter, [
      { start: 1, end: 5, height: 10 },
    ]);
    expect(result.breaks).toEqual([]);
    expect(result.lastPageUsed).toBe(51);
  });
});

describe('paginateLocked', () => {
  // One 50-line action per page, pages separated by manual breaks.
  function lockedScript(lines: number[]): { list: PaginationItem[]; starts: LockedStart[] } {
    const list: PaginationItem[] = [];
    const starts: LockedStart[] = [];
    lines.forEach((count, i) => {
      if (i > 0) list.push({ type: 'page_break', lines: 0 });
      if (i > 0) starts.push({ elementIndex: list.length, lineOffset: 0, page: i + 1 });
      list.push({ type: 'action', lines: count });
    });
    return { list, starts };
  }

  it('numbers locked pages and letters the overflow', () => {
    const lines = Array.from({ length: 10 }, () => 50);
    lines[3] = 150;
    const { list, starts } = lockedScript(lines);
    const result = paginateLocked(list, letter, [], starts);
    expect(result.labels).toEqual(['1', '2', '3', '4', '4A', '4B', '5', '6', '7', '8', '9', '10']);
    expect(result.pageCount).toBe(12);
    expect(result.breaks.map((b) => b.label)).toEqual(result.labels!.slice(1));
    expect(result.breaks.map((b) => b.page)).toEqual(Array.from({ length: 11 }, (_, i) => i + 2));
    const overflow = result.breaks.filter((b) => b.elementIndex === 6);
    expect(overflow.map((b) => [b.lineOffset, b.label])).toEqual([
      [0, '4'],
      [55, '4A'],
      [110, '4B'],
    ]);
    expect(result.elementPages[6]).toBe(4);
    expect(result.elementPages[8]).toBe(7);
    expect(result.pages).toBeCloseTo(11 + 50 / 55, 12);
  });

  it('labels the page before lost pages with a range', () => {
    const { list, starts } = lockedScript(Array.from({ length: 10 }, () => 50));
    // Pages 6 and 7 are deleted with the page breaks before them.
    const kept = list.filter((_, i) => i < 9 || i > 12);
    const keptStarts = starts
      .filter((s) => s.page !== 6 && s.page !== 7)
      .map((s) => (s.elementIndex > 12 ? { ...s, elementIndex: s.elementIndex - 4 } : s));
    const result = paginateLocked(kept, letter, [], keptStarts);
    expect(result.labels).toEqual(['1', '2', '3', '4', '5–7', '8', '9', '10']);
  });

  it('letters the overflow of the last segment after its own number', () => {
    const result = paginateLocked(items(['action', 10], ['action', 100]), letter, [], [{ elementIndex: 1, lineOffset: 0, page: 2 }]);
    expect(result.labels).toEqual(['1', '2', '2A']);
  });

  it('begins a segment inside a speech and keeps the page the speech began on', () => {
    const list = items(['character', 1], ['dialogue', 80]);
    const result = paginateLocked(list, letter, [], [{ elementIndex: 1, lineOffset: 40, page: 2 }]);
    expect(result.breaks).toEqual([{ page: 2, elementIndex: 1, lineOffset: 40, continuesSpeech: true, usedBefore: 41, label: '2' }]);
    expect(result.elementPages).toEqual([1, 1]);
    expect(result.lastPageUsed).toBe(40);
  });

  it('shifts breaks inside a segment that begins inside an element by its start line', () => {
    const result = paginateLocked(items(['action', 10], ['action', 200]), letter, [], [{ elementIndex: 1, lineOffset: 20, page: 2 }]);
    // Page 1 holds the first action and 20 lines; the 180 lines left fill 2, 2A, 2B and part of 2C.
    expect(result.breaks.map((b) => [b.elementIndex, b.lineOffset, b.label])).toEqual([
      [1, 20, '2'],
      [1, 75, '2A'],
      [1, 130, '2B'],
      [1, 185, '2C'],
    ]);
  });

  it.each<[string, LockedStart[], string[] | undefined]>([
    ['no starts', [], undefined],
    ['a start at the first line', [{ elementIndex: 0, lineOffset: 0, page: 2 }], undefined],
    ['a start on a missing element', [{ elementIndex: 9, lineOffset: 0, page: 2 }], undefined],
    ['a start past the last line of the last element', [{ elementIndex: 2, lineOffset: 5, page: 2 }], undefined],
    ['a start past an element moves to the next one', [{ elementIndex: 0, lineOffset: 30, page: 2 }], ['1', '2']],
    ['pages that do not rise', [{ elementIndex: 1, lineOffset: 0, page: 3 }, { elementIndex: 2, lineOffset: 0, page: 3 }], ['1–2', '3']],
    ['starts out of order', [{ elementIndex: 2, lineOffset: 0, page: 3 }, { elementIndex: 1, lineOffset: 0, page: 2 }], ['1', '2', '3']],
  ])('cleans %s', (_, starts, labels) => {
    const list = items(['action', 3], ['action', 3], ['action', 3]);
    const result = paginateLocked(list, letter, [], starts);
    expect(result.labels).toEqual(labels);
  });

  it('moves a start inside a dual block to the block', () => {
    const list = items(['action', 3], ['character', 1], ['dialogue', 2], ['character', 1], ['dialogue', 2]);
    const result = paginateLocked(list, letter, [{ start: 1, end: 5, height: 3 }], [{ elementIndex: 3, lineOffset: 0, page: 2 }]);
    expect(result.breaks).toEqual([{ page: 2, elementIndex: 1, lineOffset: 0, continuesSpeech: false, usedBefore: 3, label: '2' }]);
    expect(result.elementPages).toEqual([1, 2, 2, 2, 2]);
    expect(result.lastPageUsed).toBe(3);
  });

  it('gives nothing when no segment prints', () => {
    const list = items(['note', 0], ['page_break', 0], ['note', 0]);
    const result = paginateLocked(list, letter, [], [{ elementIndex: 2, lineOffset: 0, page: 2 }]);
    expect(result).toMatchObject({ pageCount: 0, breaks: [], pages: 0 });
  });
});
