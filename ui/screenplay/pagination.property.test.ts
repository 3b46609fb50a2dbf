import { describe, expect, it } from 'vitest';
import type { ElementType } from './contentSchema';
import {
  paginate,
  paginateLocked,
  paginateRun,
  paginateScript,
  type DualBlock,
  type LockedStart,
  type PageBreak,
  type Pagination,
  type PaginationItem,
  type PaginationRun,
  type ScriptPagination,
} from './pagination';
import { pageProfiles, resolveProfile, type ResolvedProfile } from './profiles';
import { random } from './testing/random';

const types: ElementType[] = [
  'scene_heading',
  'action',
  'action',
  'character',
  'parenthetical',
  'dialogue',
  'dialogue',
  'lyrics',
  'transition',
  'shot',
  'note',
  'page_break',
];

interface Script {
  items: PaginationItem[];
  blocks: DualBlock[];
}

function script(next: () => number, profile: ResolvedProfile): Script {
  const int = (max: number) => Math.floor(next() * (max + 1));
  const items: PaginationItem[] = [];
  const blocks: DualBlock[] = [];
  const count = 1 + int(120);
  while (items.length < count) {
    if (next() < 0.06) {
      // two speeches side by side, never taller than a page
      const start = items.length;
      const parts = 2 + int(3);
      for (let i = 0; i < parts; i++) items.push({ type: i === 0 || i === 2 ? 'character' : 'dialogue', lines: 1 + int(6) });
      blocks.push({ start, end: items.length, height: 1 + int(profile.linesPerPage - 1) });
      continue;
    }
    const type = types[int(types.length - 1)]!;
    const long = next() < 0.05;
    const lines = type === 'page_break' || type === 'note' ? 0 : next() < 0.05 ? 0 : long ? 1 + int(150) : 1 + int(8);
    items.push({ type, lines });
  }
  return { items, blocks };
}

function lockedStarts(next: () => number, items: readonly PaginationItem[]): LockedStart[] {
  const starts: LockedStart[] = [];
  let page = 1;
  const count = Math.floor(next() * 12);
  for (let i = 0; i < count; i++) {
    const elementIndex = Math.floor(next() * (items.length + 2)) - 1;
    page += next() < 0.2 ? 0 : 1 + Math.floor(next() * 3);
    starts.push({ elementIndex, lineOffset: Math.floor(next() * 12), page });
  }
  return starts;
}

function isAfter(a: { elementIndex: number; lineOffset: number }, b: { elementIndex: number; lineOffset: number }) {
  return a.elementIndex > b.elementIndex || (a.elementIndex === b.elementIndex && a.lineOffset > b.lineOffset);
}

/** Recounts the printed lines of each page from the breaks alone, without spaces before. */
function contentPerPage(result: Pagination, { items, blocks }: Script): number[] {
  const perPage = new Array<number>(result.pageCount + 1).fill(0);
  const pageOf = (elementIndex: number, lineOffset: number) =>
    1 + result.breaks.filter((b) => !isAfter(b, { elementIndex, lineOffset })).length;
  const blockAt = new Map(blocks.map((b) => [b.start, b]));
  for (let i = 0; i < items.length; i++) {
    const block = blockAt.get(i);
    if (block !== undefined && items[i]!.lines > 0) {
      perPage[pageOf(i, 0)]! += block.height;
      i = block.end - 1;
      continue;
    }
    for (let line = 0; line < items[i]!.lines; line++) perPage[pageOf(i, line)]! += 1;
  }
  for (const b of result.breaks) if (b.continuesSpeech) perPage[b.page]! += 1;
  return perPage;
}

