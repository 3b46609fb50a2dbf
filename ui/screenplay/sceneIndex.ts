/**
 * The scene index: the one summary of a script that the other views read (scenes with numbers,
 * lengths and start pages, speaking characters, sections, choices, dual-dialogue runs, the
 * pagination and the totals). It is built from parsed content or from the editor's cached element
 * entries, in segments from one scene opener or section to the next plus the pagination; a build
 * on top of an earlier one redoes only the segments and pages an edit touched. Nothing here is
 * stored.
 */
import type { DocumentSummary } from '../shell/records';
import { comicLabel } from './comic';
import { elementText } from './content';
import type { ElementType, PageStart, ScreenplayContent, ScriptElement, SceneData } from './contentSchema';
import { conventionsFor, countWords, normalizeSpaces, type ScriptConventions } from './conventions';
import { parseCue, stripDualCaret } from './cues';
import { parseHeading, type ParsedHeading } from './headings';
import { imageMetrics, type ImageData } from './images';
import { eighthsOfPage } from './pageMeasures';
import {
  emptyPagination,
  isSpeechBody,
  paginateScript,
  type DualBlock,
  type LockedStart,
  type Pagination,
  type PaginationItem,
  type ScriptPagination,
} from './pagination';
import { dualColumns, isDualType, resolveProfile, type ResolvedProfile } from './profiles';
import { numberScenes } from './sceneNumbers';
import { countWrappedLines } from './wrap';

export interface ElementView {
  id: string;
  type: ElementType;
  text: string;
  sceneMeta?: SceneData | undefined;
  dual: boolean;
  tags?: string[] | undefined;
  level?: number | undefined;
  target?: string | undefined;
  pageStart?: PageStart | undefined;
  image?: ImageData | undefined;
}

export interface ElementMetrics {
  words: number;
  lines: number;
  dualLines: number;
  dualMark: boolean;
  heading?: ParsedHeading | undefined;
  cueName?: string | undefined;
}

export interface IndexEntry {
  view: ElementView;
  metrics: ElementMetrics;
}

export interface ScriptContext {
  profile: ResolvedProfile;
  conventions: ScriptConventions;
}

export interface SceneEntry {
  id: string;
  index: number;
  number: string;
  headingText: string;
  heading: ParsedHeading;
  elementIndex: number;
  elementCount: number;
  characters: string[];
  wordCount: number;
  lines: number;
  meta: SceneData | undefined;
  tags: string[];
  eighths: number;
  page: number;
}

export interface CharacterEntry {
  name: string;
  cueCount: number;
  sceneCount: number;
  dialogueWords: number;
  firstSceneId: string | undefined;
  lastSceneId: string | undefined;
}

export interface SectionEntry {
  id: string;
  level: number;
  text: string;
  elementIndex: number;
  sceneIndex: number;
}

export interface ChoiceEntry {
  id: string;
  text: string;
  scene: string | undefined;
  target: string | undefined;
}

export interface DualRun {
  leftStart: number;
  rightStart: number;
  end: number;
  leftHeight: number;
  rightHeight: number;
  columns?: true;
}

export interface ScriptTotals {
  elements: number;
  scenes: number;
  words: number;
  dialogueWords: number;
  actionWords: number;
  lines: number;
  pages: number;
  characters: number;
}

export interface ScriptIndex {
  scenes: SceneEntry[];
  characters: CharacterEntry[];
  totals: ScriptTotals;
  sections: SectionEntry[];
  choices: ChoiceEntry[];
  prologue: { elementCount: number; lines: number };
  pagination: Pagination;
  dual: DualRun[];
}

export function emptyIndex(): ScriptIndex {
  return {
    scenes: [],
    characters: [],
    totals: { elements: 0, scenes: 0, words: 0, dialogueWords: 0, actionWords: 0, lines: 0, pages: 0, characters: 0 },
    sections: [],
    choices: [],
    prologue: { elementCount: 0, lines: 0 },
    pagination: emptyPagination(),
    dual: [],
  };
}

export function scriptContext(content: Pick<ScreenplayContent, 'meta'>): ScriptContext {
  return {
    profile: resolveProfile(content.meta.formatProfile, content.meta.scriptFormat),
    conventions: conventionsFor(content.meta.language),
  };
}

export function elementView(element: ScriptElement): ElementView {
  const view: ElementView = {
    id: element.id,
    type: element.type,
    text: elementText(element),
    dual: element.type === 'character' && 'dual' in element && element.dual === true,
  };
  if (element.type === 'page_break') return view;
  if (element.pageStart !== undefined) view.pageStart = element.pageStart;
  if (element.type === 'image') {
    const caption = element.caption ?? '';
    view.image = {
      pixelWidth: element.pixelWidth,
      pixelHeight: element.pixelHeight,
      width: element.width,
      ...(caption !== '' ? { caption } : {}),
    };
    return view;
  }
  const tags: string[] = [];
  const seen = new Set<string>();
  for (const run of element.content) {
    for (const tag of run.tags ?? []) {
      if (!seen.has(tag)) {
        seen.add(tag);
        tags.push(tag);
      }
    }
  }
  view.tags = tags;
  if (element.type === 'scene_heading') view.sceneMeta = element.scene;
  if (element.type === 'section') view.level = element.level;
  if (element.type === 'choice' && element.target !== undefined) view.target = element.target;
  return view;
}

