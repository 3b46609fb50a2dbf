/**
 * Where the pages of a script break. Works on line counts only (the heights the scene index
 * measured) and on the profile's lines per page and spaces before. The locked mode rebuilds the
 * pages from recorded page starts: locked pages keep their numbers, overflow pages get letters
 * (12A, 12B) and pages that lost their content are labelled as ranges (5–7). A run keeps the
 * loop state at the first element of each page, so that the next call after an edit paginates
 * only from the page the edit is on until the pages begin as before.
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

/** The loop state at the top of one element: enough to continue the pagination from there. */
interface Checkpoint {
  elementIndex: number;
  page: number;
  used: number;
  seen: boolean;
  pending: boolean;
  /** How many breaks lie before this element. */
  breaks: number;
}

/**
 * A plain pagination with what a later call needs to continue it after an edit: the input it
 * was made from and the loop state at the first element of each page.
 */
export interface PaginationRun {
  readonly pagination: Pagination;
  readonly items: readonly PaginationItem[];
  readonly blocks: ReadonlyMap<number, DualBlock>;
  readonly profile: PaginationProfile;
  readonly checkpoints: readonly Checkpoint[];
  readonly end: { page: number; used: number; seen: boolean };
  /** How many elements this call paginated itself rather than took over. */
  readonly repaginated: number;
}

export function paginate(
  items: readonly PaginationItem[],
  profile: PaginationProfile,
  dualBlocks: readonly DualBlock[] = [],
): Pagination {
  return paginateRun(items, profile, dualBlocks).pagination;
}

function blockMap(dualBlocks: readonly DualBlock[]): Map<number, DualBlock> {
  const blockAt = new Map<number, DualBlock>();
  for (const block of dualBlocks) if (block.end > block.start) blockAt.set(block.start, block);
  return blockAt;
}

const sameItem = (a: PaginationItem, b: PaginationItem) => a === b || (a.type === b.type && a.lines === b.lines);
const sameBlock = (a: DualBlock | undefined, b: DualBlock | undefined, shift: number) =>
  a === b || (a !== undefined && b !== undefined && a.start === b.start + shift && a.end === b.end + shift && a.height === b.height);

/** Whether the content element before `n` (stopping at a page break) belongs to a speech. */
function speechBefore(items: readonly PaginationItem[], n: number): boolean {
  for (let i = n - 1; i >= 0; i--) {
    const item = items[i]!;
    if (item.type === 'page_break') return false;
    if (item.lines > 0) return speechTypes.has(item.type);
  }
  return false;
}

/**
 * Whether the content before `n` is a cue, perhaps followed by parentheticals: a speech whose
 * dialogue has not begun yet.
 */
function speechOpensBefore(items: readonly PaginationItem[], n: number): boolean {
  for (let i = n - 1; i >= 0; i--) {
    const item = items[i]!;
    if (item.type === 'page_break') return false;
    if (item.lines <= 0) continue;
    if (item.type === 'character') return true;
    if (item.type !== 'parenthetical') return false;
  }
  return false;
}

/** Where the old run can be taken up again and from where it must be paginated anew. */
interface Resume {
  from: Checkpoint;
  /** Pagination may rejoin the old run at elements from here on. */
  settled: number;
  /** New element index minus old element index after the edit. */
  shift: number;
}