function checkPagination(result: Pagination, input: Script, L: number) {
  if (result.pageCount === 0) {
    expect(result.breaks).toEqual([]);
    expect(input.items.every((item) => item.lines <= 0)).toBe(true);
    return;
  }
  // breaks strictly increase and number the pages 2, 3, …
  result.breaks.forEach((b, i) => {
    expect(b.page).toBe(i + 2);
    if (i > 0) expect(isAfter(b, result.breaks[i - 1]!)).toBe(true);
    expect(b.usedBefore).toBeLessThanOrEqual(L);
  });
  expect(result.pageCount).toBe(result.breaks.length + 1);
  expect(result.lastPageUsed).toBeLessThanOrEqual(L);
  expect(result.pages).toBeGreaterThan(result.pageCount - 1);
  expect(result.pages).toBeLessThanOrEqual(result.pageCount);

  // no page holds more lines than it has
  contentPerPage(result, input).forEach((lines) => expect(lines).toBeLessThanOrEqual(L));

  for (let i = 1; i < result.elementPages.length; i++) {
    expect(result.elementPages[i]!).toBeGreaterThanOrEqual(result.elementPages[i - 1]!);
  }
}

const profiles = [
  pageProfiles['screenplay-us-letter'],
  pageProfiles['screenplay-a4'],
  resolveProfile('screenplay-a4', 'stageplay'),
];

describe('pagination properties', () => {
  it('breaks strictly increase and no page exceeds its lines (plain)', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const next = random(seed);
      const profile = profiles[seed % profiles.length]!;
      const input = script(next, profile);
      const result = paginate(input.items, profile, input.blocks);
      try {
        checkPagination(result, input, profile.linesPerPage);
      } catch (error) {
        throw new Error(`seed ${seed}: ${(error as Error).message}`, { cause: error });
      }
    }
  });

  it('breaks strictly increase and no page exceeds its lines (locked pages)', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const next = random(seed * 7919);
      const profile = profiles[seed % profiles.length]!;
      const input = script(next, profile);
      const starts = lockedStarts(next, input.items);
      const result = paginateLocked(input.items, profile, input.blocks, starts);
      try {
        checkPagination(result, input, profile.linesPerPage);
        if (result.labels !== undefined && result.pageCount > 0) {
          expect(result.labels).toHaveLength(result.pageCount);
          expect(new Set(result.labels).size).toBe(result.labels.length);
          result.breaks.forEach((b) => expect(b.label).toBe(result.labels![b.page - 1]));
        }
      } catch (error) {
        throw new Error(`seed ${seed}: ${(error as Error).message}`, { cause: error });
      }
    }
  });
});

/** One random edit as the editor makes them: lines, types, inserted or deleted elements, dual blocks. */
function edit(next: () => number, input: Script, starts: LockedStart[], profile: ResolvedProfile): { input: Script; starts: LockedStart[] } {
  const int = (max: number) => Math.floor(next() * (max + 1));
  const items = input.items.map((item) => ({ ...item }));
  let blocks = input.blocks.map((block) => ({ ...block }));
  let moved = starts.map((start) => ({ ...start }));
  const at = int(Math.max(0, items.length - 1));
  const kind = next();
  if (kind < 0.35 && items.length > 0) {
    // a line more or less, sometimes a jump
    const item = items[at]!;
    item.lines = Math.max(0, next() < 0.8 ? item.lines + (next() < 0.5 ? 1 : -1) : int(60));
  } else if (kind < 0.45 && items.length > 0) {
    items[at]!.type = types[int(types.length - 1)]!;
  } else if (kind < 0.65) {
    const count = 1 + int(3);
    const added = Array.from({ length: count }, () => ({ type: types[int(types.length - 1)]!, lines: int(8) }));
    items.splice(at, 0, ...added);
    blocks = blocks.filter((b) => !(b.start < at && b.end > at)).map((b) => (b.start >= at ? { ...b, start: b.start + count, end: b.end + count } : b));
    moved = moved.map((s) => (s.elementIndex >= at ? { ...s, elementIndex: s.elementIndex + count } : s));
  } else if (kind < 0.85 && items.length > 1) {
    const count = Math.min(1 + int(3), items.length - at);
    items.splice(at, count);
    blocks = blocks
      .filter((b) => b.end <= at || b.start >= at + count)
      .map((b) => (b.start >= at + count ? { ...b, start: b.start - count, end: b.end - count } : b));
    moved = moved
      .filter((s) => s.elementIndex < at || s.elementIndex >= at + count)
      .map((s) => (s.elementIndex >= at + count ? { ...s, elementIndex: s.elementIndex - count } : s));
  } else if (kind < 0.93 && blocks.length > 0) {
    const block = blocks[int(blocks.length - 1)]!;
    if (next() < 0.3) blocks = blocks.filter((b) => b !== block);
    else block.height = 1 + int(profile.linesPerPage - 1);
  } else if (items.length > 2) {
    const end = Math.min(items.length, at + 2 + int(3));
    if (!blocks.some((b) => b.start < end && b.end > at)) {
      blocks.push({ start: at, end, height: 1 + int(profile.linesPerPage - 1) });
      blocks.sort((a, b) => a.start - b.start);
    }
  }
  return { input: { items, blocks }, starts: moved };
}

