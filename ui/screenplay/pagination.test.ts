import { describe, expect, it } from 'vitest';
import type { ElementType } from './contentSchema';
import { letterSuffix, paginate, paginateLocked, paginateRun, paginateScript, type DualBlock, type LockedStart, type PaginationItem } from './pagination';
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

  // A page never ends with a cue (and its parentheticals) whose speech begins on the next page.
  // Lines per page 55; a cue takes a space and one line, parentheticals and dialogue no space.
  it.each<[string, PaginationItem[], { elementIndex: number; lineOffset: number; continuesSpeech: boolean }]>([
    ['three lines left after the cue\'s space, long speech', items(['action', 51], ['character', 1], ['dialogue', 10]), { elementIndex: 1, lineOffset: 0, continuesSpeech: false }],
    ['four lines left, long speech splits 2 + more-label', items(['action', 50], ['character', 1], ['dialogue', 10]), { elementIndex: 2, lineOffset: 2, continuesSpeech: true }],
    ['with a parenthetical, one line short', items(['action', 50], ['character', 1], ['parenthetical', 1], ['dialogue', 10]), { elementIndex: 1, lineOffset: 0, continuesSpeech: false }],
    ['with a parenthetical, just enough', items(['action', 49], ['character', 1], ['parenthetical', 1], ['dialogue', 10]), { elementIndex: 3, lineOffset: 2, continuesSpeech: true }],
    ['with two parentheticals', items(['action', 49], ['character', 1], ['parenthetical', 1], ['parenthetical', 1], ['dialogue', 10]), { elementIndex: 1, lineOffset: 0, continuesSpeech: false }],
    ['a three-line speech that cannot split, with the more-label reserve', items(['action', 51], ['character', 1], ['dialogue', 3]), { elementIndex: 1, lineOffset: 0, continuesSpeech: false }],
    ['lyrics after the cue', items(['action', 51], ['character', 1], ['lyrics', 6]), { elementIndex: 1, lineOffset: 0, continuesSpeech: false }],
    ['a heading kept with the cue goes with it', items(['action', 48], ['scene_heading', 1], ['character', 1], ['dialogue', 10]), { elementIndex: 1, lineOffset: 0, continuesSpeech: false }],
    // the speech has begun on this page: a parenthetical before the break stays, as before
    ['a parenthetical inside a begun speech', items(['action', 48], ['character', 1], ['dialogue', 2], ['parenthetical', 1], ['dialogue', 10]), { elementIndex: 4, lineOffset: 0, continuesSpeech: true }],
    // an action after a heading keeps the plain rule of two lines
    ['an action after a heading', items(['action', 49], ['scene_heading', 1], ['action', 10]), { elementIndex: 2, lineOffset: 2, continuesSpeech: false }],
  ])('cue at the foot: %s', (_, list, first) => {
    const result = paginate(list, letter);
    expect(result.breaks[0]).toMatchObject(first);
  });

  // A sweep of page offsets: the speech of a cue with 0 to 4 one-line parentheticals falls at
  // every place near the foot of page 1. No page may end with the cue and its parentheticals
  // while the dialogue begins on the next page.
  it.each([0, 1, 2, 3, 4])('a cue with %i parentheticals never ends a page before its dialogue', (count) => {
    const parentheticals = Array.from({ length: count }, (): [ElementType, number] => ['parenthetical', 1]);
    const orphaned = Array.from({ length: 15 }, (_, offset) => {
      const list = items(['action', 40 + offset], ['character', 1], ...parentheticals, ['dialogue', 6], ['action', 2]);
      const result = paginate(list, letter);
      const dialogue = list.findIndex((item) => item.type === 'dialogue');
      return result.breaks.some((b) => b.elementIndex <= dialogue && b.elementIndex > 1 && b.lineOffset === 0);
    });
    expect(orphaned.filter(Boolean).length).toBe(0);
  });

  it('keeps the run of an edit equal to a pagination from scratch through long parenthetical runs', () => {
    const list = items(
      ['action', 45], ['character', 1], ['parenthetical', 1], ['parenthetical', 1], ['parenthetical', 1], ['parenthetical', 1], ['dialogue', 6], ['action', 60],
    );
    const edited = list.map((item, i) => (i === 6 ? { ...item, lines: 7 } : item));
    expect(paginateRun(edited, letter, [], paginateRun(list, letter)).pagination).toEqual(paginate(edited, letter));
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

describe('paginateRun and paginateScript after an edit', () => {
  // About 24 pages of scenes: a heading, action, two speeches (one of them side by side with a
  // third every fourth scene), with lengths varying so that breaks fall at all kinds of places.
  function longScript(): { list: PaginationItem[]; blocks: DualBlock[] } {
    const list: PaginationItem[] = [];
    const blocks: DualBlock[] = [];
    for (let scene = 0; scene < 90; scene++) {
      list.push({ type: 'scene_heading', lines: 1 }, { type: 'action', lines: 2 + (scene % 5) });
      list.push({ type: 'character', lines: 1 }, { type: 'dialogue', lines: 1 + (scene % 7) });
      if (scene % 4 === 3) {
        blocks.push({ start: list.length - 2, end: list.length + 2, height: 4 + (scene % 3) });
        list.push({ type: 'character', lines: 1 }, { type: 'dialogue', lines: 2 });
      }
      list.push({ type: 'action', lines: 1 + (scene % 3) }, { type: 'character', lines: 1 });
      list.push({ type: 'parenthetical', lines: 1 }, { type: 'dialogue', lines: 3 + (scene % 11) });
    }
    return { list, blocks };
  }

  type Input = { list: PaginationItem[]; blocks: DualBlock[]; starts: LockedStart[] };
  const withLines = (list: PaginationItem[], at: number, lines: number) => list.map((item, i) => (i === at ? { ...item, lines } : item));
  const lastIndex = (list: PaginationItem[], type: ElementType) => list.map((item) => item.type).lastIndexOf(type);
  const base = longScript();
  const plain = paginate(base.list, letter, base.blocks);
  const split = plain.breaks.find((b) => b.continuesSpeech && b.lineOffset > 0)!;
  const lockAt = plain.breaks[10]!;
  const locks: LockedStart[] = [{ elementIndex: lockAt.elementIndex, lineOffset: lockAt.lineOffset, page: 11 }];

  it.each<[string, LockedStart[], (input: Input) => Input]>([
    ['a line more on the first page', [], (s) => ({ ...s, list: withLines(s.list, 1, s.list[1]!.lines + 1) })],
    ['a line more on the last page', [], (s) => ({ ...s, list: withLines(s.list, s.list.length - 1, s.list.at(-1)!.lines + 1) })],
    ['a split speech grown by ten lines', [], (s) => ({ ...s, list: withLines(s.list, split.elementIndex, s.list[split.elementIndex]!.lines + 10) })],
    ['a split speech shrunk below a split', [], (s) => ({ ...s, list: withLines(s.list, split.elementIndex, 3) })],
    ['a dual block grown by a page', [], (s) => ({ ...s, blocks: s.blocks.map((b, i) => (i === 5 ? { ...b, height: 50 } : b)) })],
    ['a dual block dropped', [], (s) => ({ ...s, blocks: s.blocks.filter((_, i) => i !== 5) })],
    [
      'a page break inserted, one page more',
      [],
      (s) => ({ ...s, list: [...s.list.slice(0, 40), { type: 'page_break', lines: 0 }, ...s.list.slice(40)], blocks: s.blocks.map((b) => (b.start >= 40 ? { ...b, start: b.start + 1, end: b.end + 1 } : b)) }),
    ],
    [
      'the last scene deleted, a page less',
      [],
      (s) => ({ ...s, list: s.list.slice(0, lastIndex(s.list, 'scene_heading') - 20), blocks: s.blocks.filter((b) => b.end <= lastIndex(s.list, 'scene_heading') - 20) }),
    ],
    ['a locked page start, lines added before it', locks, (s) => ({ ...s, list: withLines(s.list, 5, 40) })],
    ['a locked page start, lines added after it', locks, (s) => ({ ...s, list: withLines(s.list, lockAt.elementIndex + 30, 60) })],
    ['a locked page start, a page lost before it', locks, (s) => ({ ...s, list: s.list.filter((_, i) => i < 10 || i >= 40), starts: s.starts.map((l) => ({ ...l, elementIndex: l.elementIndex - 30 })), blocks: s.blocks.filter((b) => b.end <= 10 || b.start >= 40).map((b) => (b.start >= 40 ? { ...b, start: b.start - 30, end: b.end - 30 } : b)) })],
    ['a second lock added', locks, (s) => ({ ...s, starts: [...s.starts, { elementIndex: plain.breaks[15]!.elementIndex, lineOffset: plain.breaks[15]!.lineOffset, page: 18 }] })],
  ])('%s: the same pages as from scratch', (_, starts, change) => {
    const before = paginateScript(base.list, letter, base.blocks, starts);
    const after = change({ list: base.list, blocks: base.blocks, starts });
    const result = paginateScript(after.list, letter, after.blocks, after.starts, before);
    expect(result.pagination).toEqual(paginateLocked(after.list, letter, after.blocks, after.starts));
    expect(result.pagination).not.toEqual(before.pagination);
  });

  // Small scripts where the state at the first element of a page alone does not decide what follows.
  it.each<[string, PaginationItem[], PaginationItem[]]>([
    [
      'a cue instead of a transition before a speech that moves on',
      items(['action', 55], ['transition', 1], ['parenthetical', 60], ['action', 5]),
      items(['action', 55], ['character', 1], ['parenthetical', 60], ['action', 5]),
    ],
    [
      'a transition instead of a cue before a speech that moves on',
      items(['action', 55], ['character', 1], ['parenthetical', 60], ['action', 5]),
      items(['action', 55], ['transition', 1], ['parenthetical', 60], ['action', 5]),
    ],
    [
      'a page break before a speech whose cue stands on the page before',
      items(['action', 54], ['character', 1], ['note', 0], ['dialogue', 3], ['action', 2]),
      items(['action', 54], ['character', 1], ['page_break', 0], ['dialogue', 3], ['action', 2]),
    ],
  ])('%s: the same pages as from scratch', (_, before, after) => {
    const result = paginateRun(after, letter, [], paginateRun(before, letter));
    expect(result.pagination).toEqual(paginate(after, letter));
  });

  it('paginates only the last pages for an edit on the last page and keeps the earlier breaks', () => {
    const before = paginateRun(base.list, letter, base.blocks);
    const list = withLines(base.list, base.list.length - 1, base.list.at(-1)!.lines + 1);
    const result = paginateRun(list, letter, base.blocks, before);
    expect(result.repaginated).toBeLessThan(40);
    expect(result.pagination.breaks.every((b, i) => b === before.pagination.breaks[i])).toBe(true);
  });

  it('takes over the rest once a page begins as before', () => {
    // One line more in the first scene's action; the speech below it lets the first page absorb it.
    const before = paginateRun(base.list, letter, base.blocks);
    const list = withLines(base.list, 1, base.list[1]!.lines + 1);
    const result = paginateRun(list, letter, base.blocks, before);
    expect(result.repaginated).toBeLessThan(base.list.length / 4);
    expect(result.pagination.breaks.slice(-5).every((b, i) => b === before.pagination.breaks.at(i - 5))).toBe(true);
  });

  it.each<[string, number, PaginationItem[]]>([
    ['inserted', 1, [{ type: 'action', lines: 2 }]],
    ['deleted', -2, []],
  ])('moves the taken-over breaks by the elements %s', (_, shift, added) => {
    const before = paginateRun(base.list, letter, base.blocks);
    const at = 30;
    const list = [...base.list.slice(0, at), ...added, ...base.list.slice(at + (shift < 0 ? -shift : 0))];
    const blocks = base.blocks.filter((b) => b.end <= at || b.start >= at - Math.min(shift, 0)).map((b) => (b.start >= at ? { ...b, start: b.start + shift, end: b.end + shift } : b));
    const result = paginateRun(list, letter, blocks, before);
    expect(result.pagination).toEqual(paginate(list, letter, blocks));
    expect(result.repaginated).toBeLessThan(base.list.length / 2);
    expect(result.pagination.breaks.at(-1)!.elementIndex).toBe(before.pagination.breaks.at(-1)!.elementIndex + shift);
  });

  it('starts anew for another profile', () => {
    const before = paginateRun(base.list, letter, base.blocks);
    const a4 = pageProfiles['screenplay-a4'];
    const result = paginateRun(base.list, a4, base.blocks, before);
    expect(result.repaginated).toBe(base.list.length);
    expect(result.pagination).toEqual(paginate(base.list, a4, base.blocks));
  });
});
