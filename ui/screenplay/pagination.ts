/**
 * Where the pages of a script break. Works on line counts only (the heights the scene index
 * measured) and on the profile's lines per page and spaces before. The locked mode rebuilds the
 * pages from recorded page starts: locked pages keep their numbers, overflow pages get letters
 * (12A, 12B) and pages that lost their content are labelled as ranges (5–7).
 */
import type { ElementType } from './contentSchema';
import type { ElementGeometry } from './formats';

export interface PaginationItem {
  type: ElementType;
  lines: number;
}

/** Elements `start` to `end` − 1 stand side by side and take `height` lines together. */
export interface DualBlock {
  start: number;
  end: number;
  height: number;
}

export interface LockedStart {
  elementIndex: number;
  lineOffset: number;
  page: number;
}

export interface PageBreak {
  page: number;
  elementIndex: number;
  lineOffset: number;
  continuesSpeech: boolean;
  usedBefore: number;
  label?: string;
}

export interface Pagination {
  pageCount: number;
  breaks: PageBreak[];
  elementPages: number[];
  pages: number;
  lastPageUsed: number;
  labels?: string[];
}

export interface PaginationProfile {
  readonly linesPerPage: number;
  readonly elements: Readonly<Record<ElementType, Pick<ElementGeometry, 'spaceBefore'>>>;
}

export const minLinesBeforeSplit = 2;
export const minLinesAfterSplit = 2;
export const keepWithNextDepth = 3;

const splittableTypes: ReadonlySet<string> = new Set(['action', 'dialogue', 'lyrics']);
const speechBodyTypes: ReadonlySet<string> = new Set(['parenthetical', 'dialogue', 'lyrics']);
const speechTypes: ReadonlySet<string> = new Set(['parenthetical', 'dialogue', 'lyrics', 'character']);
const keepWithNextTypes: ReadonlySet<string> = new Set(['scene_heading', 'shot', 'character', 'parenthetical']);

export function isSpeechBody(type: string): boolean {
  return speechBodyTypes.has(type);
}

/** 0 → "A", 25 → "Z", 26 → "AA" (bijective base 26). */
export function letterSuffix(n: number): string {
  let rest = Math.max(0, Math.floor(n)) + 1;
  let letters = '';
  while (rest > 0) {
    rest -= 1;
    letters = String.fromCharCode(65 + (rest % 26)) + letters;
    rest = Math.floor(rest / 26);
  }
  return letters;
}

export function emptyPagination(count = 0): Pagination {
  return { pageCount: 0, breaks: [], elementPages: new Array<number>(count).fill(1), pages: 0, lastPageUsed: 0 };
}