/** One to three edits at once, as a paste, an undo or a remote change brings them. */
function edits(next: () => number, input: Script, starts: LockedStart[], profile: ResolvedProfile) {
  let result = edit(next, input, starts, profile);
  const more = next() < 0.3 ? 1 + Math.floor(next() * 2) : 0;
  for (let i = 0; i < more; i++) result = edit(next, result.input, result.starts, profile);
  return result;
}

describe('pagination continued after edits', () => {
  it('equals the pagination from scratch after every edit of a chain (plain)', () => {
    let taken = 0;
    let walked = 0;
    for (let seed = 1; seed <= 250; seed++) {
      const next = random(seed * 104729);
      const profile = profiles[seed % profiles.length]!;
      let input = script(next, profile);
      let run: PaginationRun = paginateRun(input.items, profile, input.blocks);
      for (let step = 0; step < 25; step++) {
        input = edits(next, input, [], profile).input;
        run = paginateRun(input.items, profile, input.blocks, run);
        try {
          expect(run.pagination).toEqual(paginate(input.items, profile, input.blocks));
        } catch (error) {
          throw new Error(`seed ${seed}, edit ${step}: ${(error as Error).message}`, { cause: error });
        }
        taken += input.items.length;
        walked += run.repaginated;
      }
    }
    // The chain reuses most of every earlier run: far fewer elements paginated than edited scripts hold.
    expect(walked).toBeLessThan(taken * 0.5);
  });

  it('equals the pagination from scratch after every edit of a chain (locked pages)', () => {
    for (let seed = 1; seed <= 150; seed++) {
      const next = random(seed * 15485863);
      const profile = profiles[seed % profiles.length]!;
      let input = script(next, profile);
      let starts = lockedStarts(next, input.items);
      let result: ScriptPagination = paginateScript(input.items, profile, input.blocks, starts);
      for (let step = 0; step < 20; step++) {
        ({ input, starts } = edits(next, input, starts, profile));
        result = paginateScript(input.items, profile, input.blocks, starts, result);
        try {
          expect(result.pagination).toEqual(paginateLocked(input.items, profile, input.blocks, starts));
        } catch (error) {
          throw new Error(`seed ${seed}, edit ${step}: ${(error as Error).message}`, { cause: error });
        }
      }
    }
  });
});

/**
 * Scripts made of scenes and speeches, so that cues meet the foot of a page often. A cue has at
 * most two parentheticals before its first spoken line: the keep chain looks three elements ahead.
 */
function speechScript(next: () => number, profile: ResolvedProfile): Script {
  const int = (max: number) => Math.floor(next() * (max + 1));
  const items: PaginationItem[] = [];
  const blocks: DualBlock[] = [];
  const count = 20 + int(200);
  while (items.length < count) {
    const roll = next();
    if (roll < 0.08) items.push({ type: 'scene_heading', lines: 1 });
    else if (roll < 0.25) items.push({ type: 'action', lines: 1 + int(next() < 0.1 ? 40 : 6) });
    else if (roll < 0.27) items.push({ type: 'page_break', lines: 0 });
    else if (roll < 0.3) items.push({ type: 'shot', lines: 1 });
    else if (roll < 0.33) {
      const start = items.length;
      items.push({ type: 'character', lines: 1 }, { type: 'dialogue', lines: 1 + int(5) });
      items.push({ type: 'character', lines: 1 }, { type: 'dialogue', lines: 1 + int(5) });
      blocks.push({ start, end: items.length, height: 2 + int(Math.min(10, profile.linesPerPage - 2)) });
    } else {
      items.push({ type: 'character', lines: 1 });
      for (let p = int(3) - 1; p > 0; p--) items.push({ type: 'parenthetical', lines: 1 + int(1) });
      const body = next() < 0.15 ? 'lyrics' : 'dialogue';
      const lines = next() < 0.05 ? 0 : 1 + int(next() < 0.2 ? 30 : 8);
      items.push({ type: body, lines });
      if (lines > 0 && next() < 0.3) items.push({ type: 'parenthetical', lines: 1 }, { type: 'dialogue', lines: 1 + int(6) });
    }
  }
  return { items, blocks };
}