export function measureElement(view: ElementView, context: ScriptContext): ElementMetrics {
  const { profile, conventions } = context;
  const geometry = profile.elements[view.type];
  let display = geometry.uppercase ? view.text.toLocaleUpperCase(conventions.locale) : view.text;
  if (view.type === 'character') display = stripDualCaret(display);

  let lines: number;
  if (view.type === 'image') lines = view.image !== undefined ? imageMetrics(view.image, profile).lines : 0;
  else if (view.type === 'page_break' || !geometry.printable) lines = 0;
  else lines = countWrappedLines(display, geometry.width);

  const dualLines =
    lines > 0 && isDualType(view.type) && profile.columns === undefined
      ? countWrappedLines(display, dualColumns[view.type].width)
      : lines;

  const metrics: ElementMetrics = {
    words: countWords(view.text),
    lines,
    dualLines,
    dualMark: view.type === 'character' && /\^\s*$/u.test(view.text),
  };
  if (view.type === 'scene_heading') metrics.heading = parseHeading(view.text, conventions);
  if (view.type === 'character') {
    const name = parseCue(view.text, conventions.locale).name;
    if (name !== '') metrics.cueName = name;
  }
  return metrics;
}

type Typed = { type?: ElementType | undefined };
type Viewed = Typed | { view: Typed };

function typeAt(list: readonly Viewed[], index: number): ElementType | undefined {
  const entry = list[index];
  if (entry === undefined) return undefined;
  return 'view' in entry ? entry.view.type : entry.type;
}

/** Walking back over the speech body, the index of the cue it belongs to (the index itself when it is a cue). */
export function speechCueOf(views: readonly Viewed[], index: number): number | undefined {
  let i = index;
  while (i >= 0 && isSpeechBody(typeAt(views, i) ?? '')) i -= 1;
  return i >= 0 && typeAt(views, i) === 'character' ? i : undefined;
}

/** The index after the speech body that follows the index. */
export function speechEnd(views: readonly Viewed[], index: number): number {
  let i = index + 1;
  while (i < views.length && isSpeechBody(typeAt(views, i) ?? '')) i += 1;
  return i;
}