export function paginate(
  items: readonly PaginationItem[],
  profile: PaginationProfile,
  dualBlocks: readonly DualBlock[] = [],
): Pagination {
  const L = profile.linesPerPage;
  const space = (type: ElementType) => profile.elements[type]?.spaceBefore ?? 1;
  const blockAt = new Map<number, DualBlock>();
  for (const block of dualBlocks) if (block.end > block.start) blockAt.set(block.start, block);

  const elementPages = new Array<number>(items.length).fill(1);
  const breaks: PageBreak[] = [];
  let page = 1;
  let used = 0;
  let seen = false;
  let pending = false;

  const contentNeighbour = (n: number, step: 1 | -1): number | undefined => {
    for (let i = n + step; i >= 0 && i < items.length; i += step) {
      const item = items[i]!;
      if (item.type === 'page_break') return undefined;
      if (item.lines > 0) return i;
    }
    return undefined;
  };

  const keepLines = (n: number, depth: number): number => {
    if (!keepWithNextTypes.has(items[n]!.type) || depth >= keepWithNextDepth) return 0;
    const x = contentNeighbour(n, 1);
    if (x === undefined) return 0;
    const next = items[x]!;
    const block = blockAt.get(x);
    if (block !== undefined) return space(next.type) + block.height;
    if (splittableTypes.has(next.type)) return space(next.type) + Math.min(next.lines, minLinesAfterSplit);
    return space(next.type) + next.lines + keepLines(x, depth + 1);
  };

  const breakAt = (n: number, lineOffset: number, continuesSpeech: boolean, usedBefore = used) => {
    page += 1;
    breaks.push({ page, elementIndex: n, lineOffset, continuesSpeech, usedBefore });
    used = continuesSpeech ? 1 : 0;
  };

  // Places `rest` lines of element n from line `from`, cutting page-sized pieces as needed.
  const place = (n: number, rest: number, from: number, continued: boolean) => {
    let line = from;
    while (used + rest > L) {
      const take = Math.max(1, L - used - (continued ? 1 : 0));
      line += take;
      rest -= take;
      breakAt(n, line, continued, used + take);
    }
    used += rest;
  };

  let n = 0;
  while (n < items.length) {
    elementPages[n] = page;
    const item = items[n]!;
    if (item.type === 'page_break') {
      pending = seen;
      n += 1;
      continue;
    }
    if (item.lines <= 0) {
      n += 1;
      continue;
    }
    if (pending && used > 0) {
      breakAt(n, 0, false);
      elementPages[n] = page;
    }
    pending = false;
    seen = true;

    const block = blockAt.get(n);
    if (block !== undefined) {
      let before = used === 0 ? 0 : space(item.type);
      if (used > 0 && used + before + block.height > L) {
        breakAt(n, 0, false);
        before = 0;
      }
      for (let i = n; i < block.end && i < items.length; i++) elementPages[i] = page;
      used += before + block.height;
      n = Math.max(block.end, n + 1);
      continue;
    }

    const body = speechBodyTypes.has(item.type);
    const previous = contentNeighbour(n, -1);
    const continuing = body && speechTypes.has(previous === undefined ? 'action' : items[previous]!.type);
    let before = used === 0 ? 0 : space(item.type);
    const keep = keepLines(n, 0);

    if (used > 0 && used + before + item.lines + keep > L) {
      if (splittableTypes.has(item.type)) {
        const reserve = body ? 1 : 0;
        const stay = Math.min(L - used - before - reserve, item.lines - minLinesAfterSplit);
        if (stay >= minLinesBeforeSplit) {
          breakAt(n, stay, body, used + before + stay);
          place(n, item.lines - stay, stay, body);
          n += 1;
          continue;
        }
      }
      breakAt(n, 0, continuing);
      elementPages[n] = page;
      before = 0;
    }
    used += before;
    place(n, item.lines, 0, body);
    n += 1;
  }

  if (!seen) return emptyPagination(items.length);
  return { pageCount: page, breaks, elementPages, pages: page - 1 + used / L, lastPageUsed: used };
}

interface Position {
  elementIndex: number;
  lineOffset: number;
}

function isAfter(a: Position, b: Position): boolean {
  return a.elementIndex > b.elementIndex || (a.elementIndex === b.elementIndex && a.lineOffset > b.lineOffset);
}

/** Sorted, moved out of dual blocks and onto real lines, strictly rising in place and page. */
function cleanLockedStarts(
  items: readonly PaginationItem[],
  dualBlocks: readonly DualBlock[],
  starts: readonly LockedStart[],
): LockedStart[] {
  const sorted = [...starts].sort((a, b) => a.elementIndex - b.elementIndex || a.lineOffset - b.lineOffset);
  const kept: LockedStart[] = [];
  let previous: LockedStart = { elementIndex: 0, lineOffset: 0, page: 1 };
  for (const raw of sorted) {
    let start: LockedStart = { ...raw };
    // A block is never split: a start anywhere past its beginning moves to its beginning.
    const block = dualBlocks.find(
      (b) => start.elementIndex >= b.start && start.elementIndex < b.end && isAfter(start, { elementIndex: b.start, lineOffset: 0 }),
    );
    if (block !== undefined) start = { ...start, elementIndex: block.start, lineOffset: 0 };
    if (!Number.isInteger(start.elementIndex) || start.elementIndex < 0 || start.elementIndex >= items.length) continue;
    if (start.lineOffset >= items[start.elementIndex]!.lines) {
      start = { ...start, elementIndex: start.elementIndex + 1, lineOffset: 0 };
    }
    if (start.elementIndex >= items.length) continue;
    if (start.page <= previous.page || !isAfter(start, previous)) continue;
    kept.push(start);
    previous = start;
  }
  return kept;
}