interface PageStart {
  elementIndex: number;
  lineOffset: number;
  used: number;
  seen: boolean;
}
type SimpleBreak = Pick<PageBreak, 'elementIndex' | 'lineOffset' | 'continuesSpeech' | 'usedBefore'>;

/**
 * The first break after a page start by the plain rule alone (keep-with-next through two lines
 * of any split element, parentheticals not counting towards its depth), written out step by step
 * without the incremental machinery.
 */
function plainRuleBreak({ items, blocks }: Script, profile: ResolvedProfile, start: PageStart): SimpleBreak | undefined {
  const L = profile.linesPerPage;
  const space = (type: ElementType) => profile.elements[type]?.spaceBefore ?? 1;
  const blockAt = new Map(blocks.map((b) => [b.start, b]));
  const splittable = (type: string) => type === 'action' || type === 'dialogue' || type === 'lyrics';
  const body = (type: string) => type === 'parenthetical' || type === 'dialogue' || type === 'lyrics';
  const content = (n: number, step: number) => {
    for (let i = n + step; i >= 0 && i < items.length; i += step) {
      if (items[i]!.type === 'page_break') return undefined;
      if (items[i]!.lines > 0) return i;
    }
    return undefined;
  };
  const keep = (n: number, depth: number): number => {
    if (!['scene_heading', 'shot', 'character', 'parenthetical'].includes(items[n]!.type) || depth >= 3) return 0;
    const x = content(n, 1);
    if (x === undefined) return 0;
    const block = blockAt.get(x);
    if (block !== undefined) return space(items[x]!.type) + block.height;
    if (splittable(items[x]!.type)) return space(items[x]!.type) + Math.min(items[x]!.lines, 2);
    // Parentheticals lead on to the dialogue after them without counting towards the depth.
    return space(items[x]!.type) + items[x]!.lines + keep(x, items[x]!.type === 'parenthetical' ? depth : depth + 1);
  };
  let used = start.used;
  let seen = start.seen;
  let pending = false;
  const place = (n: number, rest: number, from: number, continued: boolean): SimpleBreak | undefined => {
    if (used + rest > L) {
      const take = Math.max(1, L - used - (continued ? 1 : 0));
      return { elementIndex: n, lineOffset: from + take, continuesSpeech: continued, usedBefore: used + take };
    }
    used += rest;
    return undefined;
  };
  let n = start.elementIndex;
  if (start.lineOffset > 0) {
    const item = items[n]!;
    const cut = place(n, item.lines - start.lineOffset, start.lineOffset, body(item.type));
    if (cut !== undefined) return cut;
    n += 1;
  }
  for (; n < items.length; n++) {
    const item = items[n]!;
    if (item.type === 'page_break') {
      pending = seen;
      continue;
    }
    if (item.lines <= 0) continue;
    if (pending && used > 0) return { elementIndex: n, lineOffset: 0, continuesSpeech: false, usedBefore: used };
    pending = false;
    seen = true;
    const block = blockAt.get(n);
    if (block !== undefined) {
      const before = used === 0 ? 0 : space(item.type);
      if (used > 0 && used + before + block.height > L) return { elementIndex: n, lineOffset: 0, continuesSpeech: false, usedBefore: used };
      used += before + block.height;
      n = block.end - 1;
      continue;
    }
    const previous = content(n, -1);
    const continuing = body(item.type) && ['parenthetical', 'dialogue', 'lyrics', 'character'].includes(previous === undefined ? 'action' : items[previous]!.type);
    const before = used === 0 ? 0 : space(item.type);
    if (used > 0 && used + before + item.lines + keep(n, 0) > L) {
      if (splittable(item.type)) {
        const stay = Math.min(L - used - before - (body(item.type) ? 1 : 0), item.lines - 2);
        if (stay >= 2) return { elementIndex: n, lineOffset: stay, continuesSpeech: body(item.type), usedBefore: used + before + stay };
      }
      return { elementIndex: n, lineOffset: 0, continuesSpeech: continuing, usedBefore: used };
    }
    used += before;
    const cut = place(n, item.lines, 0, body(item.type));
    if (cut !== undefined) return cut;
  }
  return undefined;
}