function resumePoint(previous: PaginationRun, items: readonly PaginationItem[], blockAt: ReadonlyMap<number, DualBlock>): Resume | 'same' | undefined {
  const old = previous.items;
  const shift = items.length - old.length;
  let first = 0;
  const shorter = Math.min(items.length, old.length);
  while (first < shorter && sameItem(items[first]!, old[first]!)) first += 1;
  let tail = 0;
  while (tail < shorter - first && sameItem(items[items.length - 1 - tail]!, old[old.length - 1 - tail]!)) tail += 1;

  // A block that differs before the changed items moves the start back; one after them moves
  // the first element at which the old run may be taken over.
  const suffix = items.length - tail;
  const oldSuffix = old.length - tail;
  let dirty = first === shorter && shift === 0 ? Infinity : first;
  let settled = suffix;
  for (const [at, block] of blockAt) {
    if (at < first) {
      if (!sameBlock(block, previous.blocks.get(at), 0) || block.end > first) dirty = Math.min(dirty, at);
    } else if (at >= suffix && !sameBlock(block, previous.blocks.get(at - shift), shift)) {
      settled = Math.max(settled, at + 1);
    }
  }
  for (const [at, block] of previous.blocks) {
    if (at < first) {
      if (!blockAt.has(at) || block.end > first) dirty = Math.min(dirty, at);
    } else if (at >= oldSuffix && !blockAt.has(at + shift)) {
      settled = Math.max(settled, at + shift + 1);
    }
  }
  if (dirty === Infinity) return 'same';

  // An element looks ahead over up to three printed elements besides parentheticals, never past
  // a page break.
  let from = dirty;
  for (let printed = 0; from > 0 && printed < keepWithNextDepth; ) {
    from -= 1;
    const item = items[from]!;
    if (item.type === 'page_break') break;
    if (item.lines > 0 && item.type !== 'parenthetical') printed += 1;
  }
  let low = 0;
  let high = previous.checkpoints.length - 1;
  let found: Checkpoint | undefined;
  while (low <= high) {
    const mid = (low + high) >> 1;
    const checkpoint = previous.checkpoints[mid]!;
    if (checkpoint.elementIndex <= from) {
      found = checkpoint;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  if (found === undefined) return undefined;
  return { from: found, settled, shift };
}

/**
 * Paginates the items. Given the run of an earlier version of the same script, it starts at the
 * last page before the first changed item and stops as soon as a page begins in the same state
 * as in the earlier run; the rest is taken over, moved by the edit. The result equals a
 * pagination from scratch.
 */
export function paginateRun(
  items: readonly PaginationItem[],
  profile: PaginationProfile,
  dualBlocks: readonly DualBlock[] = [],
  previous?: PaginationRun,
): PaginationRun {
  const blockAt = blockMap(dualBlocks);
  const resume = previous !== undefined && previous.profile === profile ? resumePoint(previous, items, blockAt) : undefined;
  if (resume === 'same') return { ...previous!, items, blocks: blockAt, repaginated: 0 };

  const L = profile.linesPerPage;
  const space = (type: ElementType) => profile.elements[type]?.spaceBefore ?? 1;
  const start = resume?.from;
  const old = resume === undefined ? undefined : previous;

  const elementPages = new Array<number>(items.length).fill(1);
  const breaks: PageBreak[] = old === undefined ? [] : old.pagination.breaks.slice(0, start!.breaks);
  const checkpoints: Checkpoint[] = [];
  if (old !== undefined) {
    const oldPages = old.pagination.elementPages;
    for (let i = 0; i < start!.elementIndex; i++) elementPages[i] = oldPages[i]!;
    for (const checkpoint of old.checkpoints) {
      if (checkpoint.elementIndex >= start!.elementIndex) break;
      checkpoints.push(checkpoint);
    }
  }
  let page = start?.page ?? 1;
  let used = start?.used ?? 0;
  let seen = start?.seen ?? false;
  let pending = start?.pending ?? false;
  let checkpointPage = start === undefined ? 0 : page - 1;

  const contentNeighbour = (n: number, step: 1 | -1): number | undefined => {
    for (let i = n + step; i >= 0 && i < items.length; i += step) {
      const item = items[i]!;
      if (item.type === 'page_break') return undefined;
      if (item.lines > 0) return i;
    }
    return undefined;
  };

  // The lines that must follow element n on its page. Parentheticals do not count towards the
  // depth: a cue keeps all of its parentheticals and the first lines of the dialogue after them.
  // Past a page's worth the exact figure no longer matters.
  const keepLines = (n: number): number => {
    let kept = 0;
    let depth = 0;
    for (let at = n; keepWithNextTypes.has(items[at]!.type) && depth < keepWithNextDepth; ) {
      const x = contentNeighbour(at, 1);
      if (x === undefined) break;
      const next = items[x]!;
      const block = blockAt.get(x);
      if (block !== undefined) return kept + space(next.type) + block.height;
      if (splittableTypes.has(next.type)) {
        // The first lines of a speech after its cue also need the more-label's line when they
        // split, else the cue is left alone at the foot of the page.
        const opening = speechBodyTypes.has(next.type) && speechOpensBefore(items, x);
        return kept + space(next.type) + Math.min(next.lines, minLinesBeforeSplit + (opening ? 1 : 0));
      }
      kept += space(next.type) + next.lines;
      if (kept > L) break;
      if (next.type !== 'parenthetical') depth += 1;
      at = x;
    }
    return kept;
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

  // The old run's checkpoints from which it can be taken over, in element order.
  let rejoin = 0;
  const oldCheckpoints = old?.checkpoints ?? [];
  if (resume !== undefined) while (rejoin < oldCheckpoints.length && oldCheckpoints[rejoin]!.elementIndex + resume.shift < resume.settled) rejoin += 1;

  const takeOver = (n: number, checkpoint: Checkpoint): PaginationRun => {
    const { shift } = resume!;
    const pageShift = page - checkpoint.page;
    const oldRun = old!;
    for (const b of oldRun.pagination.breaks.slice(checkpoint.breaks)) {
      breaks.push(shift === 0 && pageShift === 0 ? b : { ...b, page: b.page + pageShift, elementIndex: b.elementIndex + shift });
    }
    const oldPages = oldRun.pagination.elementPages;
    for (let i = n; i < items.length; i++) elementPages[i] = oldPages[i - shift]! + pageShift;
    for (const c of oldCheckpoints.slice(rejoin)) {
      checkpoints.push(shift === 0 && pageShift === 0 ? c : { ...c, elementIndex: c.elementIndex + shift, page: c.page + pageShift, breaks: c.breaks + breaks.length - oldRun.pagination.breaks.length });
    }
    return finish(oldRun.end.page + pageShift, oldRun.end.used, oldRun.end.seen, n);
  };

  const first = start?.elementIndex ?? 0;
  const finish = (lastPage: number, lastUsed: number, anySeen: boolean, stop = items.length): PaginationRun => {
    const pagination: Pagination = anySeen
      ? { pageCount: lastPage, breaks, elementPages, pages: lastPage - 1 + lastUsed / L, lastPageUsed: lastUsed }
      : emptyPagination(items.length);
    return { pagination, items, blocks: blockAt, profile, checkpoints, end: { page: lastPage, used: lastUsed, seen: anySeen }, repaginated: stop - first };
  };

  let n = first;
  while (n < items.length) {
    if (page > checkpointPage) {
      const checkpoint: Checkpoint = { elementIndex: n, page, used, seen, pending, breaks: breaks.length };
      if (resume !== undefined && n >= resume.settled) {
        while (rejoin < oldCheckpoints.length && oldCheckpoints[rejoin]!.elementIndex + resume.shift < n) rejoin += 1;
        const candidate = oldCheckpoints[rejoin];
        if (
          candidate !== undefined &&
          candidate.elementIndex + resume.shift === n &&
          candidate.used === used &&
          candidate.seen === seen &&
          candidate.pending === pending &&
          speechBefore(items, n) === speechBefore(old!.items, candidate.elementIndex) &&
          speechOpensBefore(items, n) === speechOpensBefore(old!.items, candidate.elementIndex)
        ) {
          return takeOver(n, candidate);
        }
      }
      checkpoints.push(checkpoint);
      checkpointPage = page;
    }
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
    const previousContent = contentNeighbour(n, -1);
    const continuing = body && speechTypes.has(previousContent === undefined ? 'action' : items[previousContent]!.type);
    let before = used === 0 ? 0 : space(item.type);
    const keep = keepLines(n);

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

  return finish(page, used, seen);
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
  return paginateScript(items, profile, dualBlocks, lockedStarts).pagination;
}

/** A pagination, plain or with locked pages, and the runs of its segments for the next call. */
export interface ScriptPagination {
  readonly pagination: Pagination;
  readonly runs: readonly PaginationRun[];
}

/**
 * Paginates plainly without locked starts and in locked pages with them. Given the result for an
 * earlier version of the script, each segment continues that version's run of the same segment
 * (see `paginateRun`); the result is the same as without it.
 */
export function paginateScript(
  items: readonly PaginationItem[],
  profile: PaginationProfile,
  dualBlocks: readonly DualBlock[],
  lockedStarts: readonly LockedStart[],
  previous?: ScriptPagination,
): ScriptPagination {
  const starts = lockedStarts.length === 0 ? [] : cleanLockedStarts(items, dualBlocks, lockedStarts);
  if (starts.length === 0) {
    const run = paginateRun(items, profile, dualBlocks, previous?.runs[0]);
    return { pagination: run.pagination, runs: [run] };
  }
  const runs: PaginationRun[] = [];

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
    const run = paginateRun(subItems, profile, subBlocks, previous?.runs[k]);
    runs.push(run);
    const result = run.pagination;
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

  if (!printed) return { pagination: { ...emptyPagination(items.length), labels: [] }, runs };
  return { pagination: { pageCount, breaks, elementPages, pages: pageCount - 1 + lastUsed / L, lastPageUsed: lastUsed, labels }, runs };
}