/** The last item whose `elementIndex` is at most the given one (items sorted by it). */
export function itemAtElement<T extends { elementIndex: number }>(items: readonly T[], elementIndex: number): T | undefined {
  let low = 0;
  let high = items.length - 1;
  let found: T | undefined;
  while (low <= high) {
    const mid = (low + high) >> 1;
    const item = items[mid]!;
    if (item.elementIndex <= elementIndex) {
      found = item;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

function sideHeight(entries: readonly IndexEntry[], from: number, to: number, profile: ResolvedProfile): number {
  let height = 0;
  for (let i = from; i < to; i++) {
    const { view, metrics } = entries[i]!;
    if (metrics.dualLines <= 0) continue;
    height += metrics.dualLines + (i === from ? 0 : profile.elements[view.type].spaceBefore);
  }
  return height;
}

export function dualRuns(entries: readonly IndexEntry[], profile: ResolvedProfile): DualRun[] {
  const runs: DualRun[] = [];
  const push = (leftStart: number, rightStart: number, end: number, columns: boolean) => {
    const leftHeight = sideHeight(entries, leftStart, rightStart, profile);
    const rightHeight = sideHeight(entries, rightStart, end, profile);
    if (Math.max(leftHeight, rightHeight) > profile.linesPerPage) return;
    runs.push({ leftStart, rightStart, end, leftHeight, rightHeight, ...(columns ? { columns: true as const } : {}) });
  };

  const columns = profile.columns;
  if (columns !== undefined) {
    const typeOf = (i: number) => entries[i]!.view.type ?? 'action';
    let i = 0;
    while (i < entries.length) {
      if (!columns.left.includes(typeOf(i))) {
        i += 1;
        continue;
      }
      const leftStart = i;
      while (i < entries.length && columns.left.includes(typeOf(i))) i += 1;
      const rightStart = i;
      while (i < entries.length && columns.right.includes(typeOf(i))) i += 1;
      if (i > rightStart) push(leftStart, rightStart, i, true);
    }
    return runs;
  }

  let previousEnd = 0;
  let i = 0;
  while (i < entries.length) {
    const { view, metrics } = entries[i]!;
    if (view.type === 'character' && (view.dual || metrics.dualMark)) {
      let cue = i - 1;
      while (cue >= 0 && isSpeechBody(entries[cue]!.view.type)) cue -= 1;
      if (cue >= 0 && cue >= previousEnd && entries[cue]!.view.type === 'character') {
        const end = speechEnd(entries, i);
        const before = runs.length;
        push(cue, i, end, false);
        if (runs.length > before) {
          previousEnd = end;
          i = end;
          continue;
        }
      }
    }
    i += 1;
  }
  return runs;
}

const collators = new Map<string, Intl.Collator>();
function collatorFor(locale: string): Intl.Collator {
  let collator = collators.get(locale);
  if (collator === undefined) {
    collator = new Intl.Collator(locale);
    collators.set(locale, collator);
  }
  return collator;
}

function roundToEighths(pages: number): number {
  if (!(pages > 0)) return 0;
  return Math.max(1, Math.round(pages * 8)) / 8;
}

const opensScene = (type: ElementType) => type === 'scene_heading' || type === 'page';
const opensSegment = (type: ElementType) => type === 'scene_heading' || type === 'page' || type === 'section';

interface SceneSummary {
  id: string;
  headingText: string;
  heading: ParsedHeading;
  meta: SceneData | undefined;
  lockedNumber: string | undefined;
  tags: string[];
  speakers: string[];
}

/**
 * What the elements from one scene opener or section to the next give the index, with element
 * indices relative to the segment's first element. It depends on those elements and on the few
 * facts before them that `segmentKey` names, so a later build reuses it while both stay.
 */
interface Segment {
  readonly length: number;
  readonly key: string;
  /** Whether an element of the segment prints. */
  readonly printed: boolean;
  readonly scene: SceneSummary | undefined;
  readonly section: { id: string; level: number; text: string } | undefined;
  readonly items: readonly PaginationItem[];
  readonly locked: readonly LockedStart[];
  readonly choices: readonly ChoiceEntry[];
  /** Each named cue with the dialogue words spoken under it. */
  readonly cues: readonly { name: string; words: number }[];
  readonly words: number;
  readonly dialogueWords: number;
  readonly actionWords: number;
  readonly lines: number;
}

/**
 * A scene index with what a later build needs to reuse its parts: the entries it was built from,
 * its segments and its pagination.
 */
export interface IndexRun {
  readonly index: ScriptIndex;
  readonly context: ScriptContext;
  readonly entries: readonly IndexEntry[];
  readonly starts: readonly number[];
  readonly segments: readonly Segment[];
  /** The pagination items and locked starts the segments gave. */
  readonly items: readonly PaginationItem[];
  readonly lockedStarts: readonly LockedStart[];
  readonly pagination: ScriptPagination;
  readonly lockedNumbers: readonly (string | undefined)[];
  readonly numbers: readonly string[];
  /** How many segments this build summarized itself rather than took over. */
  readonly summarized: number;
}

interface DualLines {
  /** The height an element takes inside a dual run, by element index. */
  effective: Map<number, number>;
  /** Elements of a run's right side: they get no space before. */
  rightSide: Set<number>;
}

/**
 * The facts before a segment that its summary depends on. Dual runs never cross a scene opener
 * or a section, so the segment's own entries fix the ones inside it.
 */
function segmentKey(type: ElementType | undefined, printedBefore: boolean, ordinal: number): string {
  // Of the scenes before, only a comic page's label counts them.
  return `${printedBefore ? 1 : 0}${type === 'page' ? ordinal : ''}`;
}

function summarize(
  entries: readonly IndexEntry[],
  start: number,
  end: number,
  key: string,
  printedBefore: boolean,
  ordinal: number,
  dual: DualLines,
  context: ScriptContext,
): Segment {
  const { profile, conventions } = context;
  const first = entries[start]!;
  let scene: SceneSummary | undefined;
  let omitted = false;
  let section: Segment['section'];
  if (opensScene(first.view.type)) {
    scene = openScene(first.view, first.metrics, ordinal, conventions);
    omitted = first.view.sceneMeta?.omitted === true;
  } else if (first.view.type === 'section') {
    section = { id: first.view.id, level: first.view.level ?? 1, text: normalizeSpaces(first.view.text) };
  }
  const items: PaginationItem[] = [];
  const locked: LockedStart[] = [];
  const choices: ChoiceEntry[] = [];
  const cues: { name: string; words: number }[] = [];
  const tags = new Set<string>();
  const speakers = new Set<string>();
  let speaker: { name: string; words: number } | undefined;
  let printed = printedBefore;
  let anyPrinted = false;
  let words = 0;
  let dialogueWords = 0;
  let actionWords = 0;
  let lines = 0;

  for (let index = start; index < end; index++) {
    const { view, metrics } = entries[index]!;
    const type = view.type;
    const silenced = omitted && index > start;
    const ownLines = silenced ? 0 : metrics.lines;
    const ownWords = silenced ? 0 : metrics.words;
    let height = 0;
    if (ownLines > 0) {
      const spaced = printed && !dual.rightSide.has(index);
      height = (dual.effective.get(index) ?? ownLines) + (spaced ? profile.elements[type].spaceBefore : 0);
      printed = true;
      anyPrinted = true;
    }
    lines += height;
    words += ownWords;
    items.push({ type, lines: ownLines });
    if (view.pageStart !== undefined) locked.push({ elementIndex: index - start, lineOffset: view.pageStart.line, page: view.pageStart.page });
    if (type === 'choice') choices.push({ id: view.id, text: normalizeSpaces(view.text), scene: scene?.id, target: view.target });
    if (scene !== undefined && view.tags !== undefined) for (const tag of view.tags) tags.add(tag);

    switch (type) {
      case 'character': {
        speaker = undefined;
        const name = metrics.cueName;
        if (name === undefined) break;
        speaker = { name, words: 0 };
        cues.push(speaker);
        if (scene !== undefined) speakers.add(name);
        break;
      }
      case 'dialogue':
      case 'lyrics':
        dialogueWords += ownWords;
        if (speaker !== undefined) speaker.words += ownWords;
        break;
      case 'parenthetical':
        break;
      case 'action':
      case 'shot':
      case 'centered':
        actionWords += ownWords;
        speaker = undefined;
        break;
      default:
        speaker = undefined;
    }
  }
  if (scene !== undefined) {
    scene.tags = [...tags];
    scene.speakers = [...speakers];
  }
  return {
    length: end - start,
    key,
    printed: anyPrinted,
    scene,
    section,
    items,
    locked,
    choices,
    cues,
    words,
    dialogueWords,
    actionWords,
    lines,
  };
}

/** The index of `value` in the sorted `list`, or −1. */
function find(list: readonly number[], value: number): number {
  let low = 0;
  let high = list.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    const at = list[mid]!;
    if (at === value) return mid;
    if (at < value) low = mid + 1;
    else high = mid - 1;
  }
  return -1;
}

export function buildIndex(entries: readonly IndexEntry[], context: ScriptContext): ScriptIndex {
  return buildIndexRun(entries, context).index;
}

/**
 * Builds the index. Given the run of an earlier build with the same context, it summarizes only
 * the segments whose entries (compared by identity) or surroundings changed and continues that
 * build's pagination; the index is the same as one built from scratch.
 */
/**
 * `changed`, when given, names the one entry that can differ from `previous`'s (the caller replaced
 * that one alone, keeping the count), so the entries are not compared to find it. With `was`, the
 * caller wrote the new entry into `previous`'s own list, in place of `was`: that build is not used
 * again.
 */
export function buildIndexRun(entries: readonly IndexEntry[], context: ScriptContext, previous?: IndexRun, changed?: { index: number; was?: IndexEntry | undefined }): IndexRun {
  const old = previous !== undefined && previous.context === context ? previous : undefined;

  // The entries before `first` and the last `tail` ones are the earlier build's.
  let first = 0;
  let tail = 0;
  if (old !== undefined) {
    const before = old.entries;
    const at = changed?.index ?? -1;
    if (changed !== undefined && before.length === entries.length && at >= 0 && at < entries.length) {
      first = entries[at] === (changed.was ?? before[at]) ? entries.length : at;
      tail = first === entries.length ? 0 : entries.length - 1 - at;
    } else {
      const shorter = Math.min(entries.length, before.length);
      while (first < shorter && entries[first] === before[first]) first += 1;
      while (tail < shorter - first && entries[entries.length - 1 - tail] === before[before.length - 1 - tail]) tail += 1;
    }
    if (entries.length === before.length) {
      const within = rebuildWithin(entries, context, old, first, entries.length - tail, changed?.was);
      if (within !== undefined) return within;
    }
  }
  return rebuild(entries, context, old, first, tail);
}

/** Dual-run heights by element index for the summaries of segments. */
function dualLinesOf(entries: readonly IndexEntry[], dual: readonly DualRun[]): DualLines {
  const dualLines: DualLines = { effective: new Map(), rightSide: new Set() };
  for (const run of dual) {
    for (let i = run.leftStart; i < run.rightStart; i++) dualLines.effective.set(i, entries[i]!.metrics.dualLines);
    for (let i = run.rightStart; i < run.end; i++) {
      dualLines.effective.set(i, i === run.rightStart ? Math.max(0, run.rightHeight - run.leftHeight) : 0);
      dualLines.rightSide.add(i);
    }
  }
  return dualLines;
}

/** How many leading items of `list` satisfy `before`, which holds for a prefix of it (binary search). */
function prefixWhere<T>(list: readonly T[], before: (item: T) => boolean): number {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (before(list[mid]!)) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** The first run whose left side starts at or after `at` (runs sorted by it). */
const runAfter = (runs: readonly DualRun[], at: number) => prefixWhere(runs, (run) => run.leftStart < at);

const sameRun = (a: DualRun, b: DualRun) =>
  a.leftStart === b.leftStart && a.rightStart === b.rightStart && a.end === b.end && a.leftHeight === b.leftHeight && a.rightHeight === b.rightHeight && a.columns === b.columns;

/**
 * The build after entries changed in [first, suffix) without a change of the count: when every
 * changed entry lies in one segment of the earlier build and keeps that segment's bounds, only
 * that segment is summarized, and its dual runs found, anew; the other segments, the pagination
 * items and the runs outside it are the earlier build's. Undefined when the edit reaches further
 * (the segments after would be keyed anew), so the full build decides. `replaced` is the one
 * changed entry's earlier value, when the caller wrote over it in the earlier build's list.
 */
function rebuildWithin(entries: readonly IndexEntry[], context: ScriptContext, old: IndexRun, first: number, suffix: number, replaced?: IndexEntry): IndexRun | undefined {
  const { profile } = context;
  if (first + 1 === suffix) {
    const retyped = retypedWithin(entries, context, old, first, replaced ?? old.entries[first]!);
    if (retyped !== undefined) return retyped;
  }
  // In columns, runs may cross a segment's bounds.
  if (profile.columns !== undefined) return undefined;
  if (first >= suffix) return finishRun(entries, context, old, old.starts, old.segments, old.index.dual, old.items, old.lockedStarts, 0);
  const k = lastAtMost(old.starts, first);
  const start = old.starts[k]!;
  const end = old.starts[k + 1] ?? entries.length;
  if (suffix > end) return undefined;
  for (let i = Math.max(first, 1); i < suffix; i++) if (opensSegment(entries[i]!.view.type) !== (i === start)) return undefined;

  let printedBefore = false;
  let ordinal = 0;
  for (let j = 0; j < k; j++) {
    printedBefore ||= old.segments[j]!.printed;
    if (old.segments[j]!.scene !== undefined) ordinal += 1;
  }
  const was = old.segments[k]!;
  const key = segmentKey(entries[start]!.view.type, printedBefore, ordinal);

  const inside = dualRuns(entries.slice(start, end), profile).map((run) => ({
    ...run,
    leftStart: run.leftStart + start,
    rightStart: run.rightStart + start,
    end: run.end + start,
  }));
  const before = runAfter(old.index.dual, start);
  const after = runAfter(old.index.dual, end);
  const oldInside = old.index.dual.slice(before, after);
  const dual =
    inside.length === oldInside.length && inside.every((run, i) => sameRun(run, oldInside[i]!))
      ? old.index.dual
      : [...old.index.dual.slice(0, before), ...inside, ...old.index.dual.slice(after)];

  const segment = summarize(entries, start, end, key, printedBefore, ordinal, dualLinesOf(entries, inside), context);
  // What the later segments' keys depend on must stay.
  if (segment.printed !== was.printed && !printedBefore) return undefined;
  if ((segment.scene !== undefined) !== (was.scene !== undefined)) return undefined;

  const segments = old.segments.slice();
  segments[k] = segment;
  const items = old.items.slice();
  for (let i = 0; i < segment.items.length; i++) items[start + i] = segment.items[i]!;
  const lockedStarts = was.locked.length === 0 && segment.locked.length === 0 ? old.lockedStarts : lockedStartsOf(segments, old.starts);
  return (
    finishWithin(entries, context, old, { segments, k, was, ordinal, summarized: 1 }, dual, items, lockedStarts) ??
    finishRun(entries, context, old, old.starts, segments, dual, items, lockedStarts, 1)
  );
}

/** Element types whose entry gives its segment only lines, words and tags (no scene, cue, section or choice). */
const countedOnly = (type: ElementType) => !opensSegment(type) && type !== 'character' && type !== 'choice';

const sameTags = (a: readonly string[] | undefined, b: readonly string[] | undefined) =>
  a === b || (a !== undefined && b !== undefined && a.length === b.length && a.every((tag, i) => tag === b[i]));

/**
 * The build after one entry of a plain type changed only its words, as typing inside a line
 * does: its type, lines, dual height, tags and locked page start stay, so the dual runs, the
 * pagination items and every segment's bounds and keys are the earlier build's, and its segment
 * changes by the words alone (the segment is not summarized again). Undefined for anything more.
 */
function retypedWithin(entries: readonly IndexEntry[], context: ScriptContext, old: IndexRun, at: number, was: IndexEntry): IndexRun | undefined {
  const now = entries[at]!;
  const type = now.view.type;
  if (was.view.type !== type || !countedOnly(type)) return undefined;
  if (was.metrics.lines !== now.metrics.lines || was.metrics.dualLines !== now.metrics.dualLines) return undefined;
  if (!sameTags(was.view.tags, now.view.tags)) return undefined;
  const a = was.view.pageStart;
  const b = now.view.pageStart;
  if (a !== b && (a === undefined || b === undefined || a.page !== b.page || a.line !== b.line)) return undefined;

  const k = lastAtMost(old.starts, at);
  const start = old.starts[k]!;
  const segment = old.segments[k]!;
  const silenced = segment.scene?.meta?.omitted === true && at > start;
  const moved = silenced ? 0 : now.metrics.words - was.metrics.words;
  if (moved === 0) {
    const paged = old.pagination.runs.some((run) => run.repaginated > 0) ? { pagination: old.pagination.pagination, runs: old.pagination.runs.map((run) => ({ ...run, repaginated: 0 })) } : old.pagination;
    return { ...old, entries, pagination: paged, summarized: 0 };
  }

  let cues = segment.cues;
  if (type === 'dialogue' || type === 'lyrics') {
    // The cue spoken under: the last named cue before, over parentheticals and speech only.
    let cue = at - 1;
    while (cue >= start && (entries[cue]!.view.type === 'parenthetical' || entries[cue]!.view.type === 'dialogue' || entries[cue]!.view.type === 'lyrics')) cue -= 1;
    if (cue >= start && entries[cue]!.view.type === 'character' && entries[cue]!.metrics.cueName !== undefined) {
      let ordinal = -1;
      for (let i = start; i <= cue; i++) if (entries[i]!.view.type === 'character' && entries[i]!.metrics.cueName !== undefined) ordinal += 1;
      const spoken = segment.cues.slice();
      spoken[ordinal] = { name: spoken[ordinal]!.name, words: spoken[ordinal]!.words + moved };
      cues = spoken;
    }
  }
  const changed: Segment = {
    ...segment,
    cues,
    words: segment.words + moved,
    dialogueWords: segment.dialogueWords + (type === 'dialogue' || type === 'lyrics' ? moved : 0),
    actionWords: segment.actionWords + (type === 'action' || type === 'shot' || type === 'centered' ? moved : 0),
  };
  const segments = old.segments.slice();
  segments[k] = changed;
  const ordinal = prefixWhere(old.index.scenes, (scene) => scene.elementIndex < start);
  return finishWithin(entries, context, old, { segments, k, was: segment, ordinal, summarized: 0 }, old.index.dual, old.items, old.lockedStarts);
}

function sceneEntry(segment: Segment, scene: SceneSummary, start: number, index: number, number: string, pagination: Pagination, linesPerPage: number): SceneEntry {
  return {
    id: scene.id,
    index,
    number,
    headingText: scene.headingText,
    heading: scene.heading,
    elementIndex: start,
    elementCount: segment.length,
    characters: scene.speakers,
    wordCount: segment.words,
    lines: segment.lines,
    meta: scene.meta,
    tags: scene.tags,
    eighths: eighthsOfPage(segment.lines, linesPerPage),
    page: pagination.elementPages[start] ?? 1,
  };
}

const sameSection = (a: Segment['section'], b: Segment['section']) => a === b || (a !== undefined && b !== undefined && a.id === b.id && a.level === b.level && a.text === b.text);

/** One segment changed: its place `k`, its earlier summary `was`, the scenes before it and whether it was summarized anew. */
type ChangedSegment = { segments: readonly Segment[]; k: number; was: Segment; ordinal: number; summarized: 0 | 1 };

/**
 * The index after one segment changed without changing what the lists of scenes, sections,
 * choices and characters hold beyond its own counts (the same scene, locked number, section, no
 * choices, the same cues in order): the earlier index with that segment's figures put in, the
 * other scenes' pages followed to the new pagination. Undefined when the full finish must decide.
 */
function finishWithin(
  entries: readonly IndexEntry[],
  context: ScriptContext,
  old: IndexRun,
  changed: ChangedSegment,
  dual: DualRun[],
  items: readonly PaginationItem[],
  lockedStarts: readonly LockedStart[],
): IndexRun | undefined {
  const { segments, k, was, ordinal, summarized } = changed;
  const segment = segments[k]!;
  if (segment.scene?.id !== was.scene?.id || segment.scene?.lockedNumber !== was.scene?.lockedNumber) return undefined;
  if (!sameSection(segment.section, was.section) || segment.choices.length > 0 || was.choices.length > 0) return undefined;
  if (segment.cues.length !== was.cues.length || segment.cues.some((cue, i) => cue.name !== was.cues[i]!.name)) return undefined;
  const { profile } = context;
  const previous = old.index;

  const start = old.starts[k]!;
  // The same lines in the same blocks paginate as before: typing inside a line mostly keeps them.
  let paged: ScriptPagination = old.pagination;
  if (dual !== old.index.dual || lockedStarts !== old.lockedStarts || segment.items.some((item, i) => !samePaginationItem(item, old.items[start + i]!))) {
    const blocks: DualBlock[] = dual.map((run) => ({ start: run.leftStart, end: run.end, height: Math.max(run.leftHeight, run.rightHeight) }));
    paged = paginateScript(items, profile, blocks, lockedStarts, old.pagination);
  } else if (paged.runs.some((run) => run.repaginated > 0)) paged = { pagination: paged.pagination, runs: paged.runs.map((run) => ({ ...run, repaginated: 0 })) };
  const pagination = paged.pagination;

  const scenes =
    pagination === old.index.pagination
      ? previous.scenes.slice()
      : previous.scenes.map((entry) => {
          const page = pagination.elementPages[entry.elementIndex] ?? 1;
          return entry.page === page ? entry : { ...entry, page };
        });
  if (segment.scene !== undefined) {
    scenes[ordinal] = sceneEntry(segment, segment.scene, start, ordinal, old.numbers[ordinal]!, pagination, profile.linesPerPage);
  }

  // The same cues in the same order: only the words spoken under them moved.
  const spoken = new Map<string, number>();
  segment.cues.forEach((cue, i) => {
    const moved = cue.words - was.cues[i]!.words;
    if (moved !== 0) spoken.set(cue.name, (spoken.get(cue.name) ?? 0) + moved);
  });
  const characters =
    spoken.size === 0
      ? previous.characters
      : previous.characters.map((entry) => {
          const moved = spoken.get(entry.name);
          return moved === undefined || moved === 0 ? entry : { ...entry, dialogueWords: entry.dialogueWords + moved };
        });

  const prologue = segment.scene === undefined && ordinal === 0 ? { ...previous.prologue, lines: previous.prologue.lines + segment.lines - was.lines } : previous.prologue;
  const totals: ScriptTotals = {
    ...previous.totals,
    words: previous.totals.words + segment.words - was.words,
    dialogueWords: previous.totals.dialogueWords + segment.dialogueWords - was.dialogueWords,
    actionWords: previous.totals.actionWords + segment.actionWords - was.actionWords,
    lines: previous.totals.lines + segment.lines - was.lines,
    pages: roundToEighths(pagination.pages),
  };
  const index: ScriptIndex = { scenes, characters, totals, sections: previous.sections, choices: previous.choices, prologue, pagination, dual };
  return { index, context, entries, starts: old.starts, segments, items, lockedStarts, pagination: paged, lockedNumbers: old.lockedNumbers, numbers: old.numbers, summarized };
}

const samePaginationItem = (a: PaginationItem, b: PaginationItem) => a === b || (a.type === b.type && a.lines === b.lines);

/** The index of the last value at most `value` in the sorted `list` (which starts at 0). */
const lastAtMost = (list: readonly number[], value: number) => prefixWhere(list, (at) => at <= value) - 1;

function lockedStartsOf(segments: readonly Segment[], starts: readonly number[]): LockedStart[] {
  const lockedStarts: LockedStart[] = [];
  segments.forEach((segment, k) => {
    for (const lock of segment.locked) lockedStarts.push({ ...lock, elementIndex: lock.elementIndex + starts[k]! });
  });
  return lockedStarts;
}

function rebuild(entries: readonly IndexEntry[], context: ScriptContext, old: IndexRun | undefined, first: number, tail: number): IndexRun {
  const { profile } = context;
  const shift = entries.length - (old?.entries.length ?? 0);
  const suffix = entries.length - tail;

  const dual = dualRuns(entries, profile);
  const dualLines = dualLinesOf(entries, dual);

  const starts: number[] = [];
  for (let i = 0; i < entries.length; i++) if (i === 0 || opensSegment(entries[i]!.view.type)) starts.push(i);

  const segments: Segment[] = [];
  let summarized = 0;
  let printedBefore = false;
  let ordinal = 0;
  starts.forEach((start, k) => {
    const end = starts[k + 1] ?? entries.length;
    const key = segmentKey(entries[start]!.view.type, printedBefore, ordinal);
    let segment: Segment | undefined;
    if (old !== undefined && (end <= first || start >= suffix)) {
      const at = find(old.starts, end <= first ? start : start - shift);
      const candidate = at < 0 ? undefined : old.segments[at];
      if (candidate !== undefined && candidate.length === end - start && candidate.key === key) segment = candidate;
    }
    if (segment === undefined) {
      segment = summarize(entries, start, end, key, printedBefore, ordinal, dualLines, context);
      summarized += 1;
    }
    segments.push(segment);
    printedBefore ||= segment.printed;
    if (segment.scene !== undefined) ordinal += 1;
  });

  const items: PaginationItem[] = new Array<PaginationItem>(entries.length);
  segments.forEach((segment, k) => {
    const start = starts[k]!;
    for (let i = 0; i < segment.items.length; i++) items[start + i] = segment.items[i]!;
  });
  return finishRun(entries, context, old, starts, segments, dual, items, lockedStartsOf(segments, starts), summarized);
}

/** The index from the segments, with the pagination continuing the earlier build's. */
function finishRun(
  entries: readonly IndexEntry[],
  context: ScriptContext,
  old: IndexRun | undefined,
  starts: readonly number[],
  segments: readonly Segment[],
  dual: DualRun[],
  items: readonly PaginationItem[],
  lockedStarts: readonly LockedStart[],
  summarized: number,
): IndexRun {
  const { profile, conventions } = context;
  const sections: SectionEntry[] = [];
  const choices: ChoiceEntry[] = [];
  const prologue = { elementCount: 0, lines: 0 };
  const totals: ScriptTotals = { elements: entries.length, scenes: 0, words: 0, dialogueWords: 0, actionWords: 0, lines: 0, pages: 0, characters: 0 };
  const scenes: { segment: Segment; scene: SceneSummary; start: number }[] = [];
  segments.forEach((segment, k) => {
    const start = starts[k]!;
    for (const choice of segment.choices) choices.push(choice);
    if (segment.section !== undefined) sections.push({ ...segment.section, elementIndex: start, sceneIndex: scenes.length });
    if (segment.scene !== undefined) scenes.push({ segment, scene: segment.scene, start });
    else if (scenes.length === 0) {
      prologue.elementCount += segment.length;
      prologue.lines += segment.lines;
    }
    totals.words += segment.words;
    totals.dialogueWords += segment.dialogueWords;
    totals.actionWords += segment.actionWords;
    totals.lines += segment.lines;
  });

  const blocks: DualBlock[] = dual.map((run) => ({
    start: run.leftStart,
    end: run.end,
    height: Math.max(run.leftHeight, run.rightHeight),
  }));
  const paged = paginateScript(items, profile, blocks, lockedStarts, old?.pagination);
  const pagination = paged.pagination;

  const lockedNumbers = scenes.map(({ scene }) => scene.lockedNumber);
  const oldLocked = old?.lockedNumbers;
  const sameLocks = oldLocked !== undefined && oldLocked.length === lockedNumbers.length && lockedNumbers.every((number, i) => number === oldLocked[i]);
  const numbers = sameLocks ? old!.numbers : numberScenes(lockedNumbers);
  const sceneEntries = scenes.map(({ segment, scene, start }, i) => sceneEntry(segment, scene, start, i, numbers[i]!, pagination, profile.linesPerPage));

  const characters = new Map<string, CharacterEntry & { scenes: Set<string> }>();
  for (const { scene, cues } of segments) {
    for (const cue of cues) {
      let character = characters.get(cue.name);
      if (character === undefined) {
        character = { name: cue.name, cueCount: 0, sceneCount: 0, dialogueWords: 0, firstSceneId: undefined, lastSceneId: undefined, scenes: new Set() };
        characters.set(cue.name, character);
      }
      character.cueCount += 1;
      character.dialogueWords += cue.words;
      if (scene !== undefined) {
        character.scenes.add(scene.id);
        character.firstSceneId ??= scene.id;
        character.lastSceneId = scene.id;
      }
    }
  }
  const collator = collatorFor(conventions.locale);
  const characterEntries = [...characters.values()]
    .map(({ scenes: seen, ...entry }) => ({ ...entry, sceneCount: seen.size }))
    .sort((a, b) => b.cueCount - a.cueCount || collator.compare(a.name, b.name));

  totals.scenes = sceneEntries.length;
  totals.characters = characterEntries.length;
  totals.pages = roundToEighths(pagination.pages);

  const index: ScriptIndex = { scenes: sceneEntries, characters: characterEntries, totals, sections, choices, prologue, pagination, dual };
  return { index, context, entries, starts, segments, items, lockedStarts, pagination: paged, lockedNumbers, numbers, summarized };
}

function openScene(view: ElementView, metrics: ElementMetrics, index: number, conventions: ScriptConventions): SceneSummary {
  let headingText: string;
  let heading: ParsedHeading;
  if (view.type === 'page') {
    const text = normalizeSpaces(view.text);
    headingText = comicLabel('page', index + 1, text, conventions);
    heading = {
      prefix: undefined,
      setting: undefined,
      location: text !== '' ? text : comicLabel('page', index + 1, '', conventions),
      time: '',
      timeCategory: 'unknown',
    };
  } else {
    headingText = normalizeSpaces(view.text).toLocaleUpperCase(conventions.locale);
    heading = metrics.heading ?? parseHeading(view.text, conventions);
  }
  const meta = view.sceneMeta;
  return { id: view.id, headingText, heading, meta, lockedNumber: meta?.lockedNumber, tags: [], speakers: [] };
}

export function indexContent(content: ScreenplayContent): ScriptIndex {
  const context = scriptContext(content);
  const entries = content.elements.map((element) => {
    const view = elementView(element);
    return { view, metrics: measureElement(view, context) };
  });
  return buildIndex(entries, context);
}

export function documentSummary(index: ScriptIndex): DocumentSummary {
  return {
    sceneCount: index.totals.scenes,
    wordCount: index.totals.words,
    pageEstimate: index.totals.pages,
    characterCount: index.totals.characters,
  };
}