/**
 * A break that leaves a cue, or a cue and parentheticals, at the foot while the spoken lines
 * that follow them begin on the next page.
 */
function leavesCueAlone(items: readonly PaginationItem[], b: SimpleBreak): boolean {
  if (b.lineOffset > 0) return false;
  const printed = (i: number) => items[i]!.lines > 0;
  let spoken = false;
  for (let i = b.elementIndex; i < items.length && !spoken; i++) {
    const type = items[i]!.type;
    if (type === 'page_break' || (printed(i) && type !== 'parenthetical' && type !== 'dialogue' && type !== 'lyrics')) return false;
    spoken = printed(i) && type !== 'parenthetical';
  }
  if (!spoken) return false;
  for (let i = b.elementIndex - 1; i >= 0; i--) {
    const item = items[i]!;
    if (item.type === 'page_break') return false;
    if (!printed(i)) continue;
    if (item.type === 'character') return true;
    if (item.type !== 'parenthetical') return false;
  }
  return false;
}

describe('cues at the foot of a page', () => {
  it('never ends a page with a lone cue; every other break is the plain rule\'s from the same page start', () => {
    let moved = 0;
    let kept = 0;
    for (let seed = 1; seed <= 300; seed++) {
      const next = random(seed * 6151);
      const profile = profiles[seed % profiles.length]!;
      const input = speechScript(next, profile);
      const result = paginate(input.items, profile, input.blocks);
      const starts: PageStart[] = [
        { elementIndex: 0, lineOffset: 0, used: 0, seen: false },
        ...result.breaks.map((b) => ({ elementIndex: b.elementIndex, lineOffset: b.lineOffset, used: b.continuesSpeech ? 1 : 0, seen: true })),
      ];
      try {
        starts.forEach((start, k) => {
          const actual = result.breaks[k];
          if (actual !== undefined) expect(leavesCueAlone(input.items, actual)).toBe(false);
          const plain = plainRuleBreak(input, profile, start);
          const same = (a: SimpleBreak | undefined, b: SimpleBreak | undefined) =>
            a === b || (a !== undefined && b !== undefined && a.elementIndex === b.elementIndex && a.lineOffset === b.lineOffset && a.continuesSpeech === b.continuesSpeech && a.usedBefore === b.usedBefore);
          if (same(actual, plain)) {
            kept += 1;
            return;
          }
          // Only a lone cue differs: the page then ends before the cue or the headings kept with it.
          expect(plain !== undefined && leavesCueAlone(input.items, plain)).toBe(true);
          expect(actual).toBeDefined();
          expect(actual!.lineOffset).toBe(0);
          expect(isAfter(actual!, start)).toBe(true);
          const held = input.items.slice(actual!.elementIndex, plain!.elementIndex).filter((item) => item.lines > 0);
          expect(held.map((item) => item.type)).toContain('character');
          held.forEach((item) => expect(['scene_heading', 'shot', 'character', 'parenthetical']).toContain(item.type));
          moved += 1;
        });
      } catch (error) {
        throw new Error(`seed ${seed}: ${(error as Error).message}`, { cause: error });
      }
    }
    expect(moved).toBeGreaterThan(20);
    expect(kept).toBeGreaterThan(moved);
  });
});
