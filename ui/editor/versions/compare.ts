/**
 * Comparing two versions of a screenplay: elements matched by id (in place along a longest
 * increasing run, the rest moved), texts compared word by word, and the rows grouped into hunks
 * for the comparison view.
 */
import { elementText } from '../../screenplay/content';
import type { ElementType, ScreenplayContent, ScriptElement } from '../../screenplay/contentSchema';

export type DiffPart = { kind: 'same' | 'removed' | 'added'; text: string };

export type ComparisonRow =
  | { kind: 'same' | 'added' | 'removed'; id: string; type: ElementType; text: string }
  | { kind: 'changed'; id: string; type: ElementType; typeBefore: ElementType | null; moved: boolean; parts: DiffPart[] };

export type ComparisonCounts = { changed: number; added: number; removed: number; moved: number };
export type VersionComparison = { rows: ComparisonRow[]; counts: ComparisonCounts };

export type Hunk = { scene: string | null; rows: ComparisonRow[]; skipped: number };

/** Above this many token pairs the word diff replaces the whole text. */
export const diffPairLimit = 1_000_000;

const tokenPattern = /[\p{L}\p{N}]+(?:['’-][\p{L}\p{N}]+)*|\s+|[^]/gu;

export function tokens(text: string): string[] {
  return text.match(tokenPattern) ?? [];
}

function push(parts: DiffPart[], kind: DiffPart['kind'], text: string) {
  if (text === '') return;
  const last = parts[parts.length - 1];
  if (last !== undefined && last.kind === kind) last.text += text;
  else parts.push({ kind, text });
}

export function wordDiff(a: string, b: string): DiffPart[] {
  if (a === b) return a === '' ? [] : [{ kind: 'same', text: a }];
  const x = tokens(a);
  const y = tokens(b);
  const n = x.length;
  const m = y.length;
  if (n * m > diffPairLimit) {
    const out: DiffPart[] = [];
    push(out, 'removed', a);
    push(out, 'added', b);
    return out;
  }
  const width = m + 1;
  const table = new Uint32Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      table[i * width + j] =
        x[i] === y[j] ? table[(i + 1) * width + j + 1]! + 1 : Math.max(table[(i + 1) * width + j]!, table[i * width + j + 1]!);
    }
  }
  const raw: DiffPart[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (x[i] === y[j]) {
      push(raw, 'same', x[i]!);
      i++;
      j++;
    } else if (table[(i + 1) * width + j]! >= table[i * width + j + 1]!) {
      push(raw, 'removed', x[i++]!);
    } else {
      push(raw, 'added', y[j++]!);
    }
  }
  while (i < n) push(raw, 'removed', x[i++]!);
  while (j < m) push(raw, 'added', y[j++]!);

  // A blank alone between two changes belongs to the change.
  const folded = raw.flatMap((part, k): DiffPart[] => {
    const before = raw[k - 1];
    const after = raw[k + 1];
    if (part.kind === 'same' && /^\s+$/u.test(part.text) && before !== undefined && after !== undefined && before.kind !== 'same' && after.kind !== 'same') {
      return [
        { kind: 'removed', text: part.text },
        { kind: 'added', text: part.text },
      ];
    }
    return [part];
  });

  const out: DiffPart[] = [];
  let removed = '';
  let added = '';
  const flush = () => {
    push(out, 'removed', removed);
    push(out, 'added', added);
    removed = '';
    added = '';
  };
  for (const part of folded) {
    if (part.kind === 'same') {
      flush();
      push(out, 'same', part.text);
    } else if (part.kind === 'removed') removed += part.text;
    else added += part.text;
  }
  flush();
  return out;
}

export function comparisonText(element: ScriptElement): string {
  if (element.type === 'image') return element.caption ?? '';
  return elementText(element);
}

/** Indexes (into `values`) of a longest strictly increasing subsequence. */
function longestIncreasing(values: readonly number[]): Set<number> {
  const tails: number[] = [];
  const previous = new Array<number>(values.length).fill(-1);
  for (let k = 0; k < values.length; k++) {
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (values[tails[mid]!]! < values[k]!) low = mid + 1;
      else high = mid;
    }
    if (low > 0) previous[k] = tails[low - 1]!;
    tails[low] = k;
  }
  const kept = new Set<number>();
  for (let k = tails[tails.length - 1] ?? -1; k !== -1; k = previous[k]!) kept.add(k);
  return kept;
}

export function compareVersions(earlier: ScreenplayContent, later: ScreenplayContent): VersionComparison {
  const before = earlier.elements;
  const after = later.elements;
  const position = new Map(before.map((element, i) => [element.id, i]));
  const laterIds = new Set(after.map((element) => element.id));
  const common = after.map((element, i) => ({ i, at: position.get(element.id) })).filter((entry) => entry.at !== undefined);
  const onRun = longestIncreasing(common.map((entry) => entry.at!));
  const inPlace = new Set(common.filter((_, k) => onRun.has(k)).map((entry) => entry.i));

  const rows: ComparisonRow[] = [];
  const counts: ComparisonCounts = { changed: 0, added: 0, removed: 0, moved: 0 };
  let pointer = 0;
  const removeUpTo = (end: number) => {
    for (; pointer <= end && pointer < before.length; pointer++) {
      const element = before[pointer]!;
      if (laterIds.has(element.id)) continue;
      rows.push({ kind: 'removed', id: element.id, type: element.type, text: comparisonText(element) });
      counts.removed += 1;
    }
  };

  after.forEach((element, i) => {
    const at = position.get(element.id);
    if (at === undefined) {
      rows.push({ kind: 'added', id: element.id, type: element.type, text: comparisonText(element) });
      counts.added += 1;
      return;
    }
    const placed = inPlace.has(i);
    if (placed) removeUpTo(at);
    const old = before[at]!;
    const oldText = comparisonText(old);
    const text = comparisonText(element);
    const same = oldText === text && old.type === element.type;
    if (placed && same) {
      rows.push({ kind: 'same', id: element.id, type: element.type, text });
      return;
    }
    rows.push({
      kind: 'changed',
      id: element.id,
      type: element.type,
      typeBefore: old.type === element.type ? null : old.type,
      moved: !placed,
      parts: wordDiff(oldText, text),
    });
    if (!placed) counts.moved += 1;
    if (!same) counts.changed += 1;
  });
  removeUpTo(before.length - 1);
  return { rows, counts };
}

const headingText = (row: ComparisonRow): string =>
  row.kind === 'changed' ? row.parts.filter((part) => part.kind !== 'removed').map((part) => part.text).join('') : row.text;

export function groupHunks(rows: readonly ComparisonRow[]): Hunk[] {
  const hunks: Hunk[] = [];
  let open: Hunk | null = null;
  let heading: { index: number; text: string } | null = null;
  let lastHunkRow = -1;
  rows.forEach((row, index) => {
    if (row.type === 'scene_heading' && row.kind !== 'removed') heading = { index, text: headingText(row) };
    if (row.kind === 'same') {
      open = null;
      return;
    }
    if (open === null) {
      const own = heading !== null && heading.index === index;
      let skipped = index - lastHunkRow - 1;
      if (heading !== null && !own && heading.index > lastHunkRow && heading.index < index) skipped -= 1;
      open = { scene: heading !== null && !own ? heading.text : null, rows: [], skipped };
      hunks.push(open);
    }
    (open as Hunk).rows.push(row);
    lastHunkRow = index;
  });
  return hunks;
}
