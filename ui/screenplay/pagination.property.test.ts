import { describe, expect, it } from 'vitest';
import type { ElementType } from './contentSchema';
import { paginate, paginateLocked, type DualBlock, type LockedStart, type Pagination, type PaginationItem } from './pagination';
import { pageProfiles, resolveProfile, type ResolvedProfile } from './profiles';

/** mulberry32: a small seeded generator, so every failure can be replayed from its seed. */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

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