export function paginateLocked(
  items: readonly PaginationItem[],
  profile: PaginationProfile,
  dualBlocks: readonly DualBlock[],
  lockedStarts: readonly LockedStart[],
): Pagination {
  const starts = cleanLockedStarts(items, dualBlocks, lockedStarts);
  if (starts.length === 0) return paginate(items, profile, dualBlocks);

  const segments: LockedStart[] = [{ elementIndex: 0, lineOffset: 0, page: 1 }, ...starts];
  const L = profile.linesPerPage;
  const elementPages = new Array<number>(items.length).fill(1);
  const breaks: PageBreak[] = [];
  const labels: string[] = [];
  let pageCount = 0;
  let printed = false;
  let lastUsed = 0;

  segments.forEach((segment, k) => {
    const next = segments[k + 1];
    const first = segment.elementIndex;
    // The element the next start lies in counts here with the lines before that start.
    const last = next === undefined ? items.length - 1 : next.lineOffset > 0 ? next.elementIndex : next.elementIndex - 1;
    const subItems: PaginationItem[] = [];
    for (let i = first; i <= last; i++) {
      const item = items[i]!;
      const from = i === first ? segment.lineOffset : 0;
      const to = next !== undefined && i === next.elementIndex ? next.lineOffset : item.lines;
      subItems.push({ type: item.type, lines: Math.max(0, Math.min(to, item.lines) - from) });
    }
    const subBlocks = dualBlocks
      .filter((b) => b.start >= first && b.end <= last + 1 && !(b.start === first && segment.lineOffset > 0))
      .map((b) => ({ start: b.start - first, end: b.end - first, height: b.height }));
    const result = paginate(subItems, profile, subBlocks);
    const segmentPages = Math.max(1, result.pageCount);
    if (result.pageCount > 0) printed = true;

    const nextNumber = next?.page;
    const ownLabel =
      nextNumber !== undefined && nextNumber > segment.page + 1 ? `${segment.page}–${nextNumber - 1}` : String(segment.page);
    const overflowBase = nextNumber !== undefined ? nextNumber - 1 : segment.page;
    const segmentLabels = [ownLabel];
    for (let p = 1; p < segmentPages; p++) segmentLabels.push(`${overflowBase}${letterSuffix(p - 1)}`);

    if (k > 0) {
      const item = items[first]!;
      breaks.push({
        page: pageCount + 1,
        elementIndex: first,
        lineOffset: segment.lineOffset,
        continuesSpeech: segment.lineOffset > 0 && speechBodyTypes.has(item.type),
        usedBefore: lastUsed,
        label: ownLabel,
      });
    }
    for (const inner of result.breaks) {
      breaks.push({
        ...inner,
        page: inner.page + pageCount,
        elementIndex: inner.elementIndex + first,
        lineOffset: inner.lineOffset + (inner.elementIndex === 0 ? segment.lineOffset : 0),
        label: segmentLabels[inner.page - 1]!,
      });
    }
    result.elementPages.forEach((p, j) => {
      if (j === 0 && segment.lineOffset > 0) return;
      elementPages[first + j] = p + pageCount;
    });
    labels.push(...segmentLabels);
    pageCount += segmentPages;
    lastUsed = result.lastPageUsed;
  });

  if (!printed) return { ...emptyPagination(items.length), labels: [] };
  return { pageCount, breaks, elementPages, pages: pageCount - 1 + lastUsed / L, lastPageUsed: lastUsed, labels };
}
